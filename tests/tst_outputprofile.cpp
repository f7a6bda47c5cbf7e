/*
 * Checks the catalogue of output types, the panel that shows a type's choices, and the rules for
 * values the user types in. ApplyOutputProfile fills an OutputPanel from a type's profile, the
 * OnSelchange functions change it as a user would, and SelectionFromPanel or ChoiceFromPanel reads
 * the result back, the latter on its way into PlanConversion. The tests make their own panels, so
 * they share no state and can run in any order. Table-driven tests take their rows from the
 * function of the same name ending in _data.
 */
#include "engine/conversionplan.h"
#include "profiles/outputprofile.h"
#include "testsupport.h"

#include <QSet>

class TstOutputProfile : public QObject {
    Q_OBJECT
private slots:
    void expertValues_data();
    void expertValues();
    void applyShowsTheTypesDefaults_data();
    void applyShowsTheTypesDefaults();
    void catalogueIsConsistent();
    void frameSizeBoxSortsByText();
    void choiceHoldsNothingOfTheTypeBefore();
    void applyingAgainDiscardsTheUsersChoices();
    void selectionSplitsTheFrameSizeAtTheFirstX_data();
    void selectionSplitsTheFrameSizeAtTheFirstX();
};

void TstOutputProfile::applyShowsTheTypesDefaults_data()
{
    // The enum travels as an int, which a test column holds without registering a metatype; the
    // test casts it back.
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("radioId");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("fps");
    // mp4Mux, pspThumb, threeGpPass, h264Video, takesSizeLimit and numbered naming, as 0/1
    QTest::addColumn<QString>("flags");

    // clang-format off
    QTest::newRow("mpg") << int(OUT_MPG) << 1022 << "mpg" << "352x240" << "1152" << "25" << "000000";
    QTest::newRow("avi") << int(OUT_AVI) << 1029 << "avi" << "320x240" << "768" << "25" << "000000";
    QTest::newRow("rm") << int(OUT_RM) << 1030 << "rm" << "320x240" << "768" << "15" << "000000";
    QTest::newRow("3gp") << int(OUT_3GP) << 1020 << "3gp" << "176x144" << "64" << "15" << "001000";
    QTest::newRow("mp4") << int(OUT_MP4) << 1021 << "mp4" << "320x240" << "128" << "15" << "100010";
    QTest::newRow("flv") << int(OUT_FLV) << 1019 << "flv" << "320x240" << "384" << "25" << "000000";
    // Flags read from the left: 010011 means pspThumb, takesSizeLimit and numbered naming are on,
    // and mp4Mux, threeGpPass and h264Video are off. The rate is compared as text, so 29.97
    // without its last zero would fail.
    QTest::newRow("psp") << int(OUT_PSP) << 1017 << "mp4" << "480x272" << "512" << "29.970" << "010011";
    QTest::newRow("ps3") << int(OUT_PS3) << 1018 << "mp4" << "720x480" << "512" << "23.976" << "100110";
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << 1016 << "mp4" << "320x240" << "512" << "25"
                               << "100010";
    QTest::newRow("iphone") << int(OUT_IPHONE) << 1015 << "mp4" << "320x240" << "512" << "25"
                            << "100110";
    // The bitrate and the rate may be words instead of numbers, which is why those columns are
    // strings.
    QTest::newRow("hd") << int(OUT_HD) << 1042 << "mp4" << "1280x720" << "standard" << "source" << "000010";
    // clang-format on
}

void TstOutputProfile::applyShowsTheTypesDefaults()
{
    QFETCH(int, type);
    QFETCH(int, radioId);
    QFETCH(QString, format);
    QFETCH(QString, size);
    QFETCH(QString, bitrate);
    QFETCH(QString, fps);
    QFETCH(QString, flags);

    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const OutputProfile &profile = ProfileOf(OutputType(type));
    QCOMPARE(ProfileOf(OutputType(type)).radioId, radioId);
    QCOMPARE(panel.formatLabel, format);
    QCOMPARE(panel.frameSizeLabel, size);
    QCOMPARE(panel.bitrateLabel, bitrate);
    QCOMPARE(panel.frameRateLabel, fps);
    // The label and the box's index are set apart from each other, so both must lead to the same
    // text. value() gives an empty string for an index outside the list, so a wrong index such as
    // -1 fails the comparison instead of reading out of bounds.
    QCOMPARE(panel.frameSizes.value(panel.frameSizeIndex), size);
    QCOMPARE(panel.bitrates.value(panel.bitrateIndex), bitrate);
    QCOMPARE(panel.frameRates.value(panel.frameRateIndex), fps);
    // The characters are read by position with no check of the length, so a row must supply six of
    // them.
    QCOMPARE(profile.mp4Mux, flags[0] == '1');
    QCOMPARE(profile.pspThumb, flags[1] == '1');
    QCOMPARE(profile.threeGpPass, flags[2] == '1');
    QCOMPARE(profile.h264Video, flags[3] == '1');
    QCOMPARE(TakesSizeLimit(profile.type), flags[4] == '1');
    // A 0 here says just that the naming is not NumberedM4V, not which other naming the type has.
    QCOMPARE(profile.naming == OutputNaming::NumberedM4V, flags[5] == '1');
}

void TstOutputProfile::catalogueIsConsistent()
{
    // A set drops duplicates, so two types sharing a radio id or a CLI name leave it smaller than
    // kOutputTypeCount, and the size checks after the loop fail.
    QSet<int> radioIds;
    QSet<QString> cliNames;
    int position = 0;
    for (const OutputProfile &profile : OutputProfiles()) {
        // The table must stand in enum order with no gaps: the first entry's type is 0, the next
        // 1, and so on. After the loop, position holds the number of entries.
        QCOMPARE(int(profile.type), position++);
        radioIds.insert(profile.radioId);
        cliNames.insert(QString::fromLatin1(profile.cliName));
        QVERIFY(!profile.frameSizes.empty() && !profile.bitrates.empty() && !profile.frameRates.empty());
        // The table lists frame sizes in the order the box shows them, which is sorted.
        QStringList sizes;
        for (const char *size : profile.frameSizes)
            sizes << QString::fromLatin1(size);
        // Sorting must change nothing, so an entry out of place in the table shows up as a
        // difference between the two lists.
        QCOMPARE(SortedAsFrameSizeBox(sizes), sizes);
        QCOMPARE(profile.selectable, profile.type != OUT_RM);
        QCOMPARE(OutputTypeFromCliName(QString::fromLatin1(profile.cliName)), profile.type);
        // A type the user can choose is made by the encoder; its block goes on after the frame
        // size, so it starts a new filter or a new option rather than running into the height.
        const QString options = QString::fromLatin1(profile.encoderOptions);
        if (profile.selectable && !profile.oneRunOptions)
            QVERIFY2(options.startsWith(',') || options.startsWith(' '), profile.cliName);
        // A type the second encoder makes in one run has no encoder line and no pass after it.
        if (profile.oneRunOptions)
            QVERIFY2(!profile.encoderOptions && !profile.mp4Mux && !profile.pspThumb &&
                         !profile.threeGpPass,
                     profile.cliName);
        const QString extension = QString::fromLatin1(profile.encoderExtension);
        QVERIFY2(extension.size() > 1 && extension.startsWith('.') && !extension.contains('/'),
                 profile.cliName);
        // The MP4 pass reserves the encoder's name for the sound as PCM in an AVI, and the 3GP
        // pass reads the encoder's AVI.
        if (profile.mp4Mux || profile.threeGpPass)
            QCOMPARE(extension, QStringLiteral(".avi"));
        // Only the MP4 pass exports a raw picture whose kind the flag names.
        if (profile.h264Video)
            QVERIFY2(profile.mp4Mux, profile.cliName);
        // Comparing the two truths works both ways: a type with one of the three flags must have
        // an AAC bitrate, and a type with none of them must not.
        QCOMPARE(profile.aacBitrate > 0, profile.mp4Mux || profile.pspThumb || profile.oneRunOptions);
    }
    QCOMPARE(position, kOutputTypeCount);
    QCOMPARE(radioIds.size(), kOutputTypeCount);
    QCOMPARE(cliNames.size(), kOutputTypeCount);
    // Names match by case: "mp4" is a type, "MP4" is not.
    QVERIFY(!OutputTypeFromCliName("MP4"));
}

void TstOutputProfile::frameSizeBoxSortsByText()
{
    // The order is that of text, not of numbers: 1280x720 comes first because '1' sorts before '4'
    // and '7'.
    QCOMPARE(SortedAsFrameSizeBox({"720x480", "480x272", "1280x720"}),
             QStringList({"1280x720", "480x272", "720x480"}));
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_PS3);
    QCOMPARE(panel.frameSizes, QStringList({"1280x720", "480x272", "720x480"}));
    // The default, 720x480, is third in the sorted list, so the index has to be its place in the
    // box as shown.
    QCOMPARE(panel.frameSizeIndex, 2);
}

void TstOutputProfile::choiceHoldsNothingOfTheTypeBefore()
{
    // The panel's choice is its type's and its boxes': a type chosen before leaves nothing in the
    // plan (the H.264 flag once stayed on from the type before), and each panel (a window, a CLI
    // run, a test) has its own.
    for (const OutputProfile &before : OutputProfiles()) {
        // The pairs run in both orders and include a type followed by itself.
        for (const OutputProfile &after : OutputProfiles()) {
            OutputPanel switched;
            ApplyOutputProfile(switched, before.type);
            ApplyOutputProfile(switched, after.type);
            OutputPanel fresh;
            ApplyOutputProfile(fresh, after.type);
            const auto commands = [](const OutputPanel &panel) {
                QStringList texts;
                // The paths are the same for both panels, so a difference in the commands can come
                // from the panel alone.
                const PlanRequest request{"/t/", ChoiceFromPanel(panel), "/in/x.mov", "/o/1.avi"};
                for (const BatchStep &step : PlanConversion(request).steps)
                    texts << step.command.text;
                return texts;
            };
            QCOMPARE(commands(switched), commands(fresh));
        }
    }
    OutputPanel window;
    OutputPanel cli;
    ApplyOutputProfile(window, OUT_IPHONE);
    ApplyOutputProfile(cli, OUT_3GP);
    // Read after the second panel was filled: state shared between panels would give OUT_3GP here.
    QCOMPARE(ChoiceFromPanel(window).type, OUT_IPHONE);
    QCOMPARE(ChoiceFromPanel(cli).type, OUT_3GP);
}

void TstOutputProfile::applyingAgainDiscardsTheUsersChoices()
{
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_AVI);
    // Indexes count within the current type's boxes. The labels compared next prove that the
    // changes took hold; without that, the reset further down would prove nothing.
    OnSelchangeResolution(panel, 0);
    OnSelchangeBitrate(panel, 0);
    OnSelchangeFrameRate(panel, 4);
    QCOMPARE(panel.frameSizeLabel, QStringLiteral("160x112"));
    QCOMPARE(panel.bitrateLabel, QStringLiteral("64"));
    QCOMPARE(panel.frameRateLabel, QStringLiteral("29.970"));

    // The type is the same as before, so this must not be skipped as no change.
    ApplyOutputProfile(panel, OUT_AVI);
    QCOMPARE(panel.frameSizeLabel, QStringLiteral("320x240"));
    QCOMPARE(panel.bitrateLabel, QStringLiteral("768"));
    QCOMPARE(panel.frameRateLabel, QStringLiteral("25"));
}

void TstOutputProfile::selectionSplitsTheFrameSizeAtTheFirstX_data()
{
    QTest::addColumn<QString>("frameSize");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    // clang-format off
    QTest::newRow("default") << "320x240" << "320" << "240";
    QTest::newRow("wide") << "1280x720" << "1280" << "720";
    // Split at the first x, " 320x240x" gives " 320" and "240x": the blank and the second x stay,
    // since reading the selection neither trims nor validates.
    QTest::newRow("untrimmed") << " 320x240x" << " 320" << "240x";
    // clang-format on
}

void TstOutputProfile::selectionSplitsTheFrameSizeAtTheFirstX()
{
    QFETCH(QString, frameSize);
    QFETCH(QString, width);
    QFETCH(QString, height);
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_PSP);
    // Only the label changes, the index still points at 480x272, so the result shows that the
    // selection is read from the label.
    panel.frameSizeLabel = frameSize;
    const OutputSelection selection = SelectionFromPanel(panel);
    QCOMPARE(selection.type, OUT_PSP);
    QCOMPARE(selection.strWidth, width);
    QCOMPARE(selection.strHeight, height);
    QCOMPARE(selection.strBitrate, QStringLiteral("512"));
    QCOMPARE(selection.strFrameRate, QStringLiteral("29.970"));
}

void TstOutputProfile::expertValues_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("refused"); // the start of the message; empty: taken
    QTest::addColumn<int>("type");
    // clang-format off
    QTest::newRow("a list's values") << "320x240" << "128" << "15" << "" << int(OUT_MP4);
    QTest::newRow("typed, in range") << "1920x1080" << "20000" << "29.97" << "" << int(OUT_MP4);
    // This row and the next sit exactly on the limits, which are inclusive: sides 16 to 4096,
    // bitrate 16 to 20000, rate 1 to 120.
    QTest::newRow("smallest") << "16x16" << "16" << "1" << "" << int(OUT_MP4);
    QTest::newRow("largest") << "4096x4096" << "20000" << "120" << "" << int(OUT_MP4);
    QTest::newRow("blanks around") << " 640x360 " << " 900 " << " 25 " << "" << int(OUT_MP4);
    QTest::newRow("odd width") << "641x360" << "900" << "25" << "【提示】分辨率" << int(OUT_MP4);
    QTest::newRow("too small") << "8x8" << "900" << "25" << "【提示】分辨率" << int(OUT_MP4);
    QTest::newRow("too large") << "8192x4320" << "900" << "25" << "【提示】分辨率" << int(OUT_MP4);
    QTest::newRow("no height") << "640" << "900" << "25" << "【提示】分辨率" << int(OUT_MP4);
    QTest::newRow("capital X") << "640X360" << "900" << "25" << "【提示】分辨率" << int(OUT_MP4);
    QTest::newRow("bitrate 0") << "640x360" << "0" << "25" << "【提示】采样率" << int(OUT_MP4);
    QTest::newRow("bitrate too high") << "640x360" << "30000" << "25" << "【提示】采样率" << int(OUT_MP4);
    QTest::newRow("bitrate with a unit") << "640x360" << "900k" << "25" << "【提示】采样率" << int(OUT_MP4);
    QTest::newRow("rate 0") << "640x360" << "900" << "0" << "【提示】帧率" << int(OUT_MP4);
    QTest::newRow("rate too high") << "640x360" << "900" << "121" << "【提示】帧率" << int(OUT_MP4);
    QTest::newRow("rate not a number") << "640x360" << "900" << "fast" << "【提示】帧率" << int(OUT_MP4);
    QTest::newRow("rate not a number at all") << "640x360" << "900" << "nan" << "【提示】帧率" << int(OUT_MP4);
        QTest::newRow("hd's words") << "source" << "standard" << "source" << "" << int(OUT_HD);
    QTest::newRow("hd, a typed bitrate") << "1280x720" << "4000" << "30" << "" << int(OUT_HD);
    QTest::newRow("hd's quality steps") << "854x480" << "best" << "24" << "" << int(OUT_HD);
    QTest::newRow("a quality step is no word of mp4's") << "320x240" << "standard" << "15" << "【提示】采样率" << int(OUT_MP4);
    QTest::newRow("source is no size of mp4's") << "source" << "128" << "15" << "【提示】分辨率" << int(OUT_MP4);
    QTest::newRow("source is no rate of mp4's") << "320x240" << "128" << "source" << "【提示】帧率" << int(OUT_MP4);
    QTest::newRow("signed sides") << "+320x+240" << "128" << "15" << "【提示】分辨率" << int(OUT_MP4);
    // As a number this is 300, well within range; it is refused for the way it is written. The
    // exponent row is alike: 2.5e1 is 25.
    QTest::newRow("signed bitrate") << "320x240" << "+0300" << "15" << "【提示】采样率" << int(OUT_MP4);
    QTest::newRow("rate with an exponent") << "320x240" << "128" << "2.5e1" << "【提示】帧率" << int(OUT_MP4);
    QTest::newRow("3gp, a size of its list") << "176x144" << "64" << "15" << "" << int(OUT_3GP);
    QTest::newRow("3gp, a size H.263 cannot make") << "320x240" << "64" << "15" << "【提示】这种类型" << int(OUT_3GP);
    // "best" is a word of hd's bitrate box, not of its rate box: words are accepted per box as
    // well as per type.
    QTest::newRow("a quality step in hd's rate box") << "1280x720" << "high" << "best" << "【提示】帧率" << int(OUT_HD);
    // clang-format on
}

void TstOutputProfile::expertValues()
{
    QFETCH(QString, size);
    QFETCH(QString, bitrate);
    QFETCH(QString, rate);
    QFETCH(QString, refused);
    QFETCH(int, type);
    const QString problem = ExpertValuesProblem(OutputType(type), size, bitrate, rate);
    // An empty refused needs its own branch, because startsWith with an empty string is true for
    // any message. Matching just the start tells which value was refused and leaves the rest of
    // the wording free.
    QVERIFY2(refused.isEmpty() ? problem.isEmpty() : problem.startsWith(refused), qPrintable(problem));
}

// Q_OBJECT stands in a .cpp file, so the moc output has to be included after the class.
ZEPORA_TEST_MAIN(TstOutputProfile)
#include "tst_outputprofile.moc"
