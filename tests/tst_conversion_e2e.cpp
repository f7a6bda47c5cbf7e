#include "deploy/tooldeploy.h"
#include "engine/conversionbatch.h"
#include "engine/conversionplan.h"
#include "platform/toolfolder.h"
#include "profiles/panelentries.h"
#include "settings/outputlocations.h"
#include "conversionruns.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>

using TestSupport::MediaInfo;
using TestSupport::StreamInfo;

// Each selectable type through the whole batch with the real tools, on a clip the test makes.
class TstConversionE2E : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTypeLeavesItsFinalFilesOnly_data();
    void everyTypeLeavesItsFinalFilesOnly();
    void variableRateConvertsToEveryType_data();
    void variableRateConvertsToEveryType();
    void outputHoldsWhatTheSourceHolds_data();
    void outputHoldsWhatTheSourceHolds();
    void blipOfSoundComesThroughEveryType_data();
    void blipOfSoundComesThroughEveryType();
    void pspOfAFewPicturesHoldsAPictureAndAThumbnail_data();
    void pspOfAFewPicturesHoldsAPictureAndAThumbnail();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_variableClip; // 4 s, 30 frames/s for 2 s, then 15
};

void TstConversionE2E::initTestCase()
{
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
    m_clip = m_dir.filePath("clip 源.avi");
    QVERIFY(TestSupport::makeClip(
        m_clip, {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "128k"},
        "640x480", "25", 6.5));
    // As a phone records: the rate changes halfway, each picture at its own time.
    m_variableClip = m_dir.filePath("variable rate.mp4");
    QCOMPARE(TestSupport::runProgram("ffmpeg", {"-v",
                                                "error",
                                                "-y",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc2=size=320x240:rate=30",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine",
                                                "-t",
                                                "4",
                                                "-vf",
                                                "setpts='if(lt(N,60),N/30,2+(N-60)/15)/TB'",
                                                "-fps_mode",
                                                "vfr",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "veryfast",
                                                "-c:a",
                                                "aac",
                                                m_variableClip}),
             0);
}

void TstConversionE2E::everyTypeLeavesItsFinalFilesOnly_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("pattern"); // the final file's name
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("videoProfile");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<int>("sampleRate"); // 0: any
    QTest::addColumn<int>("channels");   // 0: any

    const QString timed = QStringLiteral("^\\d\\d-\\d\\d-\\d\\d\\.%1$");
    // clang-format off
    QTest::newRow("mpg") << int(OUT_MPG) << timed.arg("mpg") << "mpeg4" << "" << 352 << 240 << 25.0 << "mp3" << 0 << 0;
    QTest::newRow("avi") << int(OUT_AVI) << timed.arg("avi") << "mpeg4" << "" << 320 << 240 << 25.0 << "mp3" << 0 << 0;
    QTest::newRow("3gp") << int(OUT_3GP) << timed.arg("3gp") << "h263" << "" << 176 << 144 << 15.0 << "amr_nb" << 8000 << 1;
    QTest::newRow("mp4") << int(OUT_MP4) << timed.arg("mp4") << "mpeg4" << "" << 320 << 240 << 15.0 << "aac" << 0 << 0;
    QTest::newRow("flv") << int(OUT_FLV) << timed.arg("flv") << "flv1" << "" << 320 << 240 << 25.0 << "mp3" << 0 << 0;
    QTest::newRow("psp") << int(OUT_PSP) << "^M4V00000\\.mp4$" << "mpeg4" << "" << 480 << 272 << 29.97 << "aac" << 24000 << 0;
    QTest::newRow("ps3") << int(OUT_PS3) << timed.arg("mp4") << "h264" << "" << 720 << 480 << 23.976 << "aac" << 48000 << 0;
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << timed.arg("mp4") << "mpeg4" << "" << 320 << 240 << 25.0 << "aac" << 0 << 0;
    QTest::newRow("iphone") << int(OUT_IPHONE) << timed.arg("mp4") << "h264" << "Constrained Baseline" << 320 << 240 << 25.0 << "aac" << 0 << 0;
    // Bounded by 1280x720, never enlarged; at the source's rate.
    QTest::newRow("hd") << int(OUT_HD) << timed.arg("mp4") << "h264" << "High" << 640 << 480 << 25.0 << "aac" << 48000 << 2;
    // clang-format on
}

void TstConversionE2E::everyTypeLeavesItsFinalFilesOnly()
{
    QFETCH(int, type);
    QFETCH(QString, pattern);
    QFETCH(QString, videoCodec);
    QFETCH(QString, videoProfile);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, fps);
    QFETCH(QString, audioCodec);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);

    QTemporaryDir root;
    const QString today = OutputDirFor(root.path(), QDate::currentDate());
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, m_clip, today);
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    const QString &finalFile = made.finalFile;
    QVERIFY(QRegularExpression(pattern).match(QFileInfo(finalFile).fileName()).hasMatch());

    QStringList expected{QFileInfo(finalFile).fileName()};
    if (type == OUT_PSP)
        expected << "M4V00000.THM";
    expected.sort();
    QCOMPARE(QDir(today).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

    const QString mismatch = TestSupport::mediaMismatch(
        finalFile, {videoCodec, videoProfile, width, height, fps, audioCodec, sampleRate, channels, 6.5});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QVERIFY2(TestSupport::decodesCleanly(finalFile), qPrintable(finalFile));
    QVERIFY(TestSupport::distinctPictures(finalFile, 30) >= 10);

    if (type == OUT_PSP) {
        const MediaInfo thumbnail = TestSupport::probe(today + "M4V00000.THM");
        const StreamInfo *thumb = thumbnail.firstOf("video");
        QVERIFY(thumb);
        QCOMPARE(thumb->codecName, QStringLiteral("mjpeg"));
        QCOMPARE(thumb->width, 160);
        QCOMPARE(thumb->height, 120);
    }
}

// The picture of a source whose frame rate changes halfway lasts as long as its sound in every
// type, at the type's constant rate: each picture is shown for as long as the source shows it.
void TstConversionE2E::variableRateConvertsToEveryType_data()
{
    QTest::addColumn<int>("type");
    for (const OutputProfile &profile : OutputProfiles())
        if (profile.selectable)
            QTest::newRow(profile.cliName) << int(profile.type);
}

void TstConversionE2E::variableRateConvertsToEveryType()
{
    QFETCH(int, type);
    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made =
        TestSupport::convertOne(panel, m_variableClip, OutputDirFor(root.path(), QDate::currentDate()));
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));

    // A type at the source's rate makes the clip's first rate constant.
    const double fps = panel.frameRateLabel == kSourceEntry ? 30 : panel.frameRateLabel.toDouble();
    const QString mismatch = TestSupport::mediaMismatch(made.finalFile, {{}, {}, 0, 0, fps, {}, 0, 0, 4});
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    const double picture = TestSupport::decodedSeconds(made.finalFile, "v");
    const double sound = TestSupport::decodedSeconds(made.finalFile, "a");
    qInfo("picture %.3f s, sound %.3f s", picture, sound);
    // The source's picture lasts 4 s; the constant rate may end it up to a picture earlier.
    QVERIFY2(std::abs(picture - 4) <= 1 / fps + 0.01, qPrintable(QString::number(picture)));
    QVERIFY2(std::abs(sound - 4) <= 0.15, qPrintable(QString::number(sound)));
}

namespace {

// The number of pictures a file's video decodes to.
int decodedPictures(const QString &file)
{
    QByteArray printed;
    TestSupport::runProgram("ffmpeg",
                            {"-v", "error", "-nostdin", "-i", file, "-map", "0:v:0", "-f", "framecrc", "-"},
                            &printed);
    int pictures = 0;
    for (const QByteArray &line : printed.split('\n'))
        pictures += !line.isEmpty() && !line.startsWith('#');
    return pictures;
}

bool ffmpeg(const QStringList &arguments)
{
    return TestSupport::runProgram("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments) ==
           0;
}

// The sources of the cases below: a download cut in half (its index, first, promises what it lost),
// a recording whose sound stops long before its picture, a fragmented file whose header claims 39 h.
bool makeSource(const QString &kind, const QString &path)
{
    if (kind == "10 s picture, 2 s sound")
        return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi",
                       "-i", "sine=sample_rate=44100:duration=2", "-c:v", "mpeg4", "-q:v", "4", "-c:a",
                       "libmp3lame", path});
    return TestSupport::makeOverclaimingSource(kind, path, "320x240");
}

} // namespace

// The output holds what the source really holds, whatever its header claims: a download cut short
// converts as far as it goes and says so; a source whose sound stops early, or whose header claims
// far more than it holds without being cut, converts whole. Judged by what the files' frames decode
// to, the source's and the output's.
void TstConversionE2E::outputHoldsWhatTheSourceHolds_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("type");
    QTest::addColumn<OutcomeKind>("kind");
    QTest::addColumn<double>("claimed"); // the warning's claimed seconds, for a warning
    // clang-format off
    QTest::newRow("cut download, phone mp4") << "cut download" << int(OUT_MP4) << OutcomeKind::ConvertedWithWarning << 10.0;
    QTest::newRow("cut download, avi") << "cut download" << int(OUT_AVI) << OutcomeKind::ConvertedWithWarning << 10.0;
    QTest::newRow("cut download, 3gp") << "cut download" << int(OUT_3GP) << OutcomeKind::ConvertedWithWarning << 10.0;
    QTest::newRow("10 s picture, 2 s sound, phone mp4") << "10 s picture, 2 s sound" << int(OUT_MP4) << OutcomeKind::Converted << 0.0;
    QTest::newRow("10 s picture, 2 s sound, avi") << "10 s picture, 2 s sound" << int(OUT_AVI) << OutcomeKind::Converted << 0.0;
    QTest::newRow("fragmented, its header claims 39 hours, avi") << "fragmented, 39 hours claimed" << int(OUT_AVI) << OutcomeKind::Converted << 0.0;
    QTest::newRow("fragmented, its header claims 39 hours, iphone") << "fragmented, 39 hours claimed" << int(OUT_IPHONE) << OutcomeKind::Converted << 0.0;
    // clang-format on
}

void TstConversionE2E::outputHoldsWhatTheSourceHolds()
{
    QFETCH(QString, source);
    QFETCH(int, type);
    QFETCH(OutcomeKind, kind);
    QFETCH(double, claimed);
    const QString sourceFile = m_dir.filePath(QString(source).replace(' ', '-') + ".mp4");
    if (!QFileInfo::exists(sourceFile))
        QVERIFY(makeSource(source, sourceFile));

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, sourceFile, root.path() + '/');
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QCOMPARE(made.kind, kind);
    QVERIFY2(TestSupport::decodesCleanly(made.finalFile), qPrintable(made.finalFile));

    // Picture and sound each as long as the source's, within a frame or two of a new frame rate.
    const auto near = [](double output, double source) {
        return qAbs(output - source) <= 0.25 + source * 0.03;
    };
    const double sourcePicture = TestSupport::decodedSeconds(sourceFile, "v");
    const double sourceSound = TestSupport::decodedSeconds(sourceFile, "a");
    const double picture = TestSupport::decodedSeconds(made.finalFile, "v");
    const double sound = TestSupport::decodedSeconds(made.finalFile, "a");
    const QString figures = QStringLiteral("picture %1 of %2 s, sound %3 of %4 s")
                                .arg(picture)
                                .arg(sourcePicture)
                                .arg(sound)
                                .arg(sourceSound);
    QVERIFY2(sourcePicture > 1 && near(picture, sourcePicture), qPrintable(figures));
    QVERIFY2(sourceSound > 1 && near(sound, sourceSound), qPrintable(figures));
    if (kind == OutcomeKind::ConvertedWithWarning) {
        QCOMPARE(made.warning.kind, WarningKind::IncompleteSource);
        QVERIFY2(qAbs(made.warning.claimedSeconds - claimed) < 0.1,
                 qPrintable(QString::number(made.warning.claimedSeconds)));
        QVERIFY2(near(made.warning.heldSeconds, qMax(sourcePicture, sourceSound)),
                 qPrintable(QString::number(made.warning.heldSeconds) + "; " + figures));
    } else {
        QVERIFY(!made.warning.warned());
    }
}

// An AVI cut right after its header holds part of a picture and one sound packet of 26 ms: every
// type converts what there is, with the warning of a source cut short, and keeps both, as the
// packets of the output show.
void TstConversionE2E::blipOfSoundComesThroughEveryType_data()
{
    QTest::addColumn<int>("type");
    for (const OutputProfile &profile : OutputProfiles())
        if (profile.selectable)
            QTest::newRow(profile.cliName) << int(profile.type);
}

void TstConversionE2E::blipOfSoundComesThroughEveryType()
{
    QFETCH(int, type);
    const QString sourceFile = m_dir.filePath("cut after its header.avi");
    if (!QFileInfo::exists(sourceFile))
        QVERIFY(TestSupport::makeOverclaimingSource("cut after its header", sourceFile, "320x240"));
    QCOMPARE(TestSupport::packetCount(sourceFile, "a"), 1);

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, sourceFile, root.path() + '/');
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QCOMPARE(made.kind, OutcomeKind::ConvertedWithWarning);
    QCOMPARE(made.warning.kind, WarningKind::IncompleteSource);
    QVERIFY(TestSupport::packetCount(made.finalFile, "v") >= 1);
    QVERIFY2(TestSupport::packetCount(made.finalFile, "a") >= 1, qPrintable(made.finalFile));
}

// A PSP file of one, two or three pictures holds a picture a decoder shows, and its thumbnail.
void TstConversionE2E::pspOfAFewPicturesHoldsAPictureAndAThumbnail_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("sound");
    QTest::newRow("one picture") << 1 << "25" << true;
    QTest::newRow("one picture, no sound") << 1 << "25" << false;
    QTest::newRow("two pictures") << 2 << "25" << true;
    QTest::newRow("two pictures at 60 fps: one picture at the PSP's rate") << 2 << "60" << true;
    QTest::newRow("three pictures") << 3 << "25" << true;
}

void TstConversionE2E::pspOfAFewPicturesHoldsAPictureAndAThumbnail()
{
    QFETCH(int, pictures);
    QFETCH(QString, rate);
    QFETCH(bool, sound);
    const QString sourceFile =
        m_dir.filePath(QStringLiteral("few-%1-%2-%3.avi").arg(pictures).arg(rate).arg(sound));
    QStringList make = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=" + rate};
    if (sound)
        make << "-f"
             << "lavfi"
             << "-i"
             << "sine"
             << "-t" << QString::number(pictures / rate.toDouble()) << "-c:a"
             << "libmp3lame";
    QVERIFY(
        ffmpeg(make + QStringList{"-frames:v", QString::number(pictures), "-c:v", "mpeg4", sourceFile}));

    QTemporaryDir root;
    OutputPanel panel;
    ApplyOutputProfile(panel, OUT_PSP);
    const TestSupport::OneConversion made = TestSupport::convertOne(panel, sourceFile, root.path() + '/');
    QVERIFY2(!made.finalFile.isEmpty(), qPrintable(made.reason));
    QVERIFY2(decodedPictures(made.finalFile) >= 1, qPrintable(made.finalFile));
    const QString thumbnail = BaseOf(made.finalFile) + ".THM";
    QVERIFY(QFileInfo(thumbnail).size() > 0); // the batch ends once the thumbnail's tool has
    QCOMPARE(decodedPictures(thumbnail), 1);
    const TestSupport::MediaInfo thumbInfo = TestSupport::probe(thumbnail);
    const StreamInfo *thumb = thumbInfo.firstOf("video");
    QVERIFY(thumb && thumb->width == 160 && thumb->height == 120);
}

ZEPORA_TEST_MAIN(TstConversionE2E)
#include "tst_conversion_e2e.moc"
