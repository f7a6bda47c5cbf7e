#include "engine/outputcheck.h"
#include "testsupport.h"

// The rules that judge a finished file, on what the tools really print.
class TstOutputCheck : public QObject {
    Q_OBJECT
private slots:
    void shortOutputReason_data();
    void shortOutputReason();
    void toolSaysOutputIsCutShort_data();
    void toolSaysOutputIsCutShort();
    void encoderWroteNoVideo_data();
    void encoderWroteNoVideo();
};

void TstOutputCheck::shortOutputReason_data()
{
    QTest::addColumn<double>("source");
    QTest::addColumn<double>("output");
    QTest::addColumn<bool>("isShort");
    QTest::newRow("whole") << 180.0 << 180.04 << false;
    QTest::newRow("the last frames of a new rate") << 180.0 << 179.6 << false;
    QTest::newRow("cut short by a disappearing source") << 180.0 << 87.0 << true;
    QTest::newRow("just under 95 %") << 100.0 << 94.9 << true;
    QTest::newRow("a clip of a second loses a frame") << 1.13 << 1.07 << false;
    QTest::newRow("3 s of which 1 s came") << 3.0 << 1.0 << true;
    QTest::newRow("source length unknown") << -1.0 << 1.0 << false;
    QTest::newRow("a single picture") << 0.04 << 0.0 << false;
    QTest::newRow("a broken index's week") << 7 * 86400.0 << 60.0 << false;
}

void TstOutputCheck::shortOutputReason()
{
    QFETCH(double, source);
    QFETCH(double, output);
    QFETCH(bool, isShort);
    const QString reason = ShortOutputReason(source, output);
    QCOMPARE(!reason.isEmpty(), isShort);
    if (isShort)
        QVERIFY2(reason.contains(QString::number(source, 'f', 1)), qPrintable(reason));
}

void TstOutputCheck::toolSaysOutputIsCutShort_data()
{
    QTest::addColumn<QByteArray>("lastOutput");
    QTest::addColumn<qint64>("outputSize");
    QTest::addColumn<bool>("cutShort");
    // The encoder's summary on a volume of 300 kB: it ended with status 0.
    const QByteArray summary =
        "Pos:   9.0s    226f (90%) 99.00fps Trem:   0min   0mb  A-V:0.000 [370:356]\r\n"
        "Flushing video frames.\n"
        "Writing index...\n"
        "Writing header...\n"
        "ODML: Aspect information not (yet?) available or unspecified, not writing vprp header.\n"
        "\n"
        "Video stream:  370.839 kbit/s  (46354 B/s)  size: 420902 bytes  9.080 secs  250 frames\n"
        "\n"
        "Audio stream:  356.173 kbit/s  (44521 B/s)  size: 80248 bytes  1.802 secs\n";
    QTest::newRow("encoder, the file holds less than its streams") << summary << qint64(307200) << true;
    QTest::newRow("encoder, the file holds its streams") << summary << qint64(512000) << false;
    QTest::newRow("second encoder says so")
        << QByteArray("Could not write header for output file #0 (incorrect codec parameters ?): No space "
                      "left on device\n")
        << qint64(4096) << true;
    QTest::newRow("nothing said") << QByteArray("Exiting... (End of file)\n") << qint64(10) << false;
    QTest::newRow("status line glued to the summary")
        << QByteArray("Pos: 1.0s 25f (99%)\rVideo stream: 1.0 kbit/s (1 B/s) size: 5000 bytes 1.0 secs\n")
        << qint64(4000) << true;
}

void TstOutputCheck::toolSaysOutputIsCutShort()
{
    QFETCH(QByteArray, lastOutput);
    QFETCH(qint64, outputSize);
    QFETCH(bool, cutShort);
    QCOMPARE(ToolSaysOutputIsCutShort(lastOutput, outputSize), cutShort);
}

void TstOutputCheck::encoderWroteNoVideo_data()
{
    QTest::addColumn<QByteArray>("lastOutput");
    QTest::addColumn<bool>("noVideo");
    QTest::newRow("no picture came through")
        << QByteArray("Video stream:    0.000 kbit/s  (0 B/s)  size: 0 bytes  0.000 secs  0 frames\n"
                      "Audio stream:   64.000 kbit/s  (8000 B/s)  size: 80000 bytes  10.000 secs\n")
        << true;
    QTest::newRow("pictures came through")
        << QByteArray(
               "Video stream:  370.839 kbit/s  (46354 B/s)  size: 420902 bytes  9.080 secs  250 frames\n")
        << false;
    QTest::newRow("no summary at all") << QByteArray("Video stream is mandatory!\n") << false;
}

void TstOutputCheck::encoderWroteNoVideo()
{
    QFETCH(QByteArray, lastOutput);
    QFETCH(bool, noVideo);
    QCOMPARE(EncoderWroteNoVideo(lastOutput), noVideo);
}

ZEPORA_TEST_MAIN(TstOutputCheck)
#include "tst_outputcheck.moc"
