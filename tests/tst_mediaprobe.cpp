/*
 * Checks how the text printed by a media prober becomes a ProbeResult, and how whole files are
 * accepted or refused. One group of tests feeds fixed text to the formatting and parsing
 * functions, at times in two pieces to imitate reads from a pipe. Another runs the deployed tools
 * through ProbeSourceFile on clips made with ffmpeg or on shared real files, and the last uses a
 * fake prober or a folder without one. The tool folder has to be filled first, and the made files
 * share one temporary folder. A result with an empty duration stands for a refused file
 * throughout.
 */
#include "deploy/tooldeploy.h"
#include "platform/toolfolder.h"
#include "probe/mediaprobe.h"
#include "testsupport.h"

#include <QDir>

#include <csignal>
#include <tuple>

// Lets QtTest carry a ProbeResult in a data column and hand it back through QFETCH. The macro has
// to stay outside any namespace.
Q_DECLARE_METATYPE(ProbeResult)

namespace {

ProbeResult resultOf(const QString &duration, const QString &codec, const QString &frameSize,
                     const QString &frameRate, const QString &container = {})
{
    // The braces fill the first four fields in their declared order, so reordering the struct
    // would silently mix up the expected values, all of them strings. The container is set by name
    // instead, and stays empty in rows that do not give one.
    ProbeResult result{duration, codec, frameSize, frameRate};
    result.container = container;
    return result;
}

// Compares the four text fields only. Container, rotation and picture stream are left out, so a
// test that cares about them has to compare them itself, as parseProbeOutput does for the
// container.
bool sameResult(const ProbeResult &a, const ProbeResult &b)
{
    return a.duration == b.duration && a.codec == b.codec && a.frameSize == b.frameSize &&
           a.frameRate == b.frameRate;
}

QByteArray describe(const ProbeResult &r)
{
    // The arguments go in with a single arg() call, so a value that itself holds something like %1
    // is not replaced again.
    return QStringLiteral("[%1|%2|%3|%4|%5]")
        .arg(r.duration, r.codec, r.frameSize, r.frameRate, r.container)
        .toUtf8();
}

// What the prober prints for a short AVI, trimmed to the lines around its keys.
const QByteArray kProberOutput =
    "MPlayer 1.5 (Debian), built with gcc-12 (C) 2000-2022 MPlayer Team\n"
    "Playing /tmp/a b.avi.\n"
    "libavformat version 59.27.100 (external)\n"
    "ID_VIDEO_ID=0\nID_AUDIO_ID=1\n"
    "ID_FILENAME=/tmp/a b.avi\nID_DEMUXER=lavfpref\n"
    "ID_VIDEO_FORMAT=FMP4\nID_VIDEO_BITRATE=0\nID_VIDEO_WIDTH=960\nID_VIDEO_HEIGHT=400\n"
    "ID_VIDEO_FPS=23.976\nID_VIDEO_ASPECT=0.0000\nID_AUDIO_FORMAT=85\nID_AUDIO_BITRATE=0\n"
    "ID_START_TIME=0.00\nID_LENGTH=725.80\nID_SEEKABLE=1\nID_CHAPTERS=0\n"
    "VIDEO:  [FMP4]  960x400  24bpp  23.976 fps    0.0 kbps ( 0.0 kbyte/s)\r\n"
    "ID_EXIT=EOF\n";

} // namespace

// QtTest runs the private slots as tests in the order they are declared, with initTestCase ahead
// of them. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class TstMediaProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatDuration_data();
    void formatDuration();
    void durationText_data();
    void durationText();
    void parseProbeOutput_data();
    void parseProbeOutput();
    void lineCutByAReadIsParsedWhole();
    void orientationOutput_data();
    void orientationOutput();
    void realProberOnMadeFiles_data();
    void realProberOnMadeFiles();
    void probeTellsWhatTheToolsTake_data();
    void probeTellsWhatTheToolsTake();
    void realProberOnRealFiles_data();
    void realProberOnRealFiles();
    void hangingProberIsEndedAndTheFileRefused();
    void proberThatCannotStart();

private:
    // Shared by the tests that make files, so file names must differ between them: one table
    // writes turned 90, 180 and 270, another turned 45 and 89. The folder is deleted together with
    // the test object.
    QTemporaryDir m_dir;
};

// Fills the tool folder before any test runs the real prober; when this fails, QtTest runs none of
// the tests. It also pins the time limit at ten seconds, so a change to that constant has to be
// repeated here.
void TstMediaProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(DeployStoredTools(DefaultToolFolder()));
    QCOMPARE(kProbeTimeLimitMs, 10000);
}

void TstMediaProbe::formatDuration_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    QTest::newRow("minutes") << 725 << "00:12:05";
    QTest::newRow("hours") << 3725 << "01:02:05";
    QTest::newRow("a day") << 86399 << "23:59:59";
    // Hours are neither wrapped at a day nor held to two digits: 360000 / 3600 gives 100, and
    // 3600061 leaves 61 seconds after 1000 hours, hence 1000:01:01.
    QTest::newRow("100 hours") << 360000 << "100:00:00";
    QTest::newRow("1000 hours") << 3600000 + 61 << "1000:01:01";
}

void TstMediaProbe::formatDuration()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(FormatDuration(seconds), text);
}

// Hundredths appear only for lengths above zero and below one second. There 0.001 is raised to
// .01, so that a very short clip does not read as empty, while 1.99 loses its fraction and gives
// 00:00:01.
void TstMediaProbe::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0.0 << "00:00:00";
    QTest::newRow("a tenth of a second and less") << 0.09 << "00:00:00.09";
    QTest::newRow("a hundredth at least") << 0.001 << "00:00:00.01";
    QTest::newRow("a second and more: whole seconds") << 1.99 << "00:00:01";
    QTest::newRow("hours") << 3725.5 << "01:02:05";
}

void TstMediaProbe::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(DurationText(seconds), text);
}

void TstMediaProbe::parseProbeOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<ProbeResult>("expected");

    // 725.80 seconds lose the fraction, and 725 is 12 * 60 + 5. The surrounding lines without a
    // known key, such as the version banner, must leave no trace in the result.
    QTest::newRow("whole output") << kProberOutput
                                  << resultOf("00:12:05", "FMP4", "960x400", "23.976", "lavfpref");
    QTest::newRow("an AVI, read by the prober's own reader")
        << QByteArray("ID_DEMUXER=avi\nID_VIDEO_FORMAT=XVID\nID_LENGTH=60.04\n")
        << resultOf("00:01:00", "XVID", "", "", "avi");
    QTest::newRow("fraction dropped, never rounded")
        << QByteArray("ID_LENGTH=59.99\n") << resultOf("00:00:59", "", "", "");
    // A zero length still gives a text, and text is what counts as accepted. Only output without
    // any length line leaves the duration empty.
    QTest::newRow("zero length accepted")
        << QByteArray("ID_LENGTH=0.00\n") << resultOf("00:00:00", "", "", "");
    // Also covers lines that end in a carriage return and a line feed: a return left on a value
    // would show up in the size or the rate.
    QTest::newRow("hex format, MPEG-1")
        << QByteArray("ID_VIDEO_FORMAT=0x10000001\r\nID_VIDEO_WIDTH=640\r\nID_VIDEO_HEIGHT=356\r\n"
                      "ID_VIDEO_FPS=25.000\r\nID_LENGTH=0.00\r\n")
        << resultOf("00:00:00", "MPEG-1", "640x356", "25.000");
    QTest::newRow("hex format, a transport stream's MPEG-2")
        << QByteArray("ID_VIDEO_FORMAT=0x10000002\nID_LENGTH=3.00\n")
        << resultOf("00:00:03", "MPEG-2", "", "");
    QTest::newRow("hex format, a camera's H.264")
        << QByteArray("ID_VIDEO_FORMAT=0x10000005\nID_LENGTH=3.00\n")
        << resultOf("00:00:03", "H264", "", "");
    QTest::newRow("hex format nobody named stays as it is")
        << QByteArray("ID_VIDEO_FORMAT=0x10000009\nID_LENGTH=3.00\n")
        << resultOf("00:00:03", "0x10000009", "", "");
    QTest::newRow("audio only") << QByteArray("ID_AUDIO_FORMAT=samr\nID_LENGTH=4.36\nID_EXIT=EOF\n")
                                << resultOf("00:00:04", "", "", "");
    // Without a length the file counts as refused although the codec is known. A width without a
    // height gives no frame size at all, not half of one.
    QTest::newRow("no length") << QByteArray("ID_VIDEO_FORMAT=H264\nID_VIDEO_WIDTH=10\n")
                               << resultOf("", "H264", "", "");
    QTest::newRow("length without digits")
        << QByteArray("ID_LENGTH=nan\n") << resultOf("00:00:00", "", "", "");
    QTest::newRow("100 hours") << QByteArray("ID_LENGTH=360000.50\n") << resultOf("100:00:00", "", "", "");
    // The key may stand anywhere in the line here, and only the first equals sign splits it, so
    // the value keeps the second: a=b.
    QTest::newRow("key inside a line, value after the first =")
        << QByteArray("xx ID_VIDEO_FORMAT=a=b\n") << resultOf("", "a=b", "", "");
    QTest::newRow("runs of line breaks")
        << QByteArray("\r\n\r\nID_LENGTH=3.0\r\r\n\n") << resultOf("00:00:03", "", "", "");
    QTest::newRow("nothing") << QByteArray("Exiting... (End of file)\n") << resultOf("", "", "", "");
}

// Parses the text in one piece. The last check ties acceptance to the duration alone: a row is
// accepted exactly when its expected duration is not empty, whatever the codec or size.
void TstMediaProbe::parseProbeOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(ProbeResult, expected);
    ProbeResult result;
    QString probeSize;
    ParseProbeOutput(QString::fromLocal8Bit(output), result, probeSize);
    QVERIFY2(sameResult(result, expected), describe(result));
    QCOMPARE(result.container, expected.container);
    QCOMPARE(result.accepted(), !expected.duration.isEmpty());
}

// Output arrives from a process in pieces that can end anywhere, even inside a key or a character.
// The reader therefore has to hold back an unfinished line until the next feed, or until finish.
void TstMediaProbe::lineCutByAReadIsParsedWhole()
{
    const ProbeResult whole = resultOf("00:12:05", "FMP4", "960x400", "23.976");
    // Tries each position, both ends included, where one of the two feeds is empty. The expected
    // result names no container, because sameResult does not look at it.
    for (qsizetype cut = 0; cut <= kProberOutput.size(); ++cut) {
        ProbeOutputReader reader;
        reader.feed(kProberOutput.left(cut));
        reader.feed(kProberOutput.mid(cut));
        reader.finish();
        QVERIFY2(sameResult(reader.result(), whole), qPrintable(QString::number(cut)));
    }
    // Output that does not end in a line break still has its last line read.
    ProbeOutputReader reader;
    // Cut inside the number, with no line break at the end: taken too early, the length would read
    // as 1 second. Only finish tells the reader that ID_LENGTH=10.5 is complete.
    reader.feed("ID_LENGTH=1");
    reader.feed("0.5");
    reader.finish();
    QCOMPARE(reader.result().duration, QStringLiteral("00:00:10"));

    // A line whose byte-order mark is cut by a read reads as it does in one piece.
    const QByteArray bomLine = "\n\xEF\xBB\xBFID_VIDEO_FORMAT\n";
    ProbeOutputReader oneRead;
    oneRead.feed(bomLine);
    ProbeOutputReader twoReads;
    // Three bytes are the line break and the first two of the three-byte mark, so the cut falls
    // inside the mark. Only the two readers are compared with each other; no particular codec is
    // expected.
    twoReads.feed(bomLine.left(3));
    twoReads.feed(bomLine.mid(3));
    QCOMPARE(twoReads.result().codec, oneRead.result().codec);

    // A character cut short at the very end of the output still counts, as it does in one piece.
    const QByteArray cutShort = "ID_VIDEO_WIDTH=320\nID_VIDEO_HEIGHT=24\xC5";
    // The first line is 19 bytes long with its break, so the cuts fall before everything, between
    // the two lines and after everything. The lone last byte begins a UTF-8 character that never
    // ends, and has to come out as one replacement character after 24 once finish is called.
    for (const qsizetype cut : {qsizetype(0), qsizetype(19), cutShort.size()}) {
        ProbeOutputReader reader;
        reader.feed(cutShort.left(cut));
        reader.feed(cutShort.mid(cut));
        reader.finish();
        QCOMPARE(reader.result().frameSize, QStringLiteral("320x24\uFFFD"));
    }
}

// Each row starts from a 1920x1080 result. Only 90 and 270 swap the sides; 180 is recorded without
// a swap, and a turn that is no multiple of 90 is recorded as 0. Unlike in ParseProbeOutput, a key
// in the middle of a line does not count here.
void TstMediaProbe::orientationOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("frameSize");
    QTest::addColumn<int>("rotation");

    QTest::newRow("a quarter turn shows the sides swapped")
        << QByteArray("ID_VIDEO_ROTATION=90\n") << "1080x1920" << 90;
    QTest::newRow("three quarters as well") << QByteArray("ID_VIDEO_ROTATION=270\n") << "1080x1920" << 270;
    QTest::newRow("upside down keeps the sides")
        << QByteArray("ID_VIDEO_ROTATION=180\n") << "1920x1080" << 180;
    QTest::newRow("not turned") << QByteArray("ID_VIDEO_ROTATION=0\n") << "1920x1080" << 0;
    QTest::newRow("a turn that is no quarter") << QByteArray("ID_VIDEO_ROTATION=45\n") << "1920x1080" << 0;
    // The muxer names the file in its complaint; a name cannot pass for its answer.
    QTest::newRow("complaint naming a file that looks like an answer")
        << QByteArray("mp4creator: cannot open /v/ID_VIDEO_ROTATION=90: Invalid data\n") << "1920x1080"
        << 0;
    QTest::newRow("nothing") << QByteArray() << "1920x1080" << 0;
}

void TstMediaProbe::orientationOutput()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, frameSize);
    QFETCH(int, rotation);
    ProbeResult result{"00:00:04", "H264", "1920x1080", "30.000"};
    ApplyOrientationOutput(output, result);
    QCOMPARE(result.frameSize, frameSize);
    QCOMPARE(result.rotation, rotation);
}

// Makes the files while the table is built, so a failed QVERIFY ends the table at that point.
// Accepted rows must stay under ten seconds, because the test checks the duration only as far as
// 00:00:0.
void TstMediaProbe::realProberOnMadeFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("frameSize");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<int>("rotation");

    const QString clip = m_dir.filePath("video and audio.avi");
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "320x240", "25", 3));
    // clang-format off
    QTest::newRow("video and audio") << clip << true << "FMP4" << "320x240" << "25.000" << 0;

    const QString chinese = m_dir.filePath("我的 视频 (2).mp4");
    QVERIFY(TestSupport::makeClip(chinese, {"-c:v", "libx264", "-c:a", "aac"}, "176x144", "15", 2));
    QTest::newRow("Chinese name with blanks") << chinese << true << "H264" << "176x144" << "15.000" << 0;

    const QString audio = m_dir.filePath("audio only.mp3");
    QVERIFY(TestSupport::runProgram("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                               "sine=duration=3", "-c:a", "libmp3lame", audio}) == 0);
    QTest::newRow("audio only") << audio << true << "" << "" << "" << 0;

    const QString empty = m_dir.filePath("empty.avi");
    // Opening for writing is enough to create the file; nothing is written to it.
    QFile(empty).open(QIODevice::WriteOnly);
    QTest::newRow("zero bytes") << empty << false << "" << "" << "" << 0;

    const QString garbage = m_dir.filePath("garbage.mkv");
    QFile garbageFile(garbage);
    QVERIFY(garbageFile.open(QIODevice::WriteOnly));
    // Fixed noise, the same on each run: the first bytes are 0, 138 and 25, since 7919 leaves 138
    // when divided by 251 and twice that leaves 25.
    for (int i = 0; i < 4096; ++i)
        garbageFile.write(QByteArray(1, char((i * 7919) % 251)));
    // Has to come before the copy below, which reads the file from disk and would miss bytes still
    // waiting in the buffer.
    garbageFile.close();
    QTest::newRow("garbage") << garbage << false << "" << "" << "" << 0;

    // The prober echoes the name among its own lines: a name that breaks lines cannot forge them.
    const QString forging = m_dir.filePath("x\nID_LENGTH=3600\nID_VIDEO_FORMAT=H264\ny.avi");
    QVERIFY(QFile::copy(garbage, forging));
    QTest::newRow("garbage whose name forges a length") << forging << false << "" << "" << "" << 0;
    // The counterpart to the forged garbage: this file is accepted, so the test shows that its
    // real 320x240 wins over the 9999 in its name.
    const QString forgedClip = m_dir.filePath("clip\nID_VIDEO_WIDTH=9999\nID_LENGTH=3600\n.avi");
    QVERIFY(QFile::copy(clip, forgedClip));
    QTest::newRow("real clip whose name forges its details") << forgedClip << true << "FMP4" << "320x240" << "25.000" << 0;

    // A phone stores footage shot upright lying on its side, with a display matrix that turns it.
    for (const int tag : {90, 180, 270}) {
        const QString turned = m_dir.filePath(QStringLiteral("turned %1.mp4").arg(tag));
        // Copies the streams without encoding again, so only the turn differs from the 176x144
        // source. A tag of 90 is expected back as 360 - 90 = 270 with sides 144x176; 180 stays 180
        // and keeps the sides.
        QVERIFY(TestSupport::runProgram("ffmpeg", {"-v", "error", "-y", "-i", chinese, "-c", "copy", "-metadata:s:v:0",
                                                   QStringLiteral("rotate=%1").arg(tag), turned}) == 0);
        // The tag is the turn counter-clockwise; the result is the turn clockwise.
        QTest::newRow(qPrintable(QStringLiteral("turned %1").arg(tag)))
            << turned << true << "H264" << (tag == 180 ? "176x144" : "144x176") << "15.000" << (360 - tag);
    }

    QTest::newRow("missing") << m_dir.filePath("not there.avi") << false << "" << "" << "" << 0;

    // An MP4 whose index comes last, cut short before it: the prober took it for DV of no length.
    const QString whole = m_dir.filePath("index last.mp4");
    QVERIFY(TestSupport::makeClip(whole, {"-c:v", "libx264", "-c:a", "aac"}, "640x480", "30", 20));
    QFile wholeFile(whole);
    QVERIFY(wholeFile.open(QIODevice::ReadOnly));
    const QString cut = m_dir.filePath("cut before its index.mp4");
    QFile cutFile(cut);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    // Takes at most half of the file, so the index at its end cannot be among the copied bytes.
    cutFile.write(wholeFile.read(qMin<qint64>(200000, wholeFile.size() / 2)));
    cutFile.close();
    QTest::newRow("cut short before its index") << cut << false << "" << "" << "" << 0;
    // clang-format on
}

// A refused row is checked for its verdict only; what the result holds after a refusal is left
// open.
void TstMediaProbe::realProberOnMadeFiles()
{
    QFETCH(QString, file);
    QFETCH(bool, accepted);
    QFETCH(QString, codec);
    QFETCH(QString, frameSize);
    QFETCH(QString, frameRate);
    QFETCH(int, rotation);

    ProbeResult result;
    const ProbeVerdict verdict = ProbeSourceFile(g_szToolDir, file, result);
    QCOMPARE(verdict, accepted ? ProbeVerdict::Accepted : ProbeVerdict::Refused);
    if (accepted) {
        QVERIFY(result.duration.startsWith("00:00:0"));
        QCOMPARE(result.codec, codec);
        QCOMPARE(result.frameSize, frameSize);
        QCOMPARE(result.frameRate, frameRate);
        QCOMPARE(result.rotation, rotation);
    }
}

// The prober describes a picture stream of its own choosing, gives a short clip and a transport
// stream no length, and takes a varying rate or a file's clock for the rate; the row shows what the
// tools make of the file.
void TstMediaProbe::probeTellsWhatTheToolsTake_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("frameSize");
    QTest::addColumn<QString>("frameRate");
    QTest::addColumn<int>("videoStream");
    QTest::addColumn<bool>("needsAverageRate");

    const auto ffmpeg = [](const QStringList &arguments) {
        return TestSupport::runProgram("ffmpeg",
                                       QStringList{"-v", "error", "-nostdin", "-y"} + arguments) == 0;
    };
    const QString source = m_dir.filePath("five seconds.mkv");
    QVERIFY(TestSupport::makeClip(source, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "320x240", "25", 5));
    // Two picture streams without a picture before the one that holds them, as an old Windows Media
    // file may have.
    const QString emptyFirst = "[0:v]split=3[a][b][c];[a]select=0,scale=160:120[e1];[b]select=0[e2]";
    for (const auto &[extension, codecs, format] :
         {std::tuple{"wmv", QStringList{"-c:v", "wmv2", "-c:a", "wmav2"}, "WMV2"},
          std::tuple{"mkv", QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "MPEG4"}}) {
        const QString file = m_dir.filePath(QStringLiteral("empty first.%1").arg(extension));
        QVERIFY(ffmpeg(QStringList{"-i", source, "-filter_complex", emptyFirst, "-map", "[e1]", "-map",
                                   "[e2]", "-map", "[c]", "-map", "0:a"} +
                           codecs
                       << file));
        QTest::addRow("two empty picture streams first, %s", extension)
            << file << "00:00:05" << format << "320x240"
            << "25.000" << 2 << false;
    }
    const QString short09 = m_dir.filePath("a tenth of a second.mp4");
    QVERIFY(TestSupport::makeClip(short09, {"-c:v", "libx264", "-c:a", "aac"}, "320x240", "25", 0.09));
    // 0.09 s at 25 pictures a second needs three pictures of 0.04 s each, which makes 0.12. Being
    // under a second, the length keeps its hundredths.
    QTest::newRow("0.09 s") << short09 << "00:00:00.12"
                            << "H264"
                            << "320x240"
                            << "25.000" << 0 << false;
    const QString shortWmv = m_dir.filePath("a tenth of a second.wmv");
    QVERIFY(TestSupport::makeClip(shortWmv, {"-c:v", "wmv2", "-c:a", "wmav2"}, "320x240", "25", 0.09));
    QTest::newRow("0.09 s of Windows Media, whose clock is no rate") << shortWmv << "00:00:00.21"
                                                                     << "WMV2"
                                                                     << "320x240"
                                                                     << "25.000" << 0 << false;
    for (const char *extension : {"ts", "m2ts"}) {
        const QString stream = m_dir.filePath(QStringLiteral("ten seconds.%1").arg(extension));
        // The format is named outright, so both extensions hold the same kind of transport stream
        // and the rows differ in the file name alone.
        QVERIFY(TestSupport::makeClip(stream, {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"},
                                      "320x240", "25", 10));
        QTest::addRow("a transport stream, %s", extension) << stream << "00:00:10"
                                                           << "MPEG-2"
                                                           << "320x240"
                                                           << "25.000" << 0 << false;
    }
    // Five seconds at 15 pictures a second, then five at 30: 22.5 on average.
    const QString varying = m_dir.filePath("slow opening.mkv");
    // 75 and 150 pictures make 225, with 224 gaps between them. From the first to the last is
    // about 9.967 s, and 224 / 9.967 gives the 22.474 below, not 22.5. The vfr mode keeps the two
    // different spacings, and this is the only row that expects needsAverageRate.
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=15:duration=5", "-f", "lavfi", "-i",
                    "testsrc=size=320x240:rate=30:duration=5", "-filter_complex",
                    "[0:v][1:v]concat=n=2:v=1:a=0", "-fps_mode", "vfr", "-c:v", "libx264", varying}));
    QTest::newRow("a slow opening") << varying << "00:00:09"
                                    << "H264"
                                    << "320x240"
                                    << "22.474" << 0 << true;
    // A turn the tools make inside the frame, which keeps its sides.
    const QString upright = m_dir.filePath("upright.mp4");
    QVERIFY(TestSupport::makeClip(upright, {"-c:v", "libx264", "-c:a", "aac"}, "320x240", "25", 2));
    // 89 is one degree short of a quarter turn and must not be rounded to one: the sides stay
    // 320x240 and the rotation stays 0.
    for (const int degrees : {45, 89}) {
        const QString turned = m_dir.filePath(QStringLiteral("turned %1.mp4").arg(degrees));
        QVERIFY(ffmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0",
                        QStringLiteral("rotate=%1").arg(degrees), turned}));
        QTest::addRow("turned %d degrees", degrees) << turned << "00:00:02"
                                                    << "H264"
                                                    << "320x240"
                                                    << "25.000" << 0 << false;
    }
}

// Every row must be accepted and compares the whole duration text, unlike the made files above.
// The rotation is 0 for all of them, the turned clips included.
void TstMediaProbe::probeTellsWhatTheToolsTake()
{
    QFETCH(QString, file);
    QFETCH(QString, duration);
    QFETCH(QString, codec);
    QFETCH(QString, frameSize);
    QFETCH(QString, frameRate);
    QFETCH(int, videoStream);
    QFETCH(bool, needsAverageRate);
    ProbeResult result;
    QCOMPARE(ProbeSourceFile(g_szToolDir, file, result), ProbeVerdict::Accepted);
    QCOMPARE(result.duration, duration);
    QCOMPARE(result.codec, codec);
    QCOMPARE(result.frameSize, frameSize);
    QCOMPARE(result.frameRate, frameRate);
    QCOMPARE(result.videoStream, videoStream);
    QCOMPARE(result.needsAverageRate, needsAverageRate);
    QCOMPARE(result.rotation, 0);
}

// Expected values belong to particular shared files, so replacing one of those files means
// changing its row. The corrupt file's empty duration makes the test expect a refusal.
void TstMediaProbe::realProberOnRealFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<ProbeResult>("expected"); // empty duration: refused

    // The rates are the pictures' over the time they span: the prober takes the FLV's and the ASF's
    // clock for theirs (60 and 1000), the files hold 30 pictures in 1.1 s and 153 in 27 s.
    QTest::newRow("avi") << "mpeg4-mp3.avi" << resultOf("00:00:04", "FMP4", "960x400", "23.976");
    QTest::newRow("mp4") << "h264-aac.mp4" << resultOf("00:00:01", "H264", "1080x720", "29.970");
    QTest::newRow("flv") << "h264-aac.flv" << resultOf("00:00:01", "H264", "1080x720", "29.990");
    QTest::newRow("vob") << "mpeg2-mpa.vob" << resultOf("00:00:00.13", "MPEG-2", "640x426", "25.000");
    QTest::newRow("3gp") << "h263-amr.3gp" << resultOf("00:00:05", "s263", "352x288", "30.000");
    QTest::newRow("asf") << "msmpeg4-wma.asf" << resultOf("00:00:27", "MP43", "160x120", "5.588");
    QTest::newRow("rm") << "rv10-ac3.rm" << resultOf("00:00:05", "RV10", "352x288", "30.000");
    QTest::newRow("mpg") << "mpeg1-mp2.mpg" << resultOf("00:00:00.04", "MPEG-1", "640x356", "25.000");
    QTest::newRow("webm") << "vp8-vorbis.webm" << resultOf("00:00:00.07", "VP80", "640x356", "23.810");
    QTest::newRow("amr, audio only") << "audio-only.amr" << resultOf("00:00:04", "", "", "");
    QTest::newRow("corrupt mkv") << "corrupt.mkv" << resultOf("", "", "", "");
}

void TstMediaProbe::realProberOnRealFiles()
{
    QFETCH(QString, file);
    QFETCH(ProbeResult, expected);
    // An empty path means that the file is not available; the row is then skipped and does not
    // fail.
    const QString path = TestSupport::sharedMedia(file);
    if (path.isEmpty())
        QSKIP("the shared real media files are not here");
    ProbeResult result;
    const ProbeVerdict verdict = ProbeSourceFile(g_szToolDir, path, result);
    QCOMPARE(verdict, expected.accepted() ? ProbeVerdict::Accepted : ProbeVerdict::Refused);
    if (expected.accepted())
        QVERIFY2(sameResult(result, expected), describe(result));
}

// Covers both ways of running the prober with a limit of 300 ms: the ProbeRun object, which
// reports through a signal, and the blocking function. The fake has already printed a length, so
// the refusal shows that a length alone does not get a file accepted when the prober never ends.
void TstMediaProbe::hangingProberIsEndedAndTheFileRefused()
{
    // A prober that prints a length, then spins forever, as the real one does on some files.
    const QString toolDir = m_dir.filePath("hanging/");
    QVERIFY(QDir().mkpath(toolDir));
    QFile fake(toolDir + "mplayer");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // The script stores its own process number before it starts to spin, so the test can look for
    // that process afterwards. The loop uses shell built-ins only and starts no further process.
    fake.write("#!/bin/sh\necho ID_LENGTH=12.00\necho $$ > \"$(dirname \"$0\")/pid\"\n"
               "while :; do :; done\n");
    // Linux refuses to run a file that is still open for writing, so the script is closed before
    // the probe starts it. It also needs the execute permission set next.
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ProbeRun probe(toolDir, "/some/file.avi", nullptr, 300);
    // Connected before the start, so the signal cannot be missed.
    QSignalSpy finished(&probe, &ProbeRun::finished);
    probe.start();
    QVERIFY(!probe.isFinished()); // the caller goes on while the prober runs
    // Waiting runs the event loop, which the probe needs to notice its time limit. Ten seconds is
    // only the most the test waits; the probe should end soon after 300 ms.
    QVERIFY(finished.wait(10000));
    QCOMPARE(probe.verdict(), ProbeVerdict::Refused);
    QCOMPARE(probe.refusal(), ProbeRefusal::TookTooLong);

    QFile pidFile(toolDir + "pid");
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    // Text that is no number would give 0, and signalling process 0 addresses the test's own
    // process group, which exists. The next check would then say nothing about the prober.
    QVERIFY(pid > 0);
    // Signal 0 is not delivered and only asks whether the process exists. One that has ended but
    // was not waited for still answers, so a failure here shows that it was reaped too.
    QVERIFY(::kill(pid, 0) != 0); // gone, and reaped

    // The blocking form for the command line keeps the same limit.
    ProbeResult result;
    QCOMPARE(ProbeSourceFile(toolDir, "/some/file.avi", result, 300), ProbeVerdict::Refused);
}

// The folder is never made, so there is no program to start. That has to come back as a verdict of
// its own, because Refused speaks about the file and this does not.
void TstMediaProbe::proberThatCannotStart()
{
    ProbeResult result;
    QCOMPARE(ProbeSourceFile(m_dir.filePath("no-tools/"), "/some/file.avi", result),
             ProbeVerdict::ToolNotStarted);
}

ZEPORA_TEST_MAIN(TstMediaProbe)
#include "tst_mediaprobe.moc"
