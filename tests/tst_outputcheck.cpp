#include "engine/outputcheck.h"
#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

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
    void encoderVideoSeconds();
    void aviHoldsNoSound_data();
    void aviHoldsNoSound();
    void toolFailure_data();
    void toolFailure();
    void judgeOutput_data();
    void judgeOutput();

private:
    QTemporaryDir m_dir;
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

void TstOutputCheck::encoderVideoSeconds()
{
    // An old Windows Media file under -demuxer lavf: the picture plays for a twentieth of the sound.
    const QByteArray summary =
        "Video stream: 1386.887 kbit/s  (173360 B/s)  size: 221902 bytes  1.280 secs  154 "
        "frames\n\nAudio stream:   31.850 kbit/s  (3981 B/s)  size: 108160 bytes  27.167 secs\n";
    QCOMPARE(EncoderVideoSeconds(summary), 1.28);
    QCOMPARE(EncoderVideoSeconds("Exiting... (End of file)\n"), -1.0);
}

namespace {

QByteArray riffChunk(const char *id, const QByteArray &data)
{
    QByteArray chunk(id, 4);
    const quint32 size = quint32(data.size());
    chunk.append(reinterpret_cast<const char *>(&size), 4); // little-endian, as the tests run
    return chunk + data + QByteArray(data.size() & 1, '\0');
}

QByteArray listChunk(const char *type, const QByteArray &chunks)
{
    return riffChunk("LIST", QByteArray(type, 4) + chunks);
}

// A stream's header list as the encoder's AVI writer makes it: type, then the length in samples
// at byte 32 of the header.
QByteArray streamList(const char *type, quint32 length)
{
    QByteArray header(56, '\0');
    header.replace(0, 4, QByteArray(type, 4));
    header.replace(32, 4, QByteArray(reinterpret_cast<const char *>(&length), 4));
    return listChunk("strl", riffChunk("strh", header) + riffChunk("strf", QByteArray(18, '\0')));
}

QByteArray avi(const QByteArray &streams)
{
    const QByteArray header = listChunk("hdrl", riffChunk("avih", QByteArray(56, '\0')) + streams);
    return riffChunk("RIFF", "AVI " + header + listChunk("movi", QByteArray(64, 'm')));
}

} // namespace

void TstOutputCheck::aviHoldsNoSound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("noSound");
    const QByteArray picture = streamList("vids", 150);
    // clang-format off
    QTest::newRow("picture and 6 s of sound") << avi(picture + streamList("auds", 266112)) << false;
    QTest::newRow("picture only: a source without sound") << avi(picture) << true;
    QTest::newRow("a sound stream of no samples") << avi(picture + streamList("auds", 0)) << true;
    QTest::newRow("sound before the picture") << avi(streamList("auds", 1764) + picture) << false;
    QTest::newRow("header cut before its streams") << avi(picture + streamList("auds", 1764)).left(150) << false;
    QTest::newRow("no AVI") << QByteArray("made by mencoder\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // clang-format on
}

void TstOutputCheck::aviHoldsNoSound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, noSound);
    const QString path = m_dir.filePath(QStringLiteral("%1.avi").arg(QTest::currentDataTag()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QCOMPARE(AviHoldsNoSound(path), noSound);
}

void TstOutputCheck::toolFailure_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastOutput");
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<QString>("detailsStart");
    const QByteArray encoderEnd = "Pos:   3.9s     98f (99%)\rFlushing video frames.\nWriting index...\n";
    // clang-format off
    QTest::newRow("not started") << false << false << false << -1 << QByteArray() << FailureKind::ToolNotStarted << "mencoder: could not be started";
    QTest::newRow("crashed") << true << true << false << -1 << encoderEnd << FailureKind::ToolCrashed << "mencoder: crashed\nFlushing video frames.\nWriting index...";
    QTest::newRow("hung") << true << false << true << -1 << QByteArray() << FailureKind::ToolHung << "mencoder: printed nothing for too long";
    QTest::newRow("index of an MP4 cut off") << true << false << false << 1
        << QByteArray("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55]moov atom not found\nCannot open demuxer.\n\nExiting... (End of file)\n")
        << FailureKind::DamagedSource << "mencoder: exit status 1\n";
    QTest::newRow("second encoder cannot read what was taken out of the source") << true << false << false << 1
        << QByteArray("/out/22-05-03.mp3: Invalid argument\n") << FailureKind::DamagedSource << "mencoder: exit status 1\n/out/22-05-03.mp3";
    QTest::newRow("an ending without a rule") << true << false << false << 2
        << QByteArray("x264 [error]: baseline profile doesn't support 4:4:4\n") << FailureKind::ToolFailed << "mencoder: exit status 2\nx264";
    QTest::newRow("no picture came through") << true << false << false << 0
        << QByteArray("Video stream:    0.000 kbit/s  (0 B/s)  size: 0 bytes  0.000 secs  0 frames\n")
        << FailureKind::NoPictureDecoded << "mencoder: wrote nothing to out.avi";
    QTest::newRow("wrote nothing, said nothing") << true << false << false << 0 << QByteArray() << FailureKind::NothingWritten << "mencoder: wrote nothing to out.avi";
    // clang-format on
}

void TstOutputCheck::toolFailure()
{
    QFETCH(bool, started);
    QFETCH(bool, crashed);
    QFETCH(bool, silent);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, lastOutput);
    QFETCH(FailureKind, failure);
    QFETCH(QString, detailsStart);
    ToolResult result;
    result.started = started;
    result.crashed = crashed;
    result.silent = silent;
    result.exitCode = exitCode;
    result.lastOutput = lastOutput;
    LineTail tail;
    tail.feed(lastOutput);
    result.lastLines = tail.lines();
    const ToolCommand command{"/tools/mencoder", {"-i", "/out/22-05-03.mp3", "/out/out.avi"}, {}};
    const FileFailure failed = ToolFailure(result, command, "/out/out.avi");
    QVERIFY2(failed.kind == failure, qPrintable(FailureKindName(failed.kind) + " / " + failed.details));
    QVERIFY2(failed.details.startsWith(detailsStart), qPrintable(failed.details));
}

// Real files, made as the tools would make good and broken outputs, read back by the muxer's check
// and judged against what their source asked for.
void TstOutputCheck::judgeOutput_data()
{
    QTest::addColumn<QStringList>("make"); // ffmpeg's arguments before the output's name
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("sourceSeconds");
    QTest::addColumn<bool>("wantsSound");
    QTest::addColumn<FailureKind>("failure");
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=15"};
    const QStringList sound = {"-f", "lavfi", "-i", "sine=sample_rate=44100"};
    const QStringList both = picture + sound;
    // clang-format off
    QTest::newRow("whole") << both + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "aac"} << "whole.mp4" << 4.0 << true << FailureKind::None;
    QTest::newRow("whole 3gp") << both + QStringList{"-t", "4", "-c:v", "h263", "-c:a", "libopencore_amrnb", "-ar", "8000", "-ac", "1"} << "whole.3gp" << 4.0 << true << FailureKind::None;
    QTest::newRow("sound only") << sound + QStringList{"-t", "4", "-c:a", "aac"} << "sound.mp4" << 4.0 << true << FailureKind::OutputWithoutPicture;
    QTest::newRow("sound lost") << picture + QStringList{"-t", "4", "-c:v", "mpeg4"} << "mute.mp4" << 4.0 << true << FailureKind::OutputWithoutSound;
    QTest::newRow("silent source, silent output") << picture + QStringList{"-t", "4", "-c:v", "mpeg4"} << "silent.avi" << 4.0 << false << FailureKind::None;
    QTest::newRow("picture stops, sound plays on") << QStringList{"-t", "1"} + both + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "aac"} << "stops.mp4" << 4.0 << true << FailureKind::PictureShorterThanSound;
    QTest::newRow("sound stops, picture plays on") << picture + QStringList{"-t", "1"} + sound + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "aac"} << "hush.mp4" << 4.0 << true << FailureKind::ShortOutput;
    QTest::newRow("cut short") << both + QStringList{"-t", "2", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "cut.avi" << 4.0 << true << FailureKind::ShortOutput;
    QTest::newRow("pictures are noise") << both + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "noise.avi" << 4.0 << true << FailureKind::OutputPictureUndecodable;
    QTest::newRow("a transport stream's clock") << both + QStringList{"-t", "4", "-c:v", "mpeg2video", "-c:a", "mp2", "-output_ts_offset", "600"} << "clock.ts" << 4.0 << true << FailureKind::None;
    QTest::newRow("picture begins a second in") << QStringList{"-itsoffset", "1"} + picture + sound + QStringList{"-t", "4", "-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"} << "late.flv" << 4.0 << true << FailureKind::None;
    QTest::newRow("a single picture") << both + QStringList{"-frames:v", "1", "-t", "0.07", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "one.avi" << 0.07 << true << FailureKind::None;
    // clang-format on
}

void TstOutputCheck::judgeOutput()
{
    QFETCH(QStringList, make);
    QFETCH(QString, name);
    QFETCH(double, sourceSeconds);
    QFETCH(bool, wantsSound);
    QFETCH(FailureKind, failure);
    const QString file = m_dir.filePath(name);
    QCOMPARE(TestSupport::runProgram("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + make +
                                                   QStringList{file}),
             0);
    if (name.startsWith("noise")) {
        // Noise over everything after the headers, the same noise every run.
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        QByteArray bytes = damaged.readAll();
        QRandomGenerator noise(1);
        for (qsizetype i = 12000; i < bytes.size() - 4000; ++i)
            bytes[i] = char(noise.bounded(256));
        damaged.seek(0);
        damaged.write(bytes);
    }
    QByteArray printed;
    QCOMPARE(TestSupport::runProgram(MP4CREATOR_PATH, {"-check", file}, &printed), 0);
    OutputFactsReader reader;
    // In two pieces, cut inside a line, as a pipe may hand them over.
    reader.feed(QByteArrayView(printed).first(printed.size() / 2));
    reader.feed(QByteArrayView(printed).sliced(printed.size() / 2));
    reader.finish();
    const FileFailure judged = JudgeOutput(reader.facts(), {sourceSeconds, wantsSound});
    QVERIFY2(judged.kind == failure,
             qPrintable(FailureKindName(judged.kind) + " / " + judged.details + "\n" + printed));
}

ZEPORA_TEST_MAIN(TstOutputCheck)
#include "tst_outputcheck.moc"
