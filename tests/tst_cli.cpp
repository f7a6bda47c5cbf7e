/*
 * Runs the command-line program as a process of its own and checks what its caller sees: the exit
 * status, the tab-separated lines on standard output, the progress and reasons on standard error,
 * and the files it leaves. Apart from three tests that start a process themselves, the calls go
 * through runCli. The expected exit status is 0 when the files went through, even with a warning,
 * 1 when a file was refused or failed, 2 when the call itself is refused, and 130 after an
 * interrupt. The program reads the same stored settings as the tests, so a test that stores one
 * must remove it again.
 */
#include "language/outcometext.h"
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <csignal>

namespace {

using CliRun = TestSupport::ProgramRun;

// Gives the exit status and the two outputs separately. They must not be merged: tests compare
// standard output exactly or count its lines, while progress, reasons and the --verbose report
// arrive on standard error.
CliRun runCli(const QStringList &arguments)
{
    return TestSupport::runSeparated(ZEPORA_CLI_PATH, arguments, {}, 120000);
}

// The closing slash is relied on: callers append a tool's name directly, and processesRunningFrom
// compares path beginnings, where without it a neighbour such as "ZPX-old" would match too.
QString toolDir() { return qEnvironmentVariable("XDG_DATA_HOME") + "/ZPX/"; }

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot ending in _data
// is not a test: it fills the table for the slot of the same name, which then runs once per row. A
// helper declared here as a slot without arguments would be run as a test, so helpers belong
// outside the class.
class TstCli : public QObject {
    Q_OBJECT
private slots:
    void typesListsTheCatalogue();
    void commandPrintsTheEncoderLine_data();
    void commandPrintsTheEncoderLine();
    void probePrintsALinePerFile();
    void convertRealFiles_data();
    void convertRealFiles();
    void convertWithoutAnOutputFolderIsRefused();
    void convertNamesAfterTheSourceWhenAsked();
    void convertKeepsEveryFileWithinTheSizeLimit();
    void estimateTellsEachFileAndTheTotal();
    void convertFitsThePictureAsAsked_data();
    void convertFitsThePictureAsAsked();
    void verboseFailureTellsEveryToolRun();
    void warningLeavesTheExitStatusClean();
    void fileNamedTwiceConvertsOnce();
    void interruptStopsTheBatchAndLeavesNoTool();
    void malformedCallsAreRefused_data();
    void malformedCallsAreRefused();
    void sizeLimitRefusalSaysWhy_data();
    void sizeLimitRefusalSaysWhy();
    void convertToAnUnselectableTypeNamesTheOthers();
    void refusedToolFolderIsSaidWithItsReason();
    void needsNoWidgetsOrGui();
};

void TstCli::typesListsTheCatalogue()
{
    const CliRun run = runCli({"types"});
    QCOMPARE(run.exitCode, 0);
    const QString text = QString::fromUtf8(run.out);
    // A type is matched as a whole first column, with a line break or the start of the text before
    // it and a tab after it. A plain search for "mp4" or "hd" could be met by some other word of
    // the list.
    for (const char *name :
         {"mpg", "avi", "rm", "3gp", "mp4", "flv", "psp", "ps3", "ipod-nano", "iphone", "hd"})
        QVERIFY2(text.contains(QStringLiteral("\n%1\t").arg(name)) ||
                     text.startsWith(QStringLiteral("%1\t").arg(name)),
                 name);
    QVERIFY(text.contains("Sony PS3视频 (*.MP4)"));
    QVERIFY(text.contains("\tsizes\t1280x720,480x272,720x480\tdefault 720x480\n"));
    // Listed, yet marked: `command` still prints a line for rm, while `convert` refuses it and
    // leaves it out of the types it offers.
    QVERIFY(text.contains("RM视频 (*.RM) (not selectable)"));
    // The words of a list are printed as they are given on the command line.
    QVERIFY(text.contains("\tsizes\t1280x720,1920x1080,640x360,854x480,source\tdefault 1280x720\n"));
    // These words are what --quality takes. The word "source" in the sizes and rates is likewise
    // accepted as typed, but not by each type: avi refuses it for both.
    QVERIFY(text.contains("\tbitrates\tbest,high,standard,small\tdefault standard\n"));
    QVERIFY(text.contains("\tfps\tsource,30,25,24\tdefault source\n"));
    // The tools were deployed at the start, as the window does.
    for (const char *tool : {"mencoder", "mplayer", "ffmpeg", "mp4creator"})
        QVERIFY2(QFileInfo(toolDir() + tool).isExecutable(), tool);
}

// Fills the table of command lines. The bars filter fits the picture inside the frame, keeps both
// sides even and pads the rest. For 16:9 in 320x240, 16/9 is above 320/240, so the width is 320
// and the height 2*round(320/(16/9)/2) = 180; for a square picture the height is 240 and the width
// 2*round(240*1/2) = 240. The size goes in by two chained arg calls: the first replaces each %1,
// the second each %2.
void TstCli::commandPrintsTheEncoderLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("lines"); // what follows the tool folder

    // The picture feed's line, the sound's, then the encoder's, which reads their pipes beside the
    // output.
    const QString bars = QStringLiteral(
        "scale=w='if(gt(dar,%1/%2),%1,max(2,2*round(%2*dar/2)))':h='if(gt(dar,%1/%2),max(2,2*round(%1/dar/2)),%2)',"
        "setsar=1,pad=%1:%2:-1:-1");
    // The markers are the source, the picture filter, the rate and the pipe. The four go in with
    // one arg call, which does not search the inserted text again, so a path holding a percent
    // sign could not be taken for a marker. The pipes' names come from the output's, less its
    // extension: /out/x.avi gives /out/x.y4m and /out/x-sound.wav.
    const QString feed =
        QStringLiteral("ffmpeg -nostdin -y -i \"%1\" -map 0:v:0 -an -sn -dn -vf \"%2,fps=%3\" "
                       "-pix_fmt yuv420p -f yuv4mpegpipe \"%4\"");
    // The sound's, into a second pipe, less the MP3 encoder's delay at the line's rate.
    const QString sound =
        QStringLiteral("ffmpeg -nostdin -y -i \"%1\" -map 0:a:0 -vn -sn -dn -af "
                       "\"aformat=channel_layouts=mono|stereo,aresample=async=1:first_pts=0,aresample=%2,"
                       "atrim=start_sample=1105,asetpts=N/SR/TB\" -c:a pcm_s16le -f wav \"%3\"");
    // clang-format off
    QTest::newRow("avi as asked")
        << QStringList{"command", "avi",   "--size", "320x240",     "--bitrate",
                       "256",     "--fps", "25",     "/in/a b.avi", "/out/x.avi"}
        << QStringList{feed.arg("/in/a b.avi", bars.arg(320).arg(240), "25", "/out/x.y4m"),
            sound.arg("/in/a b.avi", "44100", "/out/x-sound.wav"),
            "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -oac mp3lame "
            "-lameopts abr:br=128 -srate 44100 -ofps 25 -ovc xvid -xvidencopts "
            "bitrate=256:max_bframes=0 \"/out/x.y4m\" -audiofile \"/out/x-sound.wav\" -audio-demuxer lavf -o \"/out/x.avi\""};
    // No size, rate or bitrate is given, so the row also holds avi's defaults: 320x240, 25 and
    // 768. Stretching changes the picture feed alone; the sound's line and the encoder's scale are
    // built as they are with bars.
    QTest::newRow("avi stretched")
        << QStringList{"command", "avi", "--fit", "stretch", "/in/a.mp4", "/out/x.avi"}
        << QStringList{feed.arg("/in/a.mp4", "scale=320:240,setsar=1", "25", "/out/x.y4m"),
            sound.arg("/in/a.mp4", "44100", "/out/x-sound.wav"),
            "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=320:240,harddup -oac mp3lame "
            "-lameopts abr:br=128 -srate 44100 -ofps 25 -ovc xvid -xvidencopts "
            "bitrate=768:max_bframes=0 \"/out/x.y4m\" -audiofile \"/out/x-sound.wav\" -audio-demuxer lavf -o \"/out/x.avi\""};
    // The picture's rate and the sound's each stand in two lines, 29.970 in the feed and -ofps,
    // 24000 in the sound's filter and -srate. Feed and encoder must agree on them, so a changed
    // default has to change in both places. The source's name also shows that a path outside ASCII
    // comes through unaltered.
    QTest::newRow("psp defaults")
        << QStringList{"command", "psp", "/in/源.vob", "/out/M4V00000.mp4"}
        << QStringList{feed.arg("/in/源.vob", bars.arg(480).arg(272), "29.970", "/out/M4V00000.y4m"),
            sound.arg("/in/源.vob", "24000", "/out/M4V00000-sound.wav"),
            "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=480:272,harddup -srate 24000 "
            "-ofps 29.970 -of lavf -lavfopts format=psp -oac mp3lame -lameopts abr:br=64 -ovc lavc "
            "-lavcopts aglobal=1:vglobal=1:vcodec=mpeg4:vbitrate=512 -info name=\"1\" "
            "\"/out/M4V00000.y4m\" -audiofile \"/out/M4V00000-sound.wav\" -audio-demuxer lavf -o \"/out/M4V00000.mp4\""};
    // The output's extension is taken as typed: an iphone conversion named /b.avi stays /b.avi,
    // and the pipes still get their names from it.
    QTest::newRow("options after the paths, = form")
        << QStringList{"command", "iphone", "/a.mp4", "/b.avi", "--bitrate=1200", "--size=640x480", "--fit=bars"}
        << QStringList{feed.arg("/a.mp4", bars.arg(640).arg(480), "25", "/b.y4m"),
            sound.arg("/a.mp4", "44100", "/b-sound.wav"),
            "mencoder -noconfig all -demuxer y4m -mc 0 -af volnorm -vf scale=640:480,harddup -srate 44100 "
            "-oac mp3lame -lameopts abr:br=128 -ovc x264 -ffourcc H264 -x264encopts "
            "bitrate=1200:level_idc=13:nocabac:profile=baseline -ofps 25 \"/b.y4m\" -audiofile \"/b-sound.wav\" "
            "-audio-demuxer lavf -o \"/b.avi\""};
    // A single line, with neither feed nor sound. The space after the program's name belongs to
    // it, since the output is compared character by character.
    QTest::newRow("rm") << QStringList{"command", "rm", "/a", "/b.rm"} << QStringList{"mencoder "};
    // The HD type is one run of the second encoder, reading the source itself.
    const QString hd = QStringLiteral(
        "ffmpeg -nostdin -y -i \"%1\" -map 0:v:0 -map 0:a:0? -vf \"scale=w='max(2,2*trunc(ih*dar*%2/2+0.001))'"
        ":h='max(2,2*trunc(ih*%2/2+0.001))',setsar=1\" -fps_mode cfr %3 -c:v libx264 -preset veryfast -profile:v high "
        "-pix_fmt yuv420p %4 -c:a aac -b:a 160k -ac 2 -ar 48000 -movflags +faststart -f mp4 \"%5\"");
    // The factor shrinks the picture into the limits and, through min(1,...), does not enlarge it.
    // For 1920x1080 it is min(1280/1920, 720/1080) = 2/3, which gives 1280x720. Because the limits
    // are set against the longer and the shorter side, an upright 1080x1920 gets the same factor
    // and becomes 720x1280. The 0.001 keeps a product that lands a hair under 640 from being cut
    // down to 639, and the width to 1278.
    QTest::newRow("hd defaults")
        << QStringList{"command", "hd", "/in/a b.mov", "/out/x.mp4"}
        << QStringList{hd.arg("/in/a b.mov", "min(1,min(1280/max(ih*dar,ih),720/min(ih*dar,ih)))", "-fpsmax 60", "-crf 23", "/out/x.mp4")};
    // A rate that is asked for becomes a fixed -r 30, where the default only caps the source's own
    // with -fpsmax 60. The step "high" lowers -crf from the default's 23 to 20, which means more
    // bits and a better picture.
    QTest::newRow("hd at 1920x1080, 30, high")
        << QStringList{"command", "hd", "--size", "1920x1080", "--fps", "30", "--quality", "high", "/a.mp4", "/b.mp4"}
        << QStringList{hd.arg("/a.mp4", "min(1,min(1920/max(ih*dar,ih),1080/min(ih*dar,ih)))", "-r 30", "-crf 20", "/b.mp4")};
    // At the source's size the factor is the plain 1, but the sides are still made even: a width
    // of 641 becomes 2*trunc(641/2+0.001) = 640. A bitrate takes the place of -crf; the two do not
    // appear together.
    QTest::newRow("hd at its source's size and rate, by kbit/s")
        << QStringList{"command", "hd", "--size", "source", "--fps", "source", "--bitrate", "6000", "/a.mp4", "/b.mp4"}
        << QStringList{hd.arg("/a.mp4", "1", "-fpsmax 60", "-b:v 6000k", "/b.mp4")};
    // clang-format on
}

// Compares the whole output, so an extra line, a missing one or a changed space fails the row. No
// source named in the table has to exist: the command prints the lines and succeeds without it.
void TstCli::commandPrintsTheEncoderLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, lines);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 0);
    QString expected;
    for (const QString &line : std::as_const(lines))
        expected += toolDir() + line + "\n";
    QCOMPARE(QString::fromUtf8(run.out), expected);
}

// Checks that the columns stay in place when a value is missing, and that a refused file does not
// end the run.
void TstCli::probePrintsALinePerFile()
{
    const QString avi = TestSupport::sharedMedia("mpeg4-mp3.avi");
    const QString amr = TestSupport::sharedMedia("audio-only.amr");
    const QString mkv = TestSupport::sharedMedia("corrupt.mkv");
    // sharedMedia gives an empty name for a file that is not there; such a machine skips the test
    // instead of failing it.
    if (avi.isEmpty())
        QSKIP("the shared real media files are not here");

    const CliRun accepted = runCli({"probe", avi, amr});
    QCOMPARE(accepted.exitCode, 0);
    // A file without a picture keeps its tabs: codec, size and rate are empty, but the line still
    // has five columns, so a script can go by position.
    QCOMPARE(QString::fromUtf8(accepted.out),
             avi + "\t00:00:04\tFMP4\t960x400\t23.976\n" + amr + "\t00:00:04\t\t\t\n");

    const CliRun refused = runCli({"probe", mkv, avi});
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(QString::fromUtf8(refused.out).section('\n', 0, 0),
             mkv + "\t【提示】该视频文件无效，无法添加");
    // Two lines for two files: the valid one after the refused one is still probed, although the
    // exit status is already bound to be 1.
    QCOMPARE(QString::fromUtf8(refused.out).count('\n'), 2);
}

// The second name was refused as already listed and printed FAILED, and the run exited 1 although
// the file converted.
void TstCli::fileNamedTwiceConvertsOnce()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.avi");
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "176x144", "15", 1));
    const QString root = dir.filePath("root");
    QVERIFY(QDir().mkpath(root));
    const CliRun run = runCli({"convert", "avi", "--out-root", root, clip, clip});
    // QVERIFY2 prints the program's own output when the run fails, where a bare comparison would
    // show just two numbers.
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(clip + '\t') && !lines[0].contains("FAILED"), qPrintable(lines[0]));
    // The folder is counted as well as the lines, since a second conversion that printed nothing
    // would still leave a numbered file here.
    QCOMPARE(QDir(OutputDirFor(root, QDate::currentDate())).entryList(QDir::Files).size(), 1);
}

void TstCli::convertRealFiles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<QString>("jobs"); // files converted at once
    // clang-format off
    QTest::newRow("phone mp4") << "mp4" << ".mp4" << "mpeg4" << "aac" << "1";
    // With two jobs the files may finish in another order than given, which is why
    // convertRealFiles finds each line's source by its first column and not by its position.
    QTest::newRow("phone 3gp, two at once") << "3gp" << ".3gp" << "h263" << "amr_nb" << "2";
    // clang-format on
}

// Converts all sources in one run together with a file that cannot be converted, then checks each
// line by itself: the folder, the extension, both codecs, and that sound and picture still end as
// far apart as they did in the source.
void TstCli::convertRealFiles()
{
    QFETCH(QString, type);
    QFETCH(QString, extension);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(QString, jobs);
    const QStringList videos = {"mpeg4-mp3.avi", "h264-aac.mp4",  "h264-aac.flv",
                                "mpeg2-mpa.vob", "h263-amr.3gp",  "msmpeg4-wma.asf",
                                "rv10-ac3.rm",   "mpeg1-mp2.mpg", "vp8-vorbis.webm"};
    QStringList sources;
    for (const QString &video : videos)
        sources << TestSupport::sharedMedia(video);
    // One missing source skips the whole row, because the count of lines below assumes the full
    // list.
    if (sources.contains(QString()))
        QSKIP("the shared real media files are not here");
    const QString corrupt = TestSupport::sharedMedia("corrupt.mkv");

    QTemporaryDir root;
    const CliRun run = runCli(QStringList{"convert", type, "--out-root", root.path(), "--jobs", jobs}
                              << sources << corrupt);
    QCOMPARE(run.exitCode, 1); // the corrupt file is not converted
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), sources.size() + 1);
    for (const QString &line : lines) {
        const QStringList columns = line.split('\t');
        // The refused file must give the same reason that `probe` prints for it, and then has no
        // output to examine.
        if (columns[0] == corrupt) {
            QCOMPARE(columns.mid(1), QStringList({"FAILED", "【提示】该视频文件无效，无法添加"}));
            continue;
        }
        // Exactly two columns means converted without a warning: a warning would add the word and
        // its reason as a third and a fourth.
        QVERIFY2(columns.size() == 2 && sources.contains(columns[0]), qPrintable(line));
        const QString &output = columns[1];
        QVERIFY2(output.startsWith(root.path() + "/Zepora-ZPX/") && output.endsWith(extension),
                 qPrintable(output));
        const TestSupport::MediaInfo info = TestSupport::probe(output);
        QVERIFY2(info.firstOf("video") && info.firstOf("video")->codecName == videoCodec,
                 qPrintable(line));
        QVERIFY2(info.firstOf("audio") && info.firstOf("audio")->codecName == audioCodec,
                 qPrintable(line));
        // The picture and the sound end together where the source's do: also those of the FLV
        // whose pictures' times run at half the rate its header gives, and of the old Windows Media
        // file, whose pictures come at uneven times and whose sound starts 0.39 s after them; before
        // the picture feed the encoder went by the header or lost the times, and the last check
        // failed both.
        const double apart = TestSupport::decodedEnd(output, "a") - TestSupport::decodedEnd(output, "v");
        // The source's own gap is the measure, not zero, since a source's sound may rightly end
        // before or after its picture. If it ends 0.10 s early in the source and 0.05 s early in
        // the output, the difference is 0.05 s.
        const double sourceApart =
            TestSupport::decodedEnd(columns[0], "a") - TestSupport::decodedEnd(columns[0], "v");
        // The output's last picture comes at its own rate (15 frames/s for both types).
        constexpr double kOnePicture = 1.0 / 15;
        // The allowance is 0.2 + 1/15, about 0.27 s. The last picture can fall anywhere within one
        // frame of the output's rate, so a type with a lower rate would need a larger kOnePicture.
        QVERIFY2(std::abs(apart - sourceApart) <= 0.2 + kOnePicture,
                 qPrintable(QStringLiteral("%1: the sound ends %2 s after the picture, the source's %3 s")
                                .arg(line)
                                .arg(apart)
                                .arg(sourceApart)));
    }
    // The progress still has to reach its end when one file of the batch was refused.
    QVERIFY(run.err.contains("100%"));
}

// --max-size in MB of 1000000 bytes: a file that fits is made within it, one that cannot fit at a
// watchable quality fails with its reason before any encoder runs, and the run says so in its exit.
void TstCli::convertKeepsEveryFileWithinTheSizeLimit()
{
    QTemporaryDir dir;
    const QString noisy = dir.filePath("noisy.mp4");
    const QString still = dir.filePath("long still.mp4");
    // Nothing tells ffmpeg to stop at the shorter input, so the clip lasts as long as the longer
    // one. That is what makes the still below 600 s long with only 4 s of sound.
    const auto make = [](const QString &picture, const QString &path) {
        return TestSupport::runProgram("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                                  picture, "-f", "lavfi", "-i", "sine=duration=4", "-c:v",
                                                  "libx264", "-preset", "ultrafast", "-c:a", "aac", path});
    };
    // Moving noise compresses badly, so the limit really governs the size of the result; an easy
    // picture would stay far below it by itself.
    QCOMPARE(make("testsrc2=size=640x360:rate=25:duration=4,noise=alls=30:allf=t", noisy), 0);
    // Four seconds of sound over 600 s of picture: the prober's length is the picture's.
    QCOMPARE(make("color=size=640x360:rate=1:duration=600", still), 0);

    // --verbose is needed for the last check: it puts the command lines on standard error, where a
    // run of the encoder on the refused file would show.
    const CliRun run = runCli(
        {"convert", "hd", "--max-size", "0.3", "--out-root", dir.path(), "--verbose", noisy, still});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The tab after the path ties the match to the line's first column. Picking lines by name also
    // keeps the test free of the order in which the files end.
    const QStringList made = lines.filter(noisy + '\t');
    QCOMPARE(made.size(), 1);
    const qint64 bytes = QFileInfo(made[0].section('\t', 1, 1)).size();
    // 0.3 MB is 300000 bytes, and 255000 is 85 % of that. The lower bound matters as much as the
    // upper one: a file far under the limit would have given away quality it had room for.
    QVERIFY2(bytes <= 300000 && bytes >= 255000, qPrintable(QString::number(bytes)));
    // Refused, with what the limit holds of it and what would hold it whole.
    const QStringList refused = lines.filter(still + '\t');
    QCOMPARE(refused.size(), 1);
    // The length and the size needed depend on the encoder's figures, so only their form is
    // checked. The limit itself is fixed text, and the $ lets nothing follow the reason.
    const QRegularExpression fits(
        R"(\tFAILED\t大小上限太小，画面无法看清：0\.3 MB 最多能容纳这个文件的 \d\d:\d\d，整个文件至少需要 [0-9.]+ MB$)");
    QVERIFY2(fits.match(refused[0]).hasMatch(), qPrintable(refused[0]));
    // No encoder ever read it.
    QVERIFY2(!run.err.contains("-i \"" + still.toUtf8() + "\" -map"), run.err.constData());
}

// One line per file with the bytes, the size and both rates; a file its limit cannot hold says
// what the limit holds of it; the total counts what fits; a file the prober refuses makes the
// exit status 1. What is estimated is held to the real output by tst_estimate_e2e.
void TstCli::estimateTellsEachFileAndTheTotal()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("moving.mp4");
    const QString still = dir.filePath("long still.mp4");
    const QString notVideo = dir.filePath("notes.mp4");
    const auto make = [](const QString &picture, const QString &path) {
        return TestSupport::runProgram("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                                  picture, "-f", "lavfi", "-i", "sine=duration=3", "-c:v",
                                                  "libx264", "-preset", "ultrafast", "-c:a", "aac", path});
    };
    QCOMPARE(make("testsrc2=size=640x360:rate=25:duration=3", clip), 0);
    QCOMPARE(make("color=size=640x360:rate=1:duration=600", still), 0);
    // The name says video and the content does not, so a refusal here has to come from reading the
    // file.
    QFile text(notVideo);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("no video\n") > 0);
    // Closed before the program starts, so that the text is on disk and not still in this
    // process's buffer.
    text.close();

    const CliRun run = runCli({"estimate", "iphone", "--max-size", "0.5", clip, still, notVideo});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    // Three files and the total. The lines are then read by position, in the order the files were
    // given.
    QCOMPARE(lines.size(), 4);
    const QStringList fits = lines[0].split('\t');
    QCOMPARE(fits.size(), 6);
    QCOMPARE(fits[0], clip);
    const qint64 bytes = fits[1].toLongLong();
    // The upper bound is the limit of 0.5 MB in bytes; the lower one rules out an empty or token
    // figure.
    QVERIFY2(bytes > 50000 && bytes <= 500000, qPrintable(lines[0]));
    // The picture's rate is what the sample measured, up to the chosen one.
    const QRegularExpressionMatch video = QRegularExpression(R"(^video ([0-9]+) kbit/s$)").match(fits[3]);
    QVERIFY2(video.hasMatch() && video.captured(1).toInt() > 0 && video.captured(1).toInt() <= 560,
             qPrintable(fits[3]));
    QCOMPARE(fits[4], "sound 128 kbit/s");
    QCOMPARE(fits[5], "fits 0.5 MB");
    QVERIFY2(QRegularExpression(R"(^[0-9]+ KB$)").match(fits[2]).hasMatch(), qPrintable(fits[2]));
    QVERIFY2(
        QRegularExpression(
            R"(\t-\t大小上限太小，画面无法看清：0\.5 MB 最多能容纳这个文件的 \d\d:\d\d，整个文件至少需要 [0-9.]+ MB$)")
            .match(lines[1])
            .hasMatch(),
        qPrintable(lines[1]));
    QCOMPARE(lines[2], notVideo + "\t【提示】该视频文件无效，无法添加");
    // The total repeats the first file's bytes and size text because that file alone is counted.
    // The still goes under "do not fit", and the refused file appears in neither number.
    QCOMPARE(lines[3], QStringLiteral("total\t%1\t%2\t1 files\t1 do not fit").arg(bytes).arg(fits[2]));

    // A part: its length is what counts, and a second of the still fits where its whole did not.
    const CliRun part =
        runCli({"estimate", "iphone", "--max-size", "0.5", "--from", "1", "--to", "2", clip, still});
    // Now 0, with the same still and the same limit: only one second of it is asked for, and the
    // file that is no video is left out.
    QCOMPARE(part.exitCode, 0);
    const QStringList partLines = QString::fromUtf8(part.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(partLines.size(), 3);
    const qint64 partBytes = partLines[0].section('\t', 1, 1).toLongLong();
    // One second of three should take about a third of the bytes, and the bounds leave room on
    // both sides: for 300000 bytes in all, the part must lie between 50000 and 150000.
    QVERIFY2(partBytes > bytes / 6 && partBytes < bytes / 2, qPrintable(partLines[0]));
    // A file that does not fit has "-" in this column, which toLongLong turns into 0, so a number
    // above 0 says that it fits.
    QVERIFY2(partLines[1].section('\t', 1, 1).toLongLong() > 0, qPrintable(partLines[1]));
    // A part that ends before it starts is a malformed call, not a file that failed, hence 2 and
    // not 1.
    QCOMPARE(runCli({"estimate", "iphone", "--from", "3", "--to", "2", clip}).exitCode, 2);
}

// The option, or the stored choice without it; a name already taken gets a number, never overwritten.
void TstCli::convertNamesAfterTheSourceWhenAsked()
{
    QTemporaryDir sources;
    const QString clip = sources.filePath("海边 holiday.avi");
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "176x144", "15", 1));
    QTemporaryDir root;
    // Gives the new file's name, or on any failure all that the program printed, so that the
    // comparison that fails also shows why.
    const auto convertedName = [&](const QStringList &options) {
        const CliRun run =
            runCli(QStringList{"convert", "flv", "--out-root", root.path()} << options << clip);
        const QStringList columns = QString::fromUtf8(run.out).trimmed().split('\t');
        return run.exitCode == 0 && columns.size() == 2 ? QFileInfo(columns[1]).fileName()
                                                        : QString::fromUtf8(run.out + run.err);
    };
    // The calls share one output folder and depend on their order: each finds the names the
    // earlier ones left, so the same clip becomes "holiday", then "-2", then "-3".
    QCOMPARE(convertedName({"--name", "source"}), QStringLiteral("海边 holiday.flv"));
    QCOMPARE(convertedName({"--name", "source"}), QStringLiteral("海边 holiday-2.flv"));
    // The program is another process and sees only what has reached the stored settings. Without
    // an option the next call must follow this value; the call after it shows that --name
    // overrides it.
    OpenSettings()->setValue(kNamingValue, 1);
    QCOMPARE(convertedName({}), QStringLiteral("海边 holiday-3.flv"));
    QVERIFY(convertedName({"--name", "time"})
                .contains(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.flv$")));
    // Takes the choice back, both to show that names go by the time when nothing is stored and to
    // leave later tests the defaults.
    OpenSettings()->remove(kNamingValue);
    QVERIFY(convertedName({}).contains(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.flv$")));
}

// A 16:9 picture in AVI's 320x240: with bars by default, stretched when asked; the option, or the
// stored choice without it.
void TstCli::convertFitsThePictureAsAsked_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("stored"); // PictureFit; empty: none
    QTest::addColumn<QSize>("lit");      // of the 320x240 picture
    // With bars, 16:9 at 320 wide is 320*9/16 = 180 high, which leaves 30 dark rows above and 30
    // below.
    QTest::newRow("neither option nor setting") << QStringList{} << "" << QSize(320, 180);
    QTest::newRow("stretch asked") << QStringList{"--fit", "stretch"} << "" << QSize(320, 240);
    QTest::newRow("stretch stored") << QStringList{} << "stretch" << QSize(320, 240);
    QTest::newRow("bars asked over a stored stretch")
        << QStringList{"--fit", "bars"} << "stretch" << QSize(320, 180);
}

void TstCli::convertFitsThePictureAsAsked()
{
    QFETCH(QStringList, options);
    QFETCH(QString, stored);
    QFETCH(QSize, lit);
    QTemporaryDir dir;
    const QString clip = dir.filePath("wide.avi");
    // The picture is white all over, so whatever is dark in the output was added by the
    // conversion.
    QCOMPARE(TestSupport::runProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                                "color=c=white:s=640x360:r=25:d=1", "-f", "lavfi", "-i",
                                                "sine=d=1", "-c:v", "mpeg4", "-c:a", "libmp3lame", clip}),
             0);
    // Without a stored value in the row the setting is removed, not left alone, so that a value
    // from elsewhere cannot decide the result.
    if (stored.isEmpty())
        OpenSettings()->remove(kPictureFitValue);
    else
        OpenSettings()->setValue(kPictureFitValue, stored);
    const CliRun run = runCli(QStringList{"convert", "avi", "--out-root", dir.path()} << options << clip);
    // Must come before the checks: a QCOMPARE that fails leaves the function at once, and the
    // stored value would then reach the tests that follow.
    OpenSettings()->remove(kPictureFitValue);
    QCOMPARE(run.exitCode, 0);
    const QStringList columns = QString::fromUtf8(run.out).trimmed().split('\t');
    QCOMPARE(columns.size(), 2);
    const TestSupport::GrayPicture picture = TestSupport::pictureAt(columns[1], 0.5);
    // The frame is 320x240 with either fit; what tells them apart is the lit part inside it.
    QCOMPARE(QSize(picture.width, picture.height), QSize(320, 240));
    const QSize found = picture.lit();
    // A lossy encoder softens the edge between picture and bar, so four pixels either way are
    // allowed. The two fits differ by 60 rows and cannot be confused.
    QVERIFY2(std::abs(found.width() - lit.width()) <= 4 && std::abs(found.height() - lit.height()) <= 4,
             qPrintable(QStringLiteral("%1x%2").arg(found.width()).arg(found.height())));
}

void TstCli::convertWithoutAnOutputFolderIsRefused()
{
    const QString clip = TestSupport::sharedMedia("mpeg4-mp3.avi");
    // Either path will do when the shared media are absent: the refusal is for the missing folder,
    // and nothing may reach standard output.
    const CliRun noRoot = runCli({"convert", "avi", clip.isEmpty() ? "/x.avi" : clip});
    QCOMPARE(noRoot.exitCode, 2);
    QVERIFY(noRoot.err.contains("--out-root"));
    QVERIFY(noRoot.out.isEmpty());
    // Here the folder is given, so it is the type that gets the call refused.
    QCOMPARE(runCli({"convert", "rm", "--out-root", "/tmp", "/x.avi"}).exitCode, 2);
}

// A clip cut after its first pictures converts as far as it goes: its line names the final file and
// says, in the user's words, that the source is incomplete. An MP4 whose index is cut off fails.
// --verbose prints why for each, then every tool the file ran.
void TstCli::verboseFailureTellsEveryToolRun()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("cut.avi");
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "320x240", "25", 4));
    QFile cut(clip);
    // An AVI can be read from its front, so the pictures before the cut can still be converted.
    QVERIFY(cut.resize(60000));
    const QString index = dir.filePath("index.mp4");
    QVERIFY(TestSupport::makeClip(index, {"-c:v", "libx264", "-c:a", "aac"}, "320x240", "25", 2));
    QFile cutIndex(index);
    // ffmpeg writes an MP4's index at the end unless told otherwise, so losing the last 2000 bytes
    // damages the index and not merely the last pictures.
    QVERIFY(cutIndex.resize(cutIndex.size() - 2000));
    const CliRun run = runCli({"convert", "avi", "--out-root", dir.path(), "--verbose", clip, index});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList warned = lines[0].split('\t');
    // A warning has four columns: source, output, WARNING and the reason. The output in the second
    // must be a real file, unlike with FAILED, where the reason follows directly.
    QCOMPARE(warned.size(), 4);
    QCOMPARE(warned[0], clip);
    QVERIFY2(QFileInfo(warned[1]).size() > 0, qPrintable(lines[0]));
    QCOMPARE(warned[2], QStringLiteral("WARNING"));
    // How much was read depends on where the cut fell, so only its form is checked; 4.0 is the
    // full length the clip was made with.
    QVERIFY2(warned[3].contains(QRegularExpression("^源文件不完整：只有 \\d\\.\\d / 4\\.0 秒$")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(index + "\tFAILED\t"), qPrintable(lines[1]));

    const QString err = QString::fromUtf8(run.err);
    const QString warning = err.mid(err.indexOf(clip + ": the source is cut short ("));
    // The report sets each command line apart with an empty line and indents what the tool printed
    // beneath it. The parts stand for the picture feed, the encoder and the two uses of
    // mp4creator, with output lines and an exit status among them.
    for (const QString &part :
         {"\n\n  $ " + toolDir() + "ffmpeg -nostdin -y -i",
          "\n\n  $ " + toolDir() + "mencoder -noconfig all -demuxer y4m",
          QStringLiteral("\n  Video stream: "), QStringLiteral("\n  (exit status 0)"),
          "\n\n  $ " + toolDir() + "mp4creator -measure", QStringLiteral("\n  ID_SOURCE_END="),
          "\n\n  $ " + toolDir() + "mp4creator -check", QStringLiteral("\n  ID_CHECK_VIDEO_FRAMES=")})
        QVERIFY2(warning.contains(part), qPrintable(part + "\n--- not in ---\n" + warning));
    // The failed file must show its runs too, the feed and the measuring, although no finished
    // output came of them.
    const QString failure = err.mid(err.indexOf(index + ": "));
    for (const QString &part : {"\n\n  $ " + toolDir() + "ffmpeg -nostdin -y -i",
                                "\n\n  $ " + toolDir() + "mp4creator -measure"})
        QVERIFY2(failure.contains(part), qPrintable(part + "\n--- not in ---\n" + failure));
}

// A warning is no failure: a run whose files all converted, one of them with a warning, ends with 0.
void TstCli::warningLeavesTheExitStatusClean()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("cut download.mp4");
    // With +faststart the index stands at the front, so half the file still says where its
    // pictures are. This is the opposite case to the MP4 that fails in
    // verboseFailureTellsEveryToolRun.
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"},
                                  "320x240", "25", 6));
    QFile cut(clip);
    QVERIFY(cut.resize(cut.size() / 2));
    const QString whole = dir.filePath("whole.avi");
    QVERIFY(TestSupport::makeClip(whole, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "320x240", "25", 2));
    const CliRun run = runCli({"convert", "mp4", "--out-root", dir.path(), clip, whole});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList warned = lines[0].split('\t');
    // Compares every column but the second, the output's path. The reason is compared with itself,
    // so what this adds is the count of four columns; value(3) gives an empty string on a shorter
    // line, and the comparison fails instead of reading past the list.
    QCOMPARE(warned.mid(0, 1) + warned.mid(2), (QStringList{clip, "WARNING", warned.value(3)}));
    QVERIFY2(warned.value(3).contains(QRegularExpression("^源文件不完整：只有 \\d\\.\\d / 6\\.0 秒$")),
             qPrintable(lines[0]));
    QVERIFY(TestSupport::probe(warned[1]).firstOf("video"));
    // Two columns only: the warning belongs to the cut file and does not spread to the others of
    // the batch.
    QCOMPARE(lines[1].split('\t').size(), 2);
    // In English, as the user's language says.
    const CliRun english = runCli({"--lang", "en", "convert", "avi", "--out-root", dir.path(), clip});
    // Another language changes the reason's words, but neither the WARNING mark nor the exit
    // status.
    QCOMPARE(english.exitCode, 0);
    QVERIFY2(QString::fromUtf8(english.out)
                 .contains(QRegularExpression(
                     "\tWARNING\tThe source is incomplete: only \\d\\.\\d of 6\\.0 s\n$")),
             english.out.constData());
}

// Finds processes by the program file they run, not by name, so an encoder installed elsewhere on
// the machine does not count. Entries of /proc that are not numbers are passed over, and a link
// that cannot be read gives an empty target, which does not match. The kernel reports resolved
// paths, so the folder must be given without symbolic links in it.
static QList<qint64> processesRunningFrom(const QString &folder)
{
    QList<qint64> pids;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && QFileInfo("/proc/" + entry + "/exe").symLinkTarget().startsWith(folder))
            pids << pid;
    }
    return pids;
}

void TstCli::interruptStopsTheBatchAndLeavesNoTool()
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("long.avi");
    // Two minutes of picture, so that the conversion is still going when the signal arrives.
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-q:v", "8", "-c:a", "libmp3lame"}, "320x240",
                                  "25", 120));
    QProcess cli;
    // Started here and not through runCli, because the signal needs the process number while the
    // program is running.
    cli.start(ZEPORA_CLI_PATH, {"convert", "ps3", "--out-root", dir.path(), clip});
    QVERIFY(cli.waitForStarted());
    QByteArray err;
    // The condition is evaluated again and again, and each read empties the buffer, so the pieces
    // are collected in err. A percent sign means that the conversion is under way.
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("%"), 30000);
    // Without this check the empty list at the end would prove nothing: the search has to find the
    // tools while they run.
    QVERIFY(!processesRunningFrom(toolDir()).isEmpty());
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));
    // 130 is the shell's custom for an interrupt, 128 + 2 for SIGINT. The program has to end by
    // itself with this status, which gives it the chance to stop its tools first.
    QCOMPARE(cli.exitCode(), 130);
    // The file in progress still gets its line, so each file given is accounted for after an
    // interrupt too.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), clip + "\tFAILED\tstopped\n");
    QVERIFY(processesRunningFrom(toolDir()).isEmpty());
}

// Calls that must end with 2 and print nothing on standard output. malformedCallsAreRefused looks
// at the options in a row to decide what else the message must say, so a new row with --from, --to
// or --out-root has to suit those checks as well.
void TstCli::malformedCallsAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"encode"};
    QTest::newRow("unknown type") << QStringList{"command", "wmv", "/a", "/b"};
    QTest::newRow("missing output") << QStringList{"command", "avi", "/a"};
    QTest::newRow("size without x") << QStringList{"command", "avi", "--size", "320", "/a", "/b"};
    QTest::newRow("bitrate not a number")
        << QStringList{"command", "avi", "--bitrate", "fast", "/a", "/b"};
    QTest::newRow("fps not a number") << QStringList{"command", "avi", "--fps", "25fps", "/a", "/b"};
    QTest::newRow("unknown option") << QStringList{"command", "avi", "--speed", "2", "/a", "/b"};
    QTest::newRow("unknown fit") << QStringList{"command", "avi", "--fit", "wide", "/a", "/b"};
    QTest::newRow("source is no size of avi's")
        << QStringList{"command", "avi", "--size", "source", "/a", "/b"};
    QTest::newRow("source is no rate of avi's")
        << QStringList{"command", "avi", "--fps", "source", "/a", "/b"};
    QTest::newRow("avi has no quality steps")
        << QStringList{"command", "avi", "--quality", "high", "/a", "/b"};
    QTest::newRow("unknown quality step")
        << QStringList{"command", "hd", "--quality", "ultra", "/a", "/b"};
    // The word is valid for hd, but as a quality step; it must not pass just because the type
    // knows it somewhere.
    QTest::newRow("a quality step as hd's size")
        << QStringList{"command", "hd", "--size", "best", "/a", "/b"};
    QTest::newRow("convert with an unknown fit")
        << QStringList{"convert", "avi", "--out-root", "/tmp", "--fit", "crop", "/a"};
    QTest::newRow("types with arguments") << QStringList{"types", "avi"};
    QTest::newRow("probe without files") << QStringList{"probe"};
    QTest::newRow("convert to an unknown type") << QStringList{"convert", "wmv", "/a"};
    QTest::newRow("unknown naming") << QStringList{"convert", "avi",  "--out-root", "/tmp",
                                                   "--name",  "date", "/a"};
    QTest::newRow("no files at once") << QStringList{"convert", "avi", "--jobs", "0", "/a"};
    QTest::newRow("files at once not a number") << QStringList{"convert", "avi", "--jobs", "many", "/a"};
    QTest::newRow("more files at once than processors")
        << QStringList{"convert", "avi", "--jobs", "999", "/a"};
    QTest::newRow("a size limit for a type that takes none")
        << QStringList{"convert", "avi", "--out-root", "/tmp", "--max-size", "8", "/a"};
    QTest::newRow("a size limit that is no number")
        << QStringList{"convert", "hd", "--out-root", "/tmp", "--max-size", "8MB", "/a"};
    QTest::newRow("a size limit of nothing")
        << QStringList{"convert", "hd", "--out-root", "/tmp", "--max-size", "0", "/a"};
    QTest::newRow("estimate without files") << QStringList{"estimate", "avi"};
    QTest::newRow("estimate of an unknown type") << QStringList{"estimate", "wmv", "/a"};
    QTest::newRow("estimate within a limit the type does not take")
        << QStringList{"estimate", "avi", "--max-size", "8", "/a"};
    QTest::newRow("a size limit for one command line: no length is known")
        << QStringList{"command", "hd", "--max-size", "8", "/a", "/b"};
    // The values expert mode refuses: a tool would fail on them, or leave them out without a word.
    QTest::newRow("a frame rate of 0")
        << QStringList{"convert", "avi", "--out-root", "/tmp", "--fps", "0", "/a"};
    QTest::newRow("a frame size of 0x0")
        << QStringList{"convert", "avi", "--out-root", "/tmp", "--size", "0x0", "/a"};
    QTest::newRow("a bitrate of 0") << QStringList{"convert",   "avi", "--out-root", "/tmp",
                                                   "--bitrate", "0",   "/a"};
    QTest::newRow("an odd width") << QStringList{"command", "avi", "--size", "321x240", "/a", "/b"};
    // Baseline H.263 has a fixed set of picture sizes, such as 176x144 and 352x288, and 320x240 is
    // not among them.
    QTest::newRow("a 3GP size H.263 cannot make")
        << QStringList{"convert", "3gp", "--out-root", "/tmp", "--size", "320x240", "/a"};
    QTest::newRow("a frame rate above 120") << QStringList{"command", "avi", "--fps", "240", "/a", "/b"};
    // A part whose end does not come after its start, or a time that is no time.
    QTest::newRow("a part that ends at its start")
        << QStringList{"convert", "mp4", "--out-root", "/tmp", "--from", "5", "--to", "0:05", "/a"};
    // Times have to be compared as seconds: 1:00 is 60 and lies after 30, while as text "1:00"
    // would sort before "30". In the row above, "5" and "0:05" are the same moment written in two
    // ways, and a part of no length is refused too.
    QTest::newRow("a part that ends before its start")
        << QStringList{"convert", "mp4", "--out-root", "/tmp", "--from", "1:00", "--to", "30", "/a"};
    QTest::newRow("a start that is no time")
        << QStringList{"convert", "mp4", "--out-root", "/tmp", "--from", "2s", "/a"};
    // Not read as 121 seconds: after a colon the seconds must stay below 60.
    QTest::newRow("an end of 61 seconds past a minute")
        << QStringList{"convert", "mp4", "--out-root", "/tmp", "--to", "1:61", "/a"};
    // A folder that is not there is named, not made.
    QTest::newRow("an output folder that does not exist")
        << QStringList{"convert", "avi", "--out-root", "/tmp/zepora-no-such-folder/x", "/a"};
}

// A limit out of range is told as what it is: nothing, or more than the largest a user may type.
void TstCli::sizeLimitRefusalSaysWhy_data()
{
    QTest::addColumn<QString>("megabytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing") << "0"
                             << "--max-size wants a size above 0 MB, not \"0\"";
    QTest::newRow("three times the largest") << "3000000"
                                             << "--max-size takes at most 1000000 MB, not \"3000000\"";
    // In bytes this would be 9999999999999 * 1000000, about 10^19, more than the 9.2 * 10^18 a
    // signed 64-bit number holds. The limit must therefore be checked before the size is turned
    // into such a number.
    QTest::newRow("a figure past any file's size")
        << "9999999999999"
        << "--max-size takes at most 1000000 MB, not \"9999999999999\"";
}

void TstCli::sizeLimitRefusalSaysWhy()
{
    QFETCH(QString, megabytes);
    QFETCH(QString, reason);
    // The source does not exist, yet the message has to be about the limit.
    const CliRun run = runCli({"convert", "hd", "--out-root", "/tmp", "--max-size", megabytes, "/a"});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(reason), run.err.constData());
}

// Runs one row. Besides the status and the silent standard output it checks that the message fits
// the mistake: the usage for a part's options, the reason for the part, and the path of an output
// folder that does not exist.
void TstCli::malformedCallsAreRefused()
{
    QFETCH(QStringList, arguments);
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
    QVERIFY(!run.err.isEmpty());
    // A part is refused with what is wrong with it, and the usage names its options.
    if (arguments.contains("--to") || arguments.contains("--from"))
        QVERIFY2(run.err.contains("[--from T] [--to T]"), run.err.constData());
    // A row with both options is expected to fail by their order, a row with one of them by the
    // form of its time. A row with both and a misspelt time would need a case of its own.
    if (arguments.contains("--to") && arguments.contains("--from"))
        QVERIFY2(run.err.contains("--to must come after --from"), run.err.constData());
    else if (arguments.contains("--from") || arguments.contains("--to"))
        QVERIFY2(run.err.contains("takes a time as seconds, m:ss or h:mm:ss"), run.err.constData());
    // The folder given is named in the reason.
    if (const qsizetype root = arguments.indexOf("--out-root");
        root >= 0 && !QFileInfo::exists(arguments[root + 1]))
        QVERIFY2(run.err.contains(arguments[root + 1].toUtf8()), run.err.constData());
}

void TstCli::convertToAnUnselectableTypeNamesTheOthers()
{
    // No output folder is given either, but the message must name the types, so the type has to be
    // judged first.
    const CliRun run = runCli({"convert", "rm", "/a"});
    QCOMPARE(run.exitCode, 2);
    // section takes all that follows the phrase, so the list must close the message, without rm
    // and in this order.
    QCOMPARE(QString::fromUtf8(run.err).section(QStringLiteral("choose one of "), 1),
             QStringLiteral("mpg avi 3gp mp4 flv psp ps3 ipod-nano iphone hd\n"));
}

// The message names the folder and says why it was refused; a command that runs no tool still runs.
void TstCli::refusedToolFolderIsSaidWithItsReason()
{
    QTemporaryDir data;
    QVERIFY(QDir().mkpath(data.filePath("shared")));
    // The tools' folder is a link to another folder, into which the program must not write.
    QVERIFY(QFile::link(data.filePath("shared"), data.filePath("ZPX")));
    // The changed variable goes to the child alone; toolDir() in this process still gives the
    // folder the other tests use.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", data.path());
    QProcess cli;
    cli.setProcessEnvironment(environment);
    cli.start(ZEPORA_CLI_PATH, {"types"});
    QVERIFY(cli.waitForFinished(120000));
    QCOMPARE(cli.exitCode(), 0);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // The whole text is compared, so nothing else may be printed on standard error. The folder is
    // named with its closing slash, the link without it.
    QCOMPARE(err, "zepora-cli: could not write every tool into " + data.filePath("ZPX/") + ": " +
                      data.filePath("ZPX") + " is a symbolic link; it must be a folder of your own\n");
    // The message alone is not enough: nothing may have been written through the link.
    QVERIFY(QDir(data.filePath("shared")).isEmpty());
}

// The headless program runs where no display library is installed: it links the core alone.
void TstCli::needsNoWidgetsOrGui()
{
    // ldd also lists the libraries that other libraries bring in, so an indirect dependency would
    // show up as well.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(ZEPORA_CLI_PATH)});
    QVERIFY(ldd.waitForFinished(30000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // This check makes the next two worth something: if ldd failed and printed nothing, they would
    // pass on an empty text.
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Core")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
}

// The class is declared in a .cpp file, so the code that moc makes for its Q_OBJECT is included at
// the end, where the class is already known.
ZEPORA_TEST_MAIN(TstCli)
#include "tst_cli.moc"
