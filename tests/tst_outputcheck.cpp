/*
 * Tests the rules that decide whether a converted file is good, first on canned text and numbers,
 * then on real media. Each table pairs a _data function with the test of the same name, which
 * fetches the columns by the names they were added under. The last test has ffmpeg make a file in
 * m_dir, has the mp4creator tool print facts about it, feeds that text to a reader in pieces and
 * judges the facts against an expectation. A row that names a source has it made and measured
 * first, so that the output is held to what the source holds and not to the length in the row.
 */
#include "engine/outputcheck.h"
#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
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
    void toolFailure_data();
    void toolFailure();
    void judgeOutput_data();
    void judgeOutput();

private:
    // Returns true when the source was written to path. The kind is free text that has to match a
    // row's first column letter for letter.
    bool makeSource(const QString &kind, const QString &path);
    // Shared by all rows of judgeOutput, and ffmpeg runs with -y, so a file name used by two rows
    // would be overwritten without a word.
    QTemporaryDir m_dir;
};

// A loss is reported when the output has less than 95 % of the source's length and the missing
// part is also larger than the slack. The rows fail one condition at a time, so that neither can
// be dropped unnoticed.
void TstOutputCheck::shortOutputReason_data()
{
    QTest::addColumn<double>("source");
    QTest::addColumn<double>("output");
    QTest::addColumn<double>("slack"); // the shortfall never taken for a loss
    QTest::addColumn<bool>("isShort");
    // The slack for a length taken from a header. The rows pin it down: 0.47 s missing has to pass
    // and 2 s missing has to fail.
    const double header = kShortfallSlackSeconds;
    QTest::newRow("whole") << 180.0 << 180.04 << header << false;
    QTest::newRow("the last frames of a new rate") << 180.0 << 179.6 << header << false;
    QTest::newRow("cut short by a disappearing source") << 180.0 << 87.0 << header << true;
    // 5.1 s are missing, well over the slack, so the share of 94.9 % decides here.
    QTest::newRow("just under 95 %") << 100.0 << 94.9 << header << true;
    // 1.07 of 1.13 s is 94.7 %, under the limit, but only 0.06 s are missing. Without the slack a
    // single lost frame would fail a short clip.
    QTest::newRow("a clip of a second loses a frame") << 1.13 << 1.07 << header << false;
    QTest::newRow("3 s of which 1 s came") << 3.0 << 1.0 << header << true;
    // A negative source length means unknown. With nothing to compare to, no reason may be given.
    QTest::newRow("source length unknown") << -1.0 << 1.0 << header << false;
    // The whole length is gone by share, yet 0.04 s is within the slack.
    QTest::newRow("a single picture") << 0.04 << 0.0 << header << false;
    // A length of 604800 s is taken for a broken index and not believed, so 60 s of output is no
    // loss. The 39 hours in judgeOutput_data are still believed, so the bound lies above those.
    QTest::newRow("a broken index's week") << 7 * 86400.0 << 60.0 << header << false;
    // A measured second: a quarter of it is more than a new rate drops.
    QTest::newRow("a measured second at twice its speed") << 1.0 << 0.53 << 0.25 << true;
    // The 0.47 s missing here is more than the 0.25 s of the row before and less than the header's
    // slack: the same numbers give the opposite answer.
    QTest::newRow("the same by the header's slack") << 1.0 << 0.53 << header << false;
    // 93 % is under the limit, and the 0.07 s missing within 0.25 s keeps it from counting as a
    // loss.
    QTest::newRow("a measured second loses a frame") << 1.0 << 0.93 << 0.25 << false;
}

void TstOutputCheck::shortOutputReason()
{
    QFETCH(double, source);
    QFETCH(double, output);
    QFETCH(double, slack);
    QFETCH(bool, isShort);
    const QString reason = ShortOutputReason(source, output, slack);
    // An empty reason is the answer for an output that is long enough, so the text doubles as the
    // verdict.
    QCOMPARE(!reason.isEmpty(), isShort);
    // The reason has to name the source's length with one decimal, as in 180.0, so that the user
    // can see what the output was compared with.
    if (isShort)
        QVERIFY2(reason.contains(QString::number(source, 'f', 1)), qPrintable(reason));
}

void TstOutputCheck::toolSaysOutputIsCutShort_data()
{
    QTest::addColumn<QByteArray>("lastOutput");
    // The file's size on disk in bytes. QTest wants a value of exactly the column's type, hence
    // the qint64 around each number in the rows.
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
    // The summary counts 420902 + 80248 = 501150 bytes of streams. A file of 307200 bytes cannot
    // hold them, so it is cut short although the encoder ended normally.
    QTest::newRow("encoder, the file holds less than its streams") << summary << qint64(307200) << true;
    // 512000 bytes hold the 501150 of the streams and leave 10850 for headers and index.
    QTest::newRow("encoder, the file holds its streams") << summary << qint64(512000) << false;
    // There are no stream sizes here to compare with the 4096 bytes, so the error text alone has
    // to decide.
    QTest::newRow("second encoder says so")
        << QByteArray("Could not write header for output file #0 (incorrect codec parameters ?): No space "
                      "left on device\n")
        << qint64(4096) << true;
    // Ten bytes are hardly a video, but the tool neither complained nor named a size, and this
    // function judges only by what the tool said.
    QTest::newRow("nothing said") << QByteArray("Exiting... (End of file)\n") << qint64(10) << false;
    // The status line ends in a carriage return and no line feed. A search for the summary at the
    // start of lines split at line feeds alone would miss it, and with it that 5000 bytes do not
    // fit in 4000.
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
    // The sound has 80000 bytes, so a total over both streams would hide the loss. The video line
    // has to be read by itself.
    QTest::newRow("no picture came through")
        << QByteArray("Video stream:    0.000 kbit/s  (0 B/s)  size: 0 bytes  0.000 secs  0 frames\n"
                      "Audio stream:   64.000 kbit/s  (8000 B/s)  size: 80000 bytes  10.000 secs\n")
        << true;
    QTest::newRow("pictures came through")
        << QByteArray(
               "Video stream:  370.839 kbit/s  (46354 B/s)  size: 420902 bytes  9.080 secs  250 frames\n")
        << false;
    // This line starts like the summary but has no figures. Without a summary the answer is false:
    // no video can be claimed only from the encoder's own count.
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
    // The video line's 1.280 s is wanted, not the 27.167 s of the sound that follows it.
    QCOMPARE(EncoderVideoSeconds(summary), 1.28);
    // Without a summary the result is -1, which cannot be mixed up with a video of 0 seconds.
    QCOMPARE(EncoderVideoSeconds("Exiting... (End of file)\n"), -1.0);
}

// The rows go from endings that need no text (not started, crashed, hung) to those told apart by
// exit status and by what the tool printed last.
void TstOutputCheck::toolFailure_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("lastOutput");
    QTest::addColumn<FailureKind>("failure");
    // Compared as a beginning, so a row may stop as soon as it has shown the part that matters.
    QTest::addColumn<QString>("detailsStart");
    const QByteArray encoderEnd = "Pos:   3.9s     98f (99%)\rFlushing video frames.\nWriting index...\n";
    // clang-format off
    QTest::newRow("not started") << false << false << false << -1 << QByteArray() << FailureKind::ToolNotStarted << "mencoder: could not be started";
    // The Pos line is missing from the expected details: it ended in a carriage return, so the
    // next line took its place as it would on a terminal.
    QTest::newRow("crashed") << true << true << false << -1 << encoderEnd << FailureKind::ToolCrashed << "mencoder: crashed\nFlushing video frames.\nWriting index...";
    QTest::newRow("hung") << true << false << true << -1 << QByteArray() << FailureKind::ToolHung << "mencoder: printed nothing for too long";
    // Exit status 1 alone would be a plain tool failure. The missing moov atom shows that the
    // source is at fault, which is a different message for the user.
    QTest::newRow("index of an MP4 cut off") << true << false << false << 1
        << QByteArray("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55]moov atom not found\nCannot open demuxer.\n\nExiting... (End of file)\n")
        << FailureKind::DamagedSource << "mencoder: exit status 1\n";
    // The complaint is about a file the command reads, one taken out of the source, so the source
    // is blamed and not the tool.
    QTest::newRow("second encoder cannot read what was taken out of the source") << true << false << false << 1
        << QByteArray("/out/22-05-03.mp3: Invalid argument\n") << FailureKind::DamagedSource << "mencoder: exit status 1\n/out/22-05-03.mp3";
    // The fallback: no rule knows this text, so the kind stays general and the details carry the
    // tool's own line.
    QTest::newRow("an ending without a rule") << true << false << false << 2
        << QByteArray("x264 [error]: baseline profile doesn't support 4:4:4\n") << FailureKind::ToolFailed << "mencoder: exit status 2\nx264";
    // The status is 0 and the details read as in the next row. Only the summary's 0 frames tell a
    // source without decodable pictures from a tool that simply wrote nothing.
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
    // lastLines is made from the same bytes as lastOutput by a LineTail, so that the two agree and
    // the details show the lines as that class keeps them.
    LineTail tail;
    tail.feed(lastOutput);
    result.lastLines = tail.lines();
    // The details start with mencoder, the program's name without its folder, and the .mp3 after
    // -i is the file one row's message complains about.
    const ToolCommand command{"/tools/mencoder", {"-i", "/out/22-05-03.mp3", "/out/out.avi"}, {}};
    const FileFailure failed = ToolFailure(result, command, "/out/out.avi");
    QVERIFY2(failed.kind == failure, qPrintable(FailureKindName(failed.kind) + " / " + failed.details));
    QVERIFY2(failed.details.startsWith(detailsStart), qPrintable(failed.details));
}

// The sources the judged outputs are made from, where the case measures its source.
bool TstOutputCheck::makeSource(const QString &kind, const QString &path)
{
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=10"};
    // Runs ffmpeg with -nostdin, so that it does not take input from the test's terminal, and with
    // -y, so that it does not stop to ask about an existing file. True means exit status 0.
    const auto ffmpeg = [](const QStringList &arguments) {
        return TestSupport::runProgram("ffmpeg",
                                       QStringList{"-nostdin", "-v", "error", "-y"} + arguments) == 0;
    };
    if (kind == "1 s clip")
        return ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1", "-f",
                                  "lavfi", "-i", "sine=sample_rate=44100:duration=1", "-c:v", "mpeg4",
                                  "-c:a", "aac", path});
    // Sound and picture are both 4 s long, so any gap between their ends in an output was put
    // there by the row's own arguments.
    if (kind == "MPEG-TS, MP2 at 44.1 kHz")
        return ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=4", "-f",
                                  "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=4", "-c:v",
                                  "mpeg2video", "-c:a", "mp2", "-ac", "1", path});
    // ffmpeg goes on until the longer input ends unless told otherwise, so the file has 8 s of
    // picture after its sound.
    if (kind == "10 s picture, 2 s sound")
        return ffmpeg(picture + QStringList{"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=2",
                                            "-c:v", "mpeg4", "-c:a", "aac", path});
    // The kinds left are those that hold less than their header claims, such as the cut download.
    return TestSupport::makeOverclaimingSource(kind, path, "176x144");
}

// Real files, made as the tools would make good and broken outputs, read back by the muxer's check
// and judged against what their source asked for: its length as the prober found it in its header,
// or, where the case measures its source with the muxer, what the source really holds.
void TstOutputCheck::judgeOutput_data()
{
    QTest::addColumn<QString>("source"); // the source measured (makeSource); empty: not measured
    // SOURCE has to stand as an argument of its own to be replaced by the path of the source made
    // for the row.
    QTest::addColumn<QStringList>(
        "make"); // ffmpeg's arguments before the output's name; SOURCE: the source
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("sourceSeconds"); // as the prober found it
    QTest::addColumn<bool>("wantsSound");
    QTest::addColumn<FailureKind>("failure");
    QTest::addColumn<bool>("warned"); // converted, with a warning: the source is cut short
    // Neither this picture nor the sound below has an end of its own. Rows made from them need a
    // -t or a frame count, or ffmpeg would never finish.
    const QStringList picture = {"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=15"};
    const QStringList sound = {"-f", "lavfi", "-i", "sine=sample_rate=44100"};
    const QStringList both = picture + sound;
    const QStringList fromSource = {"-i", "SOURCE", "-c:v", "mpeg4", "-c:a", "aac"};
    // Empty, so the row makes no source and its output is held to sourceSeconds.
    const QString none;
    // clang-format off
    QTest::newRow("whole") << none << both + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "aac"} << "whole.mp4" << 4.0 << true << FailureKind::None << false;
    // The AMR encoder takes mono sound at 8000 Hz only, hence the -ar and -ac.
    QTest::newRow("whole 3gp") << none << both + QStringList{"-t", "4", "-c:v", "h263", "-c:a", "libopencore_amrnb", "-ar", "8000", "-ac", "1"} << "whole.3gp" << 4.0 << true << FailureKind::None << false;
    QTest::newRow("sound only") << none << sound + QStringList{"-t", "4", "-c:a", "aac"} << "sound.mp4" << 4.0 << true << FailureKind::OutputWithoutPicture << false;
    // The next row makes the same streams with wantsSound false and passes: a missing sound is a
    // fault only where one was asked for.
    QTest::newRow("sound lost") << none << picture + QStringList{"-t", "4", "-c:v", "mpeg4"} << "mute.mp4" << 4.0 << true << FailureKind::OutputWithoutSound << false;
    QTest::newRow("silent source, silent output") << none << picture + QStringList{"-t", "4", "-c:v", "mpeg4"} << "silent.avi" << 4.0 << false << FailureKind::None << false;
    // The first -t stands before the picture's input and ends it after 1 s, the second limits the
    // whole output to 4 s. The sound has its full length, so the mismatch is named and not a short
    // file.
    QTest::newRow("picture stops, sound plays on") << none << QStringList{"-t", "1"} + both + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "aac"} << "stops.mp4" << 4.0 << true << FailureKind::PictureShorterThanSound << false;
    // Without a measure of the source, its sound is held to the header's length like its picture.
    QTest::newRow("sound stops, picture plays on, source not measured") << none << picture + QStringList{"-t", "1"} + sound + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "aac"} << "hush.mp4" << 4.0 << true << FailureKind::ShortOutput << false;
    QTest::newRow("cut short") << none << both + QStringList{"-t", "2", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "cut.avi" << 4.0 << true << FailureKind::ShortOutput << false;
    // Made as a whole file. judgeOutput spoils it afterwards, because its name starts with noise.
    QTest::newRow("pictures are noise") << none << both + QStringList{"-t", "4", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "noise.avi" << 4.0 << true << FailureKind::OutputPictureUndecodable << false;
    // The timestamps run from about 600 to 604 s. A length read from the last timestamp alone
    // would be 604 s.
    QTest::newRow("a transport stream's clock") << none << both + QStringList{"-t", "4", "-c:v", "mpeg2video", "-c:a", "mp2", "-output_ts_offset", "600"} << "clock.ts" << 4.0 << true << FailureKind::None << false;
    // The picture runs from 1 to 4 s. Its late start must not be counted as a loss against the 4 s
    // expected.
    QTest::newRow("picture begins a second in") << none << QStringList{"-itsoffset", "1"} + picture + sound + QStringList{"-t", "4", "-c:v", "flv1", "-c:a", "libmp3lame", "-ar", "44100"} << "late.flv" << 4.0 << true << FailureKind::None << false;
    // B-frames a second apart: the second packet read is shown four seconds in, decoded first.
    QTest::newRow("a picture a second, with B-frames") << none << QStringList{"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=1"} + sound + QStringList{"-t", "9", "-c:v", "libx264", "-bf", "3", "-c:a", "aac"} << "slides.mp4" << 9.0 << true << FailureKind::None << false;
    QTest::newRow("a single picture") << none << both + QStringList{"-frames:v", "1", "-t", "0.07", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "one.avi" << 0.07 << true << FailureKind::None << false;
    // The source measured: the output is held to what it really holds, not to its header.
    QTest::newRow("fragmented source whose header claims 39 hours") << "fragmented, 39 hours claimed" << fromSource << "frag.mp4" << 39 * 3600.0 << true << FailureKind::None << false;
    // The same 10 s of output as in the row before, but with no measure the header's 140400 s
    // stand, and the file is found short.
    QTest::newRow("the same source, not measured") << none << both + QStringList{"-t", "10", "-c:v", "mpeg4", "-c:a", "aac"} << "frag-header.mp4" << 39 * 3600.0 << true << FailureKind::ShortOutput << false;
    // Failure and warning are separate answers: the output is complete for what the source holds,
    // and the user still hears that the source was cut.
    QTest::newRow("a cut download, converted as far as it goes") << "cut download" << fromSource << "cut-download.mp4" << 10.0 << true << FailureKind::None << true;
    // The -t before the input keeps 2 s of the roughly 5 s the source holds, so it is short by the
    // measure too.
    QTest::newRow("a cut download, its output shorter still") << "cut download" << QStringList{"-t", "2"} + fromSource << "cut-further.mp4" << 10.0 << true << FailureKind::ShortOutput << true;
    // The measure gives sound and picture a length each. Held to the header's 10 s, the 2 s of
    // sound would look lost.
    QTest::newRow("sound stops, picture plays on, in the source too") << "10 s picture, 2 s sound" << fromSource << "hush-source.mp4" << 10.0 << true << FailureKind::None << false;
    QTest::newRow("sound stops, picture plays on, in the source too, avi") << "10 s picture, 2 s sound" << QStringList{"-i", "SOURCE", "-c:v", "mpeg4", "-c:a", "libmp3lame"} << "hush-source.avi" << 10.0 << true << FailureKind::None << false;
    // Its pictures' times at twice the rate they should be: half a second of picture under a second
    // of sound. Within the header's slack, not within a measured second's.
    QTest::newRow("a second's picture at twice its speed") << "1 s clip" << QStringList{"-i", "SOURCE", "-vf", "setpts=0.5*PTS", "-c:v", "mpeg4", "-c:a", "aac"} << "fast.mp4" << 1.0 << true << FailureKind::PictureShorterThanSound << false;
    QTest::newRow("the same, its source not measured") << none << QStringList{"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=1", "-f", "lavfi", "-i", "sine=sample_rate=44100:duration=1", "-vf", "setpts=0.5*PTS", "-c:v", "mpeg4", "-c:a", "aac"} << "fast-header.mp4" << 1.0 << true << FailureKind::None << false;
    // A sound that may be short may still not be missing.
    QTest::newRow("the sound lost of a source whose sound stops early") << "10 s picture, 2 s sound" << QStringList{"-i", "SOURCE", "-an", "-c:v", "mpeg4"} << "hush-mute.mp4" << 10.0 << true << FailureKind::OutputWithoutSound << false;
    // A picture and 26 ms of sound: too short a sound to hold a length to, but there all the same.
    QTest::newRow("an AVI cut after its header, its blip of sound kept") << "cut after its header" << fromSource << "blip.mp4" << 10.0 << true << FailureKind::None << true;
    QTest::newRow("an AVI cut after its header, its blip of sound lost") << "cut after its header" << QStringList{"-i", "SOURCE", "-an", "-c:v", "mpeg4"} << "blip-mute.mp4" << 10.0 << true << FailureKind::OutputWithoutSound << true;
    // The sound and the picture end together, as the source's do. A sound read at a wrong rate (MP2
    // at 44.1 kHz taken for 32 kHz) plays on past its picture, or stops before it.
    const QStringList fromTs = {"-i", "SOURCE", "-c:v", "mpeg4", "-c:a", "libmp3lame"};
    const auto soundMadeBy = [&fromTs](const QString &filter) { return fromTs + QStringList{"-af", filter}; };
    QTest::newRow("sound and picture end together") << "MPEG-TS, MP2 at 44.1 kHz" << fromTs << "together.avi" << 4.0 << true << FailureKind::None << false;
    // Played at 32000 Hz, 4 s of sound at 44100 Hz last 4 x 44100 / 32000, about 5.5 s, which is
    // 1.5 s past the picture.
    QTest::newRow("sound read slow plays on past its picture") << "MPEG-TS, MP2 at 44.1 kHz" << soundMadeBy("asetrate=32000,aresample=44100") << "slow.avi" << 4.0 << true << FailureKind::PictureShorterThanSound << false;
    // The sound ends at about 4.1 s. A tenth of a second is what frame sizes can leave and has to
    // pass.
    QTest::newRow("sound a frame past its picture") << "MPEG-TS, MP2 at 44.1 kHz" << soundMadeBy("apad=pad_dur=0.1") << "frame-past.avi" << 4.0 << true << FailureKind::None << false;
    // 4 / 1.1 is about 3.64 s of sound, or 91 % of the source's, while the picture is whole.
    QTest::newRow("sound read fast stops before its picture") << "MPEG-TS, MP2 at 44.1 kHz" << soundMadeBy("atempo=1.1") << "fast-sound.avi" << 4.0 << true << FailureKind::ShortOutput << false;
    // clang-format on
}

void TstOutputCheck::judgeOutput()
{
    QFETCH(QString, source);
    QFETCH(QStringList, make);
    QFETCH(QString, name);
    QFETCH(double, sourceSeconds);
    QFETCH(bool, wantsSound);
    QFETCH(FailureKind, failure);
    QFETCH(bool, warned);
    // Starts with the header's length alone. The measure is added below only for a row that names
    // a source.
    OutputExpectation expected{sourceSeconds, wantsSound};
    if (!source.isEmpty()) {
        const QString sourceFile = m_dir.filePath("source-" + name);
        QVERIFY(makeSource(source, sourceFile));
        // The anchors make the pattern match a whole argument, so a longer one that merely
        // contains the word stays as it is.
        make.replaceInStrings(QRegularExpression("^SOURCE$"), sourceFile);
        QByteArray measured;
        QCOMPARE(TestSupport::runProgram(MP4CREATOR_PATH, {"-measure", sourceFile}, &measured), 0);
        SourceMeasureReader reader;
        // Split at a third, wherever in a line that falls, so the reader has to keep an unfinished
        // line until the next piece. finish() comes before measure() is read.
        reader.feed(QByteArrayView(measured).first(measured.size() / 3));
        reader.feed(QByteArrayView(measured).sliced(measured.size() / 3));
        reader.finish();
        expected.measured = reader.measure();
        // Stops here if the reader found no measure. Otherwise the row would quietly be judged by
        // the header and test something else.
        QVERIFY2(expected.measured.measured(), measured.constData());
    }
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
        // The first 12000 and the last 4000 bytes stay, which keeps the AVI's headers and the
        // index at its end. The file still opens with its lengths right, and only decoding shows
        // the damage.
        for (qsizetype i = 12000; i < bytes.size() - 4000; ++i)
            bytes[i] = char(noise.bounded(256));
        // readAll left the position at the end, so without this the noise would be appended after
        // the good data.
        damaged.seek(0);
        damaged.write(bytes);
    }
    QByteArray printed;
    // Status 0 is expected for the broken outputs as well: the tool reports facts, and the verdict
    // is left to JudgeOutput.
    QCOMPARE(TestSupport::runProgram(MP4CREATOR_PATH, {"-check", file}, &printed), 0);
    OutputFactsReader reader;
    // In two pieces, cut inside a line, as a pipe may hand them over.
    reader.feed(QByteArrayView(printed).first(printed.size() / 2));
    reader.feed(QByteArrayView(printed).sliced(printed.size() / 2));
    reader.finish();
    const FileFailure judged = JudgeOutput(reader.facts(), expected);
    QVERIFY2(judged.kind == failure,
             qPrintable(FailureKindName(judged.kind) + " / " + judged.details + "\n" + printed));
    // Takes the expectation and not the output's facts, so a cut source warns whether or not its
    // conversion passed.
    const FileWarning warning = SourceWarning(expected);
    QCOMPARE(warning.warned(), warned);
    if (warned) {
        // What it holds of the 10 s claimed: about half, or a picture of an AVI cut after its header.
        QCOMPARE(warning.claimedSeconds, sourceSeconds);
        // This source holds a single picture where the cut download holds about 5 s, so the two
        // need different bounds.
        const bool cutAfterHeader = source == "cut after its header";
        QVERIFY2(cutAfterHeader ? warning.heldSeconds > 0 && warning.heldSeconds < 0.1
                                : warning.heldSeconds > 4 && warning.heldSeconds < 6,
                 qPrintable(QString::number(warning.heldSeconds)));
    }
}

ZEPORA_TEST_MAIN(TstOutputCheck)
#include "tst_outputcheck.moc"
