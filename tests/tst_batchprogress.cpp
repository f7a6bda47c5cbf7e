#include "engine/batchprogress.h"
#include "language/batchtext.h"
#include "engine/linetail.h"
#include "testsupport.h"

// What the batch tells of its progress: the encoder's position read from its status lines, the
// batch's percent, speed and time left worked out from them, and the texts that show them; and the
// tail of a tool's console the details keep.
class TstBatchProgress : public QObject {
    Q_OBJECT
private slots:
    void encoderPosition_data();
    void encoderPosition();
    void positionReadAcrossChunks();
    void clockGivesTheShareOfTheLength();
    void meter_data();
    void meter();
    void pausedTimeDoesNotCount();
    void filesSideBySide();
    void texts_data();
    void texts();
    void lineTail_data();
    void lineTail();
};

void TstBatchProgress::encoderPosition_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("seconds");  // -1: none
    QTest::addColumn<int>("minutesLeft"); // -1: none
    const QByteArray line = "Pos:  12.3s    308f (42%)  61.2fps Trem:   3min   1mb  A-V:0.000 [512:128]\r";
    // clang-format off
    QTest::newRow("a status line") << line << 12.3 << 3;
    QTest::newRow("the last of several") << QByteArray("Pos:   1.0s 25f ( 8%) Trem:   9min 0mb\r") + line << 12.3 << 3;
    QTest::newRow("position cut after its digits") << QByteArray("Pos:  12.3") << -1.0 << -1;
    QTest::newRow("remaining time cut") << QByteArray("Pos:  12.3s 308f (42%) Trem:   3") << 12.3 << -1;
    QTest::newRow("whole seconds") << QByteArray("Pos: 7s 1f (1%) Trem: 0min") << 7.0 << 0;
    QTest::newRow("no status line") << QByteArray("Flushing video frames.\n") << -1.0 << -1;
    QTest::newRow("no number") << QByteArray("Pos: s Trem: min") << -1.0 << -1;
    QTest::newRow("two points") << QByteArray("Pos: 1.2.3s") << -1.0 << -1;
    QTest::newRow("minutes past any int") << QByteArray("Pos: 1s Trem: 555555555555555555555min") << 1.0 << -1;
    // The second encoder, which makes the HD type in one run, gives its position as a clock.
    const QByteArray clock = "frame=  300 fps= 58 q=28.0 size=     768kB time=00:01:02.34 bitrate= 459.6kbits/s speed=1.9x    \r";
    QTest::newRow("second encoder's status line") << clock << 62.34 << -1;
    QTest::newRow("second encoder, the last of several") << QByteArray("frame=  1 time=00:00:00.04 bitrate=N/A\r") + clock << 62.34 << -1;
    QTest::newRow("second encoder, hours") << QByteArray("frame=90000 time=01:00:00.00 bitrate=") << 3600.0 << -1;
    QTest::newRow("second encoder, clock cut") << QByteArray("frame=  300 time=00:01:0") << -1.0 << -1;
    QTest::newRow("second encoder, no clock yet") << QByteArray("frame=    0 time=N/A bitrate=N/A\r") << -1.0 << -1;
    QTest::newRow("second encoder, before the start") << QByteArray("frame=    0 time=-00:00:00.02 bitrate=\r") << -1.0 << -1;

    // clang-format on
}

void TstBatchProgress::encoderPosition()
{
    QFETCH(QByteArray, text);
    QFETCH(double, seconds);
    QFETCH(int, minutesLeft);
    const EncoderPosition position = ParseEncoderPosition(text);
    QCOMPARE(position.seconds.value_or(-1), seconds);
    QCOMPARE(position.minutesLeft.value_or(-1), minutesLeft);
}

// A read may end anywhere: "Pos:  1" + "2.3s" is 12.3, never 1.
void TstBatchProgress::positionReadAcrossChunks()
{
    const QByteArray line = "Pos:  12.3s    308f (42%)  61.2fps Trem:   3min   1mb\r";
    for (qsizetype cut = 1; cut < line.size(); ++cut) {
        ProgressReader reader;
        reader.feed("Pos:   2.0s 50f (7%) Trem:   4min 0mb\r");
        reader.feed(line.left(cut));
        const EncoderPosition between = reader.position();
        QVERIFY2(between.seconds == 2.0 || between.seconds == 12.3, qPrintable(QString::number(cut)));
        reader.feed(line.mid(cut));
        QCOMPARE(reader.position().seconds.value_or(-1), 12.3);
        QCOMPARE(reader.position().minutesLeft.value_or(-1), 3);
    }
}

// The second encoder prints no percent: the share of the probed length its clock reached is the
// bar's, a clock cut by the read waiting for the rest of its line.
void TstBatchProgress::clockGivesTheShareOfTheLength()
{
    ProgressReader reader(10);
    QCOMPARE(reader.feed("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n  Duration: 00:00:10.00\n"),
             std::nullopt);
    QCOMPARE(reader.feed("frame=   60 fps=0.0 q=28.0 size=0kB time=00:00:02.50 bitrate=   0.2kbits/s\r"),
             std::optional(25));
    QCOMPARE(reader.feed("frame=  120 fps= 59 q=28.0 size=256kB time=00:00:0"), std::optional(25));
    QCOMPARE(reader.feed("5.00 bitrate= 419.4kbits/s speed=2x\r"), std::optional(50));
    QCOMPARE(reader.position().seconds.value_or(-1), 5.0);
}

// Two files of 60 s and 30 s (a length of 0: unknown); the first is encoded for `elapsedMs` and has
// reached `position`.
void TstBatchProgress::meter_data()
{
    QTest::addColumn<double>("firstSeconds");
    QTest::addColumn<double>("secondSeconds");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("percent"); // the encoder's own, of the first file
    QTest::addColumn<int>("batchPercent");
    QTest::addColumn<double>("speed");    // -1: not steady
    QTest::addColumn<int>("secondsLeft"); // -1: not steady
    // clang-format off
    QTest::newRow("steady: 3x, 30 s of the first and 30 s of the second left") << 60.0 << 30.0 << 10000 << 30.0 << 50 << 33 << 3.0 << 20;
    QTest::newRow("too early to tell") << 60.0 << 30.0 << 2000 << 6.0 << 10 << 6 << -1.0 << -1;
    QTest::newRow("nothing encoded yet") << 60.0 << 30.0 << 5000 << 0.0 << 0 << 0 << -1.0 << -1;
    // Four seconds in, the encoder has just started: its speed would be 0.0x and the time left hours.
    QTest::newRow("a slow start tells nothing yet") << 60.0 << 30.0 << 4000 << 0.14 << 0 << 0 << -1.0 << -1;
    QTest::newRow("a length unknown: the percent goes by files") << 60.0 << 0.0 << 10000 << 30.0 << 50 << 25 << 3.0 << 10;
    QTest::newRow("position past the probed length") << 60.0 << 30.0 << 10000 << 75.0 << 100 << 66 << 6.0 << 5;
    // clang-format on
}

void TstBatchProgress::meter()
{
    QFETCH(double, firstSeconds);
    QFETCH(double, secondSeconds);
    QFETCH(int, elapsedMs);
    QFETCH(double, position);
    QFETCH(int, percent);
    QFETCH(int, batchPercent);
    QFETCH(double, speed);
    QFETCH(int, secondsLeft);
    BatchProgressMeter meter;
    meter.startFile(1, 2, firstSeconds, secondSeconds > 0 ? secondSeconds : -1, 1000);
    meter.encoderRead(1, percent, {position, std::nullopt});
    const BatchProgress shown = meter.progress(1000 + elapsedMs);
    QCOMPARE(shown.fileNumber, 1);
    QCOMPARE(shown.fileCount, 2);
    QCOMPARE(shown.filePercent, percent);
    QCOMPARE(shown.batchPercent, batchPercent);
    QCOMPARE(shown.speed, speed);
    QCOMPARE(shown.secondsLeft, secondsLeft);

    // The second file starts at the speed the first left: no wait for it to settle again.
    meter.finishFile(1, 1000 + elapsedMs);
    meter.startFile(2, 2, secondSeconds, 0, 1000 + elapsedMs);
    const BatchProgress second = meter.progress(1000 + elapsedMs);
    QCOMPARE(second.fileNumber, 2);
    QCOMPARE(second.batchPercent, secondSeconds > 0 ? 66 : 50);
    if (speed > 0)
        QVERIFY(second.speed > 0 && second.secondsLeft >= 0);
}

void TstBatchProgress::pausedTimeDoesNotCount()
{
    BatchProgressMeter meter;
    meter.startFile(1, 1, 100, 0, 0);
    meter.encoderRead(1, 10, {10.0, std::nullopt});
    meter.pause(5000);
    meter.resume(65000); // a minute away
    const BatchProgress shown = meter.progress(65000);
    QCOMPARE(shown.speed, 2.0);
    QCOMPARE(shown.secondsLeft, 45);

    // A length the prober did not find: the encoder's own guess stands for the file.
    BatchProgressMeter unknown;
    unknown.startFile(1, 1, 0, 0, 0);
    unknown.encoderRead(1, 50, {10.0, 2});
    QCOMPARE(unknown.progress(5000).secondsLeft, 120);
    QCOMPARE(unknown.progress(5000).batchPercent, 50);
}

// Two files of 60 s and 30 s convert at once, a third of 30 s waits: the speed adds both up, and
// the file shown is the older one until it ends.
void TstBatchProgress::filesSideBySide()
{
    BatchProgressMeter meter;
    meter.startFile(1, 3, 60, 60, 0);
    meter.startFile(2, 3, 30, 30, 0);
    meter.encoderRead(1, 50, {30.0, std::nullopt});
    meter.encoderRead(2, 50, {15.0, std::nullopt});
    BatchProgress shown = meter.progress(10000);
    QCOMPARE(shown.fileNumber, 1);
    QCOMPARE(shown.filePercent, 50);
    QCOMPARE(shown.batchPercent, 37); // 45 s of 120
    QCOMPARE(shown.speed, 4.5);
    QCOMPARE(shown.secondsLeft, 17); // (30 + 15 + 30) / 4.5

    meter.finishFile(1, 10000);
    meter.startFile(3, 3, 30, 0, 10000);
    shown = meter.progress(10000);
    QCOMPARE(shown.fileNumber, 2);
    QCOMPARE(shown.batchPercent, 62); // 60 + 15 of 120
}

void TstBatchProgress::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("steady") << BatchProgressText({42, 2, 5, 30, 83, 3.14}) << "转换中... 42%  第 2/5 个文件  剩余 01:23  速度 3.1x";
    QTest::newRow("not steady") << BatchProgressText({3, 1, 1, 3, -1, -1}) << "转换中... 3%  第 1/1 个文件  剩余 --:--  速度 --";
    QTest::newRow("hours") << ClockText(3723) << "1:02:03";
    QTest::newRow("zero") << ClockText(0) << "00:00";
    QTest::newRow("all converted") << BatchSummaryText(false, 4, 0) << "转换完成：4 个成功";
    QTest::newRow("one failed") << BatchSummaryText(false, 4, 1) << "转换完成：4 个成功，1 个失败";
    QTest::newRow("stopped") << BatchSummaryText(true, 2, 1) << "已经停止：2 个成功，1 个失败";
    QTest::newRow("one with a warning") << BatchSummaryText(false, 3, 0, 1) << "转换完成：3 个成功，1 个有警告";
    QTest::newRow("with a warning and failed") << BatchSummaryText(false, 3, 2, 1) << "转换完成：3 个成功，1 个有警告，2 个失败";
    QTest::newRow("stopped, with a warning") << BatchSummaryText(true, 0, 0, 2) << "已经停止：0 个成功，2 个有警告";
    QTest::newRow("stopped, with a warning and failed") << BatchSummaryText(true, 1, 1, 1) << "已经停止：1 个成功，1 个有警告，1 个失败";
    // clang-format on
}

void TstBatchProgress::texts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TstBatchProgress::lineTail_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("lines");
    // clang-format off
    QTest::newRow("lines") << QByteArrayList{"one\ntwo\n"} << 40 << QStringList{"one", "two"};
    QTest::newRow("the last of the limit") << QByteArrayList{"1\n2\n3\n4\n"} << 2 << QStringList{"3", "4"};
    QTest::newRow("a rewritten status line counts once") << QByteArrayList{"Pos: 1s\rPos: 2s\rPos: 3s\r\nFlushing\n"} << 40 << QStringList{"Pos: 3s", "Flushing"};
    QTest::newRow("a line cut by reads") << QByteArrayList{"Pos: 1", "2.3s\r", "\nend"} << 40 << QStringList{"Pos: 12.3s", "end"};
    QTest::newRow("empty lines do not count") << QByteArrayList{"a\n\n  \r\n\nb\n"} << 40 << QStringList{"a", "b"};
    QTest::newRow("an unfinished status line") << QByteArrayList{"head\nPos: 9s\r"} << 40 << QStringList{"head", "Pos: 9s"};
    // clang-format on
}

void TstBatchProgress::lineTail()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(int, limit);
    QFETCH(QStringList, lines);
    LineTail tail(limit);
    for (const QByteArray &chunk : chunks)
        tail.feed(chunk);
    QCOMPARE(tail.lines(), lines);

    // However much a tool prints without a line break, a line stays within its bound.
    LineTail endless(limit);
    for (int i = 0; i < 1000; ++i)
        endless.feed(QByteArray(1000, 'x'));
    QCOMPARE(endless.lines().constLast().size(), LineTail::kMaxLineBytes);
}

ZEPORA_TEST_MAIN(TstBatchProgress)
#include "tst_batchprogress.moc"
