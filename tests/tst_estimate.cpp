// The estimate of an output's size from its rates, the sample that measures a picture's rate, and
// the words the list, the status line and zepora-cli say it in. What the estimate comes to against
// the real output is tst_estimate_e2e's.
#include "engine/encodercommand.h"
#include "engine/estimate.h"
#include "engine/sizelimit.h"
#include "language/estimatetext.h"
#include "language/outcometext.h"
#include "testsupport.h"

#include <QRegularExpression>

namespace {

OutputChoice defaultsOf(OutputType type, qint64 maxBytes = 0)
{
    OutputPanel panel;
    ApplyOutputProfile(panel, type);
    OutputChoice choice = ChoiceFromPanel(panel);
    choice.maxBytes = maxBytes;
    return choice;
}

const EstimateSource kMinute{60, QStringLiteral("1280x720"), QStringLiteral("30.000"), true};

} // namespace

class TstEstimate : public QObject {
    Q_OBJECT
private slots:
    void measuredRateOverTheLength_data();
    void measuredRateOverTheLength();
    void soundIsWhatTheTypesLineMakes();
    void withinALimitTheBudgetBinds();
    void aLimitTooSmallSaysWhatItHolds();
    void qualityStepWithoutASampleIsRough();
    void samplePieces_data();
    void samplePieces();
    void sampleEncodesAsTheTypeDoes_data();
    void sampleEncodesAsTheTypeDoes();
    void sampledRate();
    void wordsOfAnEstimate();
};

void TstEstimate::measuredRateOverTheLength_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("soundKbps");
    QTest::newRow("mpg") << int(OUT_MPG) << 128;
    QTest::newRow("avi") << int(OUT_AVI) << 128;
    QTest::newRow("3gp: the pass's AMR") << int(OUT_3GP) << 12;
    QTest::newRow("mp4") << int(OUT_MP4) << 128;
    QTest::newRow("flv") << int(OUT_FLV) << 64;
    QTest::newRow("psp") << int(OUT_PSP) << 64;
    QTest::newRow("ps3") << int(OUT_PS3) << 96;
    QTest::newRow("ipod-nano") << int(OUT_IPOD_NANO) << 64;
    QTest::newRow("iphone") << int(OUT_IPHONE) << 128;
    QTest::newRow("hd") << int(OUT_HD) << 160;
}

// The picture's measured rate and the type's sound over the length, and a container's share of a
// few percent at most.
void TstEstimate::measuredRateOverTheLength()
{
    QFETCH(int, type);
    QFETCH(int, soundKbps);
    const OutputEstimate estimate = EstimateOutput(kMinute, defaultsOf(OutputType(type)), 400.0);
    QVERIFY(estimate.known && estimate.fits && estimate.measured);
    QCOMPARE(estimate.videoKbps, 400);
    QCOMPARE(estimate.soundKbps, soundKbps);
    const double payload = (400 + TypeSoundKbps(OutputType(type))) * 1000 / 8 * 60;
    QVERIFY2(estimate.bytes > payload && estimate.bytes < payload * 1.03,
             qPrintable(QStringLiteral("%1 for %2").arg(estimate.bytes).arg(payload)));
    // Without sound there is none to count, but for the PSP's silent track.
    EstimateSource silent = kMinute;
    silent.hasSound = false;
    QCOMPARE(EstimateOutput(silent, defaultsOf(OutputType(type)), 400.0).soundKbps,
             type == OUT_PSP ? soundKbps : 0);
    // No length, or a type nothing encodes: nothing is known.
    QVERIFY(!EstimateOutput({}, defaultsOf(OutputType(type)), 400.0).known);
    QVERIFY(!EstimateOutput(kMinute, defaultsOf(OUT_RM), 400.0).known);
}

// The sound rates the estimate counts are those the types' lines make: the MP3 of the encoder's
// line where no later pass makes AAC.
void TstEstimate::soundIsWhatTheTypesLineMakes()
{
    static const QRegularExpression kLame(QStringLiteral("-lameopts abr:br=([0-9]+)"));
    for (const OutputProfile &profile : OutputProfiles()) {
        if (!profile.selectable || profile.aacBitrate > 0 || profile.threeGpPass)
            continue;
        const QRegularExpressionMatch lame = kLame.match(EncoderOptions(profile.type));
        QVERIFY2(lame.hasMatch(), profile.cliName);
        QCOMPARE(TypeSoundKbps(profile.type), lame.captured(1).toDouble());
    }
    for (const OutputProfile &profile : OutputProfiles())
        if (profile.aacBitrate > 0)
            QCOMPARE(TypeSoundKbps(profile.type), double(profile.aacBitrate));
}

// Within a limit the picture's rate is the budget's, which a measure can only lower; the file
// never comes to more than the limit.
void TstEstimate::withinALimitTheBudgetBinds()
{
    constexpr qint64 kLimit = 8 * kBytesPerMegabyte;
    for (const OutputType type : {OUT_MP4, OUT_IPHONE, OUT_HD, OUT_PS3}) {
        const OutputChoice choice = defaultsOf(type, kLimit);
        const OutputSelection selection = SelectionOf(choice);
        const SizeBudget budget =
            BudgetWithin(kLimit, 60, OutputShapeOf(selection, kMinute.frameSize, kMinute.frameRate),
                         ProfileOf(type).aacBitrate, MostVideoKbps(selection));
        const OutputEstimate sampled = EstimateOutput(kMinute, choice, 50000.0);
        QVERIFY(sampled.fits);
        QCOMPARE(sampled.limitBytes, kLimit);
        QCOMPARE(sampled.videoKbps, budget.videoKbps);
        QCOMPARE(sampled.soundKbps, budget.soundKbps);
        QVERIFY(sampled.bytes <= kLimit);
        QCOMPARE(EstimateOutput(kMinute, choice, 100.0).videoKbps, 100);
    }
    // A type that takes no limit is not held to one.
    QCOMPARE(EstimateOutput(kMinute, defaultsOf(OUT_AVI, kLimit), 400.0).limitBytes, 0);
}

void TstEstimate::aLimitTooSmallSaysWhatItHolds()
{
    const OutputChoice choice = defaultsOf(OUT_HD, kBytesPerMegabyte);
    const EstimateSource hour{3600, QStringLiteral("1920x1080"), QStringLiteral("30.000"), true};
    const OutputEstimate estimate = EstimateOutput(hour, choice);
    QVERIFY(estimate.known);
    QVERIFY(!estimate.fits);
    const SizeLimitFit fit =
        FitWithin(kBytesPerMegabyte, 3600,
                  OutputShapeOf(SelectionOf(choice), hour.frameSize, hour.frameRate), 160);
    QCOMPARE(estimate.fit.longestSeconds, fit.longestSeconds);
    QCOMPARE(estimate.fit.leastBytes, fit.leastBytes);
    // No sample is made of a file that does not fit.
    QVERIFY(SampleOf("/t/", "/s.mp4", hour, choice, "/tmp/x").commands.isEmpty());
    QCOMPARE(TotalOf({estimate, EstimateOutput(kMinute, defaultsOf(OUT_HD), 1000.0), {}}).notFitting, 1);
}

// Until a sample tells, a quality step is taken for a typical picture: larger at a better step.
void TstEstimate::qualityStepWithoutASampleIsRough()
{
    OutputChoice best = defaultsOf(OUT_HD);
    best.bitrate = QStringLiteral("best");
    OutputChoice small = defaultsOf(OUT_HD);
    small.bitrate = QStringLiteral("small");
    const OutputEstimate better = EstimateOutput(kMinute, best);
    const OutputEstimate smaller = EstimateOutput(kMinute, small);
    QVERIFY(!better.measured && !smaller.measured);
    QVERIFY(better.bytes > smaller.bytes && smaller.bytes > 0);
    // A type at a bitrate counts its bitrate.
    QCOMPARE(EstimateOutput(kMinute, defaultsOf(OUT_AVI)).videoKbps, 768);
}

void TstEstimate::samplePieces_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QStringList>("windows"); // "-ss X -t Y" of each piece
    QTest::newRow("a short clip whole") << 5.5 << QStringList{"-ss 0.000 -t 5.500"};
    QTest::newRow("up to 8 s whole") << 8.0 << QStringList{"-ss 0.000 -t 8.000"};
    QTest::newRow("a minute: three pieces spread over it")
        << 60.0 << QStringList{"-ss 9.000 -t 2.000", "-ss 29.000 -t 2.000", "-ss 49.000 -t 2.000"};
}

void TstEstimate::samplePieces()
{
    QFETCH(double, seconds);
    QFETCH(QStringList, windows);
    EstimateSource source = kMinute;
    source.seconds = seconds;
    for (const OutputType type : {OUT_AVI, OUT_HD}) {
        const EstimateSample sample = SampleOf("/t/", "/v/a b.mp4", source, defaultsOf(type), "/tmp/s");
        QCOMPARE(sample.commands.size(), windows.size());
        QCOMPARE(sample.outputs.size(), windows.size());
        double sampled = 0;
        for (qsizetype piece = 0; piece < windows.size(); ++piece) {
            QVERIFY2(sample.commands[piece].text.contains(windows[piece] + " -i \"/v/a b.mp4\"") ||
                         sample.commands[piece].text.contains(windows[piece] + " -i /v/a b.mp4"),
                     qPrintable(sample.commands[piece].text));
            QVERIFY(sample.commands[piece].arguments.contains("/v/a b.mp4"));
            QCOMPARE(sample.commands[piece].arguments.last(), sample.outputs[piece]);
            sampled += sample.seconds[piece];
        }
        QCOMPARE(sampled, seconds <= kWholeSampleSeconds ? seconds : kSamplePieces * kSamplePieceSeconds);
    }
}

void TstEstimate::sampleEncodesAsTheTypeDoes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("codec"); // what follows the filter and the pixel format

    QTest::newRow("avi") << int(OUT_AVI) << qint64(0) << "-c:v libxvid -b:v 768k -bf 0 -g 250 -f rawvideo";
    QTest::newRow("mp4") << int(OUT_MP4) << qint64(0)
                         << "-c:v mpeg4 -b:v 128k -mbd 2 -trellis 1 -g 250 -f rawvideo";
    QTest::newRow("3gp: the pass's picture")
        << int(OUT_3GP) << qint64(0) << "-c:v h263 -b:v 64k -f rawvideo";
    QTest::newRow("ps3 at its rate factor")
        << int(OUT_PS3) << qint64(0) << "-c:v libx264 -crf 22 -bf 3 -refs 2 -f rawvideo";
    QTest::newRow("ps3 within a limit: the budget's rate")
        << int(OUT_PS3) << qint64(8000000) << "-c:v libx264 -b:v %1k -bf 3 -refs 2 -f rawvideo";
}

void TstEstimate::sampleEncodesAsTheTypeDoes()
{
    QFETCH(int, type);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, codec);
    const OutputChoice choice = defaultsOf(OutputType(type), maxBytes);
    const EstimateSample sample = SampleOf("/t/", "/s.mp4", kMinute, choice, "/tmp/s");
    QCOMPARE(sample.commands.size(), kSamplePieces);
    OutputSelection picture = SelectionOf(choice);
    if (maxBytes > 0)
        codec = codec.arg(EstimateOutput(kMinute, choice).videoKbps);
    const QString expected =
        QStringLiteral("/t/ffmpeg -nostdin -y -ss 9.000 -t 2.000 -i \"/s.mp4\" -map 0:v:0 -an "
                       "-sn -dn -vf \"%1\" -pix_fmt yuv420p %2 \"/tmp/s/sample-1\"")
            .arg(PictureFeedFilter(picture), codec);
    QCOMPARE(sample.commands[0].text, expected);
    // The HD type's sample is its own line on the piece, without the sound.
    const EstimateSample hd = SampleOf("/t/", "/s.mp4", kMinute, defaultsOf(OUT_HD), "/tmp/s");
    ToolCommand line =
        BuildOneRunCommand("/t/", SelectionOf(defaultsOf(OUT_HD)), "/s.mp4", "/tmp/s/sample-1.mp4");
    const qsizetype input = line.arguments.indexOf("-i");
    line.arguments = line.arguments.mid(0, input) + QStringList{"-ss", "9.000", "-t", "2.000"} +
                     line.arguments.mid(input);
    line.arguments.insert(line.arguments.size() - 1, "-an");
    QCOMPARE(hd.commands[0].arguments, line.arguments);
    // Another choice, another key; the same, the same.
    QCOMPARE(SampleOf("/t/", "/s.mp4", kMinute, choice, "/tmp/other").key, sample.key);
    QVERIFY(hd.key != sample.key);
}

void TstEstimate::sampledRate()
{
    EstimateSample sample;
    sample.seconds = {2, 2, 1};
    QCOMPARE(SampledVideoKbps(sample, {50000, 50000, 25000}).value_or(-1), 200.0);
    QVERIFY(!SampledVideoKbps(sample, {50000, 0, 25000}));
    QVERIFY(!SampledVideoKbps(sample, {50000}));
}

void TstEstimate::wordsOfAnEstimate()
{
    QCOMPARE(EstimatedSizeText(340400), "340 KB");
    QCOMPARE(EstimatedSizeText(12345678), "12.3 MB");
    OutputEstimate estimate{true, 12345678, 640, 128, true};
    QCOMPARE(EstimateCellText(estimate), "12.3 MB");
    estimate.measured = false;
    QCOMPARE(EstimateCellText(estimate), "≈ 12.3 MB");
    QCOMPARE(EstimateCellText({}), QString());
    estimate.measured = true;
    estimate.limitBytes = 16 * kBytesPerMegabyte;
    QCOMPARE(EstimateDetailsText(estimate),
             "预计输出约 12.3 MB：视频 640 kbit/s，音频 128 kbit/s\n在 16 MB 的上限之内，视频 640 kbit/s");
    estimate.fits = false;
    estimate.fit = {16 * kBytesPerMegabyte, 250, 40 * kBytesPerMegabyte};
    QCOMPARE(EstimateCellText(estimate), "超出上限");
    QCOMPARE(EstimateDetailsText(estimate), FailureText(FailureKind::SizeLimitTooSmall, estimate.fit));
    QCOMPARE(EstimateTotalText({25000000, 3, 0, 1}),
             "按当前设置预计输出共 25.0 MB（2 个文件），1 个超出大小上限");
}

ZEPORA_TEST_MAIN(TstEstimate)
#include "tst_estimate.moc"
