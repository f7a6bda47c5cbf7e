// What a size limit leaves a file's picture and sound, what the next try aims at after a file came
// out over it, and the picture the arithmetic counts pixels of.
#include "engine/sizelimit.h"
#include "language/batchtext.h"
#include "language/outcometext.h"
#include "testsupport.h"

class TstSizeLimit : public QObject {
    Q_OBJECT
private slots:
    void budgetSharesTheLimit_data();
    void budgetSharesTheLimit();
    void nextTryAimsLowerByWhatWasOver_data();
    void nextTryAimsLowerByWhatWasOver();
    void limitTooSmallSaysWhatFits_data();
    void limitTooSmallSaysWhatFits();
    void limitAsTyped_data();
    void limitAsTyped();
    void shapeIsThePictureTheOutputHolds_data();
    void shapeIsThePictureTheOutputHolds();
    void encodersFloorIsJudgedBeforeItRuns_data();
    void encodersFloorIsJudgedBeforeItRuns();
};

void TstSizeLimit::budgetSharesTheLimit_data()
{
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("soundKbps");
    QTest::addColumn<int>("mostVideoKbps");
    QTest::addColumn<int>("leastVideo"); // the budget's video kbit/s lies in [leastVideo, mostVideo]
    QTest::addColumn<int>("mostVideo");
    QTest::addColumn<int>("expectedSound");
    QTest::addColumn<bool>("refused");

    // 1 MB in 20 s is 400 kbit/s in all: the sound gives way to a quarter of it.
    QTest::newRow("20 s of 1280x720 at 60 in 1 MB")
        << 1.0 << 20.0 << QSize(1280, 720) << 60.0 << 160 << 20000 << 270 << 300 << 92 << false;
    QTest::newRow("the same without sound")
        << 1.0 << 20.0 << QSize(1280, 720) << 60.0 << 0 << 20000 << 365 << 384 << 0 << false;
    // The limit is a ceiling: a chosen bitrate below what it allows stands.
    QTest::newRow("a chosen 512 kbit/s well within 100 MB")
        << 100.0 << 60.0 << QSize(320, 240) << 25.0 << 128 << 512 << 512 << 512 << 128 << false;
    QTest::newRow("a 2-hour film in 8 MB")
        << 8.0 << 7200.0 << QSize(1280, 720) << 24.0 << 160 << 20000 << 0 << 20000 << 32 << true;
    QTest::newRow("a 2-hour film in 100 MB at 720p60 is too blurred")
        << 100.0 << 7200.0 << QSize(1280, 720) << 60.0 << 160 << 20000 << 0 << 20000 << 32 << true;
    QTest::newRow("a 2-hour film in 100 MB at 320x240")
        << 100.0 << 7200.0 << QSize(320, 240) << 25.0 << 128 << 20000 << 65 << 75 << 32 << false;
    // A sound smaller than the floor keeps its own rate.
    QTest::newRow("the PSP's 64 kbit/s sound in 2 MB for 10 s")
        << 2.0 << 10.0 << QSize(480, 272) << 29.97 << 64 << 1500 << 1370 << 1500 << 64 << false;
    QTest::newRow("no length known")
        << 8.0 << -1.0 << QSize(1280, 720) << 30.0 << 160 << 20000 << 0 << 0 << 0 << true;
    // More kbit/s than a rate holds, as figures: the largest limit over a second.
    QTest::newRow("a million MB for a second")
        << 1000000.0 << 1.0 << QSize(320, 240) << 25.0 << 128 << 20000 << 20000 << 20000 << 128 << false;
}

void TstSizeLimit::budgetSharesTheLimit()
{
    QFETCH(double, megabytes);
    QFETCH(double, seconds);
    QFETCH(QSize, size);
    QFETCH(double, fps);
    QFETCH(int, soundKbps);
    QFETCH(int, mostVideoKbps);
    QFETCH(int, leastVideo);
    QFETCH(int, mostVideo);
    QFETCH(int, expectedSound);
    QFETCH(bool, refused);

    // The cast drops a fraction of a byte, so the limit is never rounded up.
    const qint64 limit = qint64(megabytes * kBytesPerMegabyte);
    const SizeBudget budget =
        BudgetWithin(limit, seconds, {size.width(), size.height(), fps}, soundKbps, mostVideoKbps);
    QCOMPARE(budget.refusal.failed(), refused);
    // A refused budget has no rates worth checking; the test ends once the kind of failure is
    // right.
    if (refused) {
        QCOMPARE(budget.refusal.kind, FailureKind::SizeLimitTooSmall);
        return;
    }
    QCOMPARE(budget.soundKbps, expectedSound);
    QVERIFY2(budget.videoKbps >= leastVideo && budget.videoKbps <= mostVideo,
             qPrintable(QString::number(budget.videoKbps)));
    // Whatever it aims at fits: picture and sound over the length stay below the limit.
    const double bytes = (budget.videoKbps + budget.soundKbps) * 1000.0 * seconds / 8;
    // For the first row, 300 + 92 kbit/s over 20 s is 980,000 bytes, under the 1,000,000 that 400
    // kbit/s would fill. The sum holds the two streams only, so the container has to find its
    // place in what is left.
    QVERIFY2(bytes < double(limit), qPrintable(QString::number(bytes)));
}

void TstSizeLimit::nextTryAimsLowerByWhatWasOver_data()
{
    QTest::addColumn<int>("tried");
    QTest::addColumn<double>("madeMegabytes");
    QTest::addColumn<int>("leastNext");
    QTest::addColumn<int>("mostNext");

    // 10 s at 1 MB: every 1 % over is 8 kbit/s the picture gives up, and 4 % more for the aim.
    QTest::newRow("1 % over") << 700 << 1.01 << 600 << 679;
    // 10 % over is 80 kbit/s, which leaves 620 of the 700. The upper bound of 600 fails a result
    // that takes off the excess without the extra for the aim.
    QTest::newRow("10 % over") << 700 << 1.10 << 540 << 600;
    QTest::newRow("twice the limit") << 700 << 2.0 << 0 << 0; // below what a picture needs
    // 0 stands for no further try: here because the file already fits, above because 800 kbit/s
    // too many is more than the 700 tried.
    QTest::newRow("within the limit") << 700 << 0.99 << 0 << 0;
}

void TstSizeLimit::nextTryAimsLowerByWhatWasOver()
{
    QFETCH(int, tried);
    QFETCH(double, madeMegabytes);
    QFETCH(int, leastNext);
    QFETCH(int, mostNext);
    // The rate tried, the bytes it made and the limit come first, then the 10 s and the shape the
    // rows' numbers are worked out for.
    const int next = LowerVideoKbps(tried, qint64(madeMegabytes * kBytesPerMegabyte), kBytesPerMegabyte,
                                    10, {640, 360, 30});
    QVERIFY2(next >= leastNext && next <= mostNext, qPrintable(QString::number(next)));
}

void TstSizeLimit::limitTooSmallSaysWhatFits_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("soundKbps");
    QTest::newRow("an hour of 720p in 8 MB") << qint64(8000000) << 3600.0 << 160;
    QTest::newRow("ten minutes of 720p without sound in 1 MB") << qint64(1000000) << 600.0 << 0;
    QTest::newRow("a long film in 25 MB") << qint64(25000000) << 10800.0 << 160;
}

// A limit too small for a file holds a part of it, the longest at a watchable quality, and a
// larger limit holds it whole: each as the budget itself decides, to a tenth of a second and of a
// MB, and the reason says both.
void TstSizeLimit::limitTooSmallSaysWhatFits()
{
    QFETCH(qint64, limit);
    QFETCH(double, seconds);
    QFETCH(int, soundKbps);
    const PictureShape picture{1280, 720, 30};
    const auto refused = [&](qint64 bytes, double length) {
        return BudgetWithin(bytes, length, picture, soundKbps, kMostExpertKbps).refusal.failed();
    };
    const SizeBudget budget = BudgetWithin(limit, seconds, picture, soundKbps, 2000);
    QCOMPARE(budget.refusal.kind, FailureKind::SizeLimitTooSmall);
    const SizeLimitFit &fit = budget.refusal.fit;
    QCOMPARE(fit.limitBytes, limit);
    QVERIFY2(fit.longestSeconds > 0 && !refused(limit, fit.longestSeconds),
             qPrintable(QString::number(fit.longestSeconds)));
    QVERIFY(refused(limit, fit.longestSeconds + 0.2));
    QVERIFY2(fit.leastBytes > limit && !refused(fit.leastBytes, seconds),
             qPrintable(QString::number(fit.leastBytes)));
    QVERIFY(refused(fit.leastBytes - 200000, seconds));
    QCOMPARE(fit.leastBytes % 100000, 0);
    const QString said = FailureText(FailureKind::SizeLimitTooSmall, fit);
    QVERIFY2(said.contains(MegabytesText(limit)) && said.contains(ClockText(int(fit.longestSeconds))) &&
                 said.contains(MegabytesText(fit.leastBytes)),
             qPrintable(said));
    QVERIFY2(budget.refusal.details.contains(MegabytesText(fit.leastBytes)),
             qPrintable(budget.refusal.details));
}

void TstSizeLimit::limitAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("bytes"); // 0: refused
    QTest::newRow("a figure") << "16" << qint64(16000000);
    QTest::newRow("with a fraction") << "12.5" << qint64(12500000);
    QTest::newRow("with its unit") << "16 MB" << qint64(16000000);
    QTest::newRow("unit in small letters, no blank") << "10mb" << qint64(10000000);
    QTest::newRow("blanks around") << "  25  " << qint64(25000000);
    QTest::newRow("a kilobyte's worth") << "0.001" << qint64(1000);
    QTest::newRow("the most") << "1000000" << qint64(1000000) * 1000000;
    QTest::newRow("above the most") << "1000001" << qint64(0);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("negative") << "-5" << qint64(0);
    QTest::newRow("exponent") << "1e3" << qint64(0);
    QTest::newRow("comma") << "12,5" << qint64(0);
    QTest::newRow("another unit") << "16 GB" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("words") << "sixteen" << qint64(0);
}

void TstSizeLimit::limitAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(qint64, bytes);
    QCOMPARE(SizeLimitOfText(typed).value_or(0), bytes);
}

void TstSizeLimit::shapeIsThePictureTheOutputHolds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("frameSize");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<QString>("sourceSize");
    QTest::addColumn<QString>("sourceRate");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("fps");

    QTest::newRow("hd bounds a 1080p source") << int(OUT_HD) << "1280x720"
                                              << "source"
                                              << "1920x1080"
                                              << "60.000" << QSize(1280, 720) << 60.0;
    // The frame's long side bounds the picture's long side, whichever way the picture stands.
    QTest::newRow("hd keeps a portrait clip portrait, at 720p") << int(OUT_HD) << "1280x720"
                                                                << "30"
                                                                << "1080x1920"
                                                                << "29.970" << QSize(720, 1280) << 30.0;
    QTest::newRow("hd bounds a square clip by the short side") << int(OUT_HD) << "1280x720"
                                                               << "30"
                                                               << "1080x1080"
                                                               << "30.000" << QSize(720, 720) << 30.0;
    QTest::newRow("hd takes a frame typed upright as the same frame")
        << int(OUT_HD) << "720x1280"
        << "30"
        << "1920x1080"
        << "30.000" << QSize(1280, 720) << 30.0;
    QTest::newRow("hd never enlarges") << int(OUT_HD) << "1920x1080"
                                       << "source"
                                       << "640x360"
                                       << "25.000" << QSize(640, 360) << 25.0;
    QTest::newRow("hd's source rate stops at 60") << int(OUT_HD) << "source"
                                                  << "source"
                                                  << "1280x720"
                                                  << "240.000" << QSize(1280, 720) << 60.0;
    QTest::newRow("hd makes odd sides even, downwards") << int(OUT_HD) << "source"
                                                        << "25"
                                                        << "321x241"
                                                        << "25.000" << QSize(320, 240) << 25.0;
    QTest::newRow("hd bounds 854x480 of a 1280x720 source as its scale does")
        << int(OUT_HD) << "854x480"
        << "24"
        << "1280x720"
        << "30.000" << QSize(852, 480) << 24.0;
    QTest::newRow("phone MP4 fills its frame") << int(OUT_MP4) << "320x240"
                                               << "15"
                                               << "1920x1080"
                                               << "60.000" << QSize(320, 240) << 15.0;
}

void TstSizeLimit::shapeIsThePictureTheOutputHolds()
{
    QFETCH(int, type);
    QFETCH(QString, frameSize);
    QFETCH(QString, frameRate);
    QFETCH(QString, sourceSize);
    QFETCH(QString, sourceRate);
    QFETCH(QSize, size);
    QFETCH(double, fps);
    OutputSelection selection;
    selection.type = OutputType(type);
    selection.strWidth = frameSize.section('x', 0, 0);
    selection.strHeight = frameSize.section('x', 1, 1);
    selection.strFrameRate = frameRate;
    const PictureShape shape = OutputShapeOf(selection, sourceSize, sourceRate);
    QCOMPARE(QSize(shape.width, shape.height), size);
    // QCOMPARE compares doubles with a small relative tolerance, so a rate parsed from text need
    // not match to the last bit.
    QCOMPARE(shape.framesPerSecond, fps);
}

// The lavc MPEG-4 encoder of phone MP4 and the PSP gives up below its floor and corrupts its heap,
// Xvid (iPod Nano) makes the file over its limit: a limit that leaves the picture less than that is
// refused before any encoder, 40 s (30 s for the iPod) of a picture at each type's own size and rate.
void TstSizeLimit::encodersFloorIsJudgedBeforeItRuns_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("megabytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("refused");
    QTest::newRow("phone mp4 in 0.3 MB") << int(OUT_MP4) << 0.3 << 40.0 << true;
    QTest::newRow("phone mp4 in 0.4 MB, where it gave up at 38 kbit/s")
        << int(OUT_MP4) << 0.4 << 40.0 << true;
    QTest::newRow("phone mp4 in 0.6 MB") << int(OUT_MP4) << 0.6 << 40.0 << false;
    QTest::newRow("psp in 0.6 MB, where it gave up at 75 kbit/s") << int(OUT_PSP) << 0.6 << 40.0 << true;
    QTest::newRow("psp in 0.9 MB") << int(OUT_PSP) << 0.9 << 40.0 << false;
    QTest::newRow("ipod-nano in 0.3 MB") << int(OUT_IPOD_NANO) << 0.3 << 30.0 << true;
    QTest::newRow("ipod-nano in 0.6 MB") << int(OUT_IPOD_NANO) << 0.6 << 30.0 << false;
    // x264 holds its rate lower: the types it encodes keep the picture's own floor.
    QTest::newRow("iphone in 0.3 MB") << int(OUT_IPHONE) << 0.3 << 30.0 << false;
}

void TstSizeLimit::encodersFloorIsJudgedBeforeItRuns()
{
    QFETCH(int, type);
    QFETCH(double, megabytes);
    QFETCH(double, seconds);
    QFETCH(bool, refused);
    OutputPanel panel;
    ApplyOutputProfile(panel, OutputType(type));
    const OutputSelection selection = SelectionFromPanel(panel);
    const PictureShape shape = OutputShapeOf(selection, "640x480", "25.000");
    const SizeBudget budget =
        BudgetWithin(qint64(megabytes * kBytesPerMegabyte), seconds, shape,
                     ProfileOf(OutputType(type)).aacBitrate, MostVideoKbps(selection));
    QVERIFY2(budget.refusal.failed() == refused,
             qPrintable(QStringLiteral("%1 kbit/s: %2").arg(budget.videoKbps).arg(budget.refusal.details)));
}

// The class with Q_OBJECT is declared in this .cpp and not in a header, so moc's output for it is
// included below; without that the test would not link.
ZEPORA_TEST_MAIN(TstSizeLimit)
#include "tst_sizelimit.moc"
