// The fault suite: bad sources, bad output folders, failing tools and the user's controls at every
// step, each driven through zepora-cli or the engine with the real tools. Every case checks the
// same promises: no crash and no hang; a failure is shown where one happened and never a success;
// no source is changed; no earlier output is overwritten or deleted; no tool is left running.
#include "window/convertdlg.h"
#include "deploy/tooldeploy.h"
#include "engine/conversionbatch.h"
#include "language/outcometext.h"
#include "session/conversionsession.h"
#include "engine/conversionplan.h"
#include "engine/workjournal.h"
#include "queue/sourcequeue.h"
#include "settings/outputlocations.h"
#include "platform/interrupts.h"
#include "platform/toolfolder.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

// Warned: converted, with a warning.
enum Expect { Converted, Failed, Either, Warned };
// Indexed by the value of Expect, so the order has to follow the enum.
const char *const kExpectNames[] = {"converted", "failed", "either", "converted with a warning"};

// One line per case for the summary printed at the end.
QStringList g_summary;

// Adds a line to the summary under the data row's tag, or under the function's name in a test
// without rows. Tests call it last, after their checks, so a failed case has no line.
void note(const QString &result)
{
    g_summary << QStringLiteral("%1 | %2").arg(QString::fromLatin1(QTest::currentDataTag()).isEmpty()
                                                   ? QString::fromLatin1(QTest::currentTestFunction())
                                                   : QString::fromLatin1(QTest::currentDataTag()),
                                               result);
}

// The digest is taken from the bytes alone. A file that cannot be opened gives the digest of no
// bytes, the same as an empty file.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return hash.result();
}

// Every file under a folder, or the one file, with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString &place)
{
    // Keyed by path, so comparing two snapshots finds a new, a missing and a changed file alike. A
    // folder that is empty or does not exist gives an empty map.
    QMap<QString, QByteArray> files;
    if (QFileInfo(place).isFile()) {
        files.insert(place, digestOf(place));
        return files;
    }
    // Hidden files count too, because work in progress is kept under hidden names and a leftover
    // would otherwise go unseen.
    QDirIterator it(place, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, digestOf(path));
    }
    return files;
}

// Replaces what the file held. A file that cannot be opened and a short write both give false.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray garbage(int size)
{
    // The fixed seed gives the same noise in each run, so a failing case can be repeated.
    QRandomGenerator random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

bool ffmpeg(const QStringList &arguments)
{
    // -y lets ffmpeg overwrite without asking; a question would wait for an answer that nobody
    // gives.
    return runProgram("ffmpeg", QStringList{"-v", "error", "-y"} + arguments) == 0;
}

// The two types named after devices end in .mp4. The other types used here, avi, mp4 and 3gp, are
// their own extension.
QString extensionOf(const QString &type)
{
    return type == "iphone" || type == "psp" ? QStringLiteral(".mp4") : "." + type;
}

// The names a conversion may take in the next half minute, already taken by earlier work.
void plantEarlierOutputs(const QString &dayFolder)
{
    QDir().mkpath(dayFolder);
    // Read once, so that the thirty names follow one another without a gap. Started at 10:15:58,
    // they run from 10-15-58 to 10-16-27, in three extensions each: 90 files. The loop relies on
    // addSecs wrapping past midnight.
    const QTime now = QTime::currentTime();
    for (int second = 0; second < 30; ++second)
        for (const char *extension : {".avi", ".mp4", ".3gp"})
            writeBytes(QDir(dayFolder).filePath(now.addSecs(second).toString("HH-mm-ss") + extension),
                       "earlier output");
}

// What is alive among the children this process inherited or started.
QStringList strayTools()
{
    QStringList stray;
    // A child in state Z has already ended and just waits to be collected, so it does not count as
    // running.
    for (const ChildProcess &child : childProcesses())
        if (child.state != "Z")
            stray << QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(child.name)).arg(child.pid);
    return stray;
}

// A process named `name` that `parent` started, alive; 0 when there is none.
qint64 childOf(qint64 parent, const QByteArray &name)
{
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[0] != "Z" &&
            rest[1].toLongLong() == parent)
            return entry.toLongLong();
    }
    return 0;
}

// Mounts a small file system in memory at the folder, which is created first. It gives false where
// mounting is not permitted, and the caller then skips its case.
bool mount(const QStringList &options, const QString &folder)
{
    QDir().mkpath(folder);
    return runProgram("mount", QStringList{"-t", "tmpfs"} + options + QStringList{"tmpfs", folder}) == 0;
}

} // namespace

class TstFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void badSources_data();
    void badSources();
    void badOutputRoots_data();
    void badOutputRoots();
    void fullTemporaryFolderIsSaid();
    void failingTools_data();
    void failingTools();
    void controlsAtEveryStep_data();
    void controlsAtEveryStep();
    void sourcesChangedDuringTheBatch_data();
    void sourcesChangedDuringTheBatch();
    void attacksAndMishapsAroundTheFiles_data();
    void attacksAndMishapsAroundTheFiles();
    void namesOfWorkAndOfOtherTypes_data();
    void namesOfWorkAndOfOtherTypes();
    void percentInTheOutputRootKeepsThePspThumbnail();
    void nameThatIsNotTextConverts();
    void usersOwnToolConfigurationChangesNothing_data();
    void usersOwnToolConfigurationChangesNothing();
    void cliInterruptedDuringABatch_data();
    void cliInterruptedDuringABatch();
    void cliInterruptedDuringTheNextFileKeepsTheThumbnail();
    void cliInterruptedWhileFilesAreProbed_data();
    void cliInterruptedWhileFilesAreProbed();
    void cliKilledLeavesWhatTheNextStartRemoves_data();
    void cliKilledLeavesWhatTheNextStartRemoves();
    void secondStartLeavesALiveCopyUnderAnotherNameAlone();
    void cliKilledOutsideAConversionLeavesNoPipeFolder();
    void windowClosedDuringABatch();
    void windowSignalledDuringABatch_data();
    void windowSignalledDuringABatch();
    void windowSignalledDuringABatchEndsTheProgram_data();
    void windowSignalledDuringABatchEndsTheProgram();

private:
    bool makeSource(const QString &kind, const QString &path);
    // Runs the batch over `files` with the engine and the tools of `toolDir` until it ends.
    struct BatchRun {
        QList<bool> succeeded; // converted, with a warning or without
        QList<bool> warned;
        QStringList finalFiles;
        QStringList reasons;
        QStringList details;
        bool ended = false;
    };
    BatchRun runBatch(const QString &toolDir, const QString &type, const QStringList &files,
                      const QString &outDir,
                      const std::function<void(ConversionSession &, int, int)> &onTool = {},
                      const std::function<void(ConversionSession &, const QString &)> &onFile = {},
                      int silenceLimitMs = 0);
    QString linkedToolFolder(const QString &name, const QStringList &leaveOut);
    // A window whose batch converts a copy of the long clip into `root`, its encoder running; the
    // question before quitting is answered yes.
    struct WindowBatch {
        QTemporaryDir sources;
        std::unique_ptr<ConversionSession> session;
        std::unique_ptr<CConvertDlg> window;
        int questions = 0; // asked before quitting
        bool answer = true;
        QString queueFile = {};
    };
    void startWindowBatch(const QString &root, WindowBatch &run);
    void checkNoStrayTools();

    QTemporaryDir m_dir;
    QString m_clip;     // 3 s, 320x240, MPEG-4 and MP3
    QString m_longClip; // 20 s, 640x480: long enough to interrupt, large enough to fill a small disk
    // Ends in a slash, since tool names are appended to it directly.
    QString m_toolDir;
    // The folders to unmount after the running test.
    QStringList m_mounts;
};

void TstFaults::initTestCase()
{
    // As a subreaper this process inherits the children of a zepora-cli that has died. Without
    // that, tools orphaned by a killed run would go to another process and strayTools() could not
    // see them.
    QVERIFY(becomeChildSubreaper());
    m_clip = m_dir.filePath("clip.avi");
    QVERIFY(makeClip(m_clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "320x240", "25", 3));
    m_longClip = m_dir.filePath("long.avi");
    QVERIFY(
        makeClip(m_longClip, {"-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame"}, "640x480", "25", 20));
    m_toolDir = m_dir.filePath("tools/");
    // Tests that use the engine directly take their tools from this folder; linkedToolFolder makes
    // altered views of it.
    QVERIFY(DeployStoredTools(m_toolDir));
}

void TstFaults::cleanup()
{
    // The lazy unmount detaches a volume even while some process still has a file open on it, so a
    // busy volume does not outlive its test.
    for (const QString &folder : std::as_const(m_mounts))
        runProgram("umount", {"-l", folder});
    m_mounts.clear();
    // Runs after each test and each data row, so a tool left running is put down to the case that
    // started it.
    checkNoStrayTools();
}

void TstFaults::cleanupTestCase()
{
    // The list has one line per noted case, so the number printed is that of the cases that came
    // through to their note.
    const QString summary = QStringLiteral("Fault suite: %1 cases\n  ").arg(g_summary.size()) +
                            g_summary.join(QStringLiteral("\n  ")) + '\n';
    qInfo("%s", qPrintable(summary));
    // Also beside the build, where the test command prints it after a passing run.
    const QString buildDir = qEnvironmentVariable("ZEPORA_BINARY_DIR");
    if (!buildDir.isEmpty())
        writeBytes(buildDir + "/fault-summary.txt", summary.toUtf8());
}

// Waits up to ten seconds, because tools that have been told to end may need a moment. Some tests
// call it in the middle as well, so that one step's tools cannot be taken for those of the next.
void TstFaults::checkNoStrayTools()
{
    QStringList stray;
    QTRY_VERIFY_WITH_TIMEOUT((stray = strayTools()).isEmpty(), 10000);
    if (!stray.isEmpty()) {
        for (const ChildProcess &child : childProcesses())
            ::kill(pid_t(child.pid), SIGKILL);
        QFAIL(qPrintable("tools left running: " + stray.join(", ")));
    }
}

bool TstFaults::makeSource(const QString &kind, const QString &path)
{
    if (kind == "clip")
        return QFile::copy(m_clip, path);
    if (kind == "zero")
        return writeBytes(path, {});
    if (kind == "garbage")
        return writeBytes(path, garbage(200000));
    // Cutting the front third keeps the AVI's header, which still states the length of the whole
    // clip.
    if (kind == "first third") {
        QFile clip(m_clip);
        return clip.open(QIODevice::ReadOnly) && writeBytes(path, clip.read(clip.size() / 3));
    }
    if (kind == "audio only")
        return ffmpeg({"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "libmp3lame", path});
    if (kind == "no audio")
        return ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-c:v", "mpeg4", path});
    // The test picture has no end of its own; -frames:v 1 stops it after one picture.
    if (kind == "one frame")
        return ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-frames:v", "1", "-c:v",
                       "mpeg4", path});
    // 0.04 s is the length of one picture at 25 per second, so the endless sine ends together with
    // the picture.
    if (kind == "one frame with sound")
        return ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine",
                       "-frames:v", "1", "-t", "0.04", "-c:v", "mpeg4", "-c:a", "libmp3lame", path});
    // 12000 bytes reach past the header and keep little of the clip; the row using this kind
    // expects a conversion with a warning.
    if (kind == "cut after header") {
        QFile clip(m_clip);
        return clip.open(QIODevice::ReadOnly) && writeBytes(path, clip.read(12000));
    }
    if (kind == "index cut") {
        // The index of an MP4 made this way comes last: the file ends inside it.
        const QString whole = path + ".whole.mp4";
        QFile made(whole);
        // The order in this chain counts: the whole file has to be made before it can be opened,
        // and it is removed at the end so that the source stands alone in its folder. The last
        // 2000 bytes are dropped, which cuts into the index.
        return makeClip(whole, {"-c:v", "libx264", "-c:a", "aac"}, "320x240", "25", 3) &&
               made.open(QIODevice::ReadOnly) && writeBytes(path, made.read(made.size() - 2000)) &&
               made.remove();
    }
    if (kind == "noise in the picture") {
        // A WebM whose data is noise from a third of the file on.
        const QString whole = path + ".whole.webm";
        QFile made(whole);
        if (!makeClip(whole, {"-c:v", "libvpx", "-b:v", "300k", "-c:a", "libvorbis"}, "320x240", "25", 4) ||
            !made.open(QIODevice::ReadOnly))
            return false;
        // The noise is as long as the part it replaces, so the file keeps its size: a file of 300
        // kB keeps its first 100 kB and gets 200 kB of noise.
        const QByteArray start = made.read(made.size() / 3);
        return writeBytes(path, start + garbage(int(made.size() - start.size()))) && made.remove();
    }
    if (kind == "3840x2160")
        return makeClip(path, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "3840x2160", "25", 1);
    // Both sides are odd, while the encoders' picture format, with colour at half the resolution,
    // wants even ones.
    if (kind == "161x121")
        return makeClip(path, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "161x121", "25", 2);
    return false;
}

void TstFaults::badSources_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("expect");
    QTest::addColumn<QString>("reason"); // the failure's reason, where it is always the same
    // A row that gives five values leaves the reason empty, and an empty reason is not compared.
    const struct {
        const char *tag, *fileName, *kind, *type;
        Expect expect;
        QString reason = {};
    } cases[] = {
        {"zero bytes", "zero.avi", "zero", "avi", Failed},
        {"garbage", "garbage.avi", "garbage", "avi", Failed},
        // A download cut short converts as far as it goes, with a warning; it used to fail.
        {"first third of a real file", "third.avi", "first third", "mp4", Warned},
        {"AVI cut after its header", "header.avi", "cut after header", "3gp", Warned},
        {"MP4 whose index is cut", "index.mp4", "index cut", "avi", Failed,
         FailureSourceText(FailureKind::DamagedSource)},
        // What comes before the noise converts, with a warning; it used to fail.
        {"WebM whose picture turns to noise, 3gp", "noise.webm", "noise in the picture", "3gp", Warned},
        {"WebM whose picture turns to noise, iphone", "noise.webm", "noise in the picture", "iphone",
         Warned},
        {"audio only", "audio.mp3", "audio only", "avi", Failed,
         FailureSourceText(FailureKind::SourceWithoutPicture)},
        {"video without audio, avi", "silent.avi", "no audio", "avi", Converted},
        {"video without audio, mp4", "silent.avi", "no audio", "mp4", Converted},
        {"video without audio, 3gp", "silent.avi", "no audio", "3gp", Converted},
        {"video without audio, psp", "silent.avi", "no audio", "psp", Converted},
        {"one frame, mp4", "one.avi", "one frame", "mp4", Converted},
        // The sound exported for it is a single MP3 frame, which no reader takes for MP3: the
        // MP4 goes without it.
        {"one frame with sound, mp4", "one.avi", "one frame with sound", "mp4", Converted},
        // The encoder's PSP file of a single picture holds no picture that decodes until its picture
        // is given a duration; it was once called converted, then failed.
        {"one frame with sound, psp", "one.avi", "one frame with sound", "psp", Converted},
        {"3840x2160", "uhd.avi", "3840x2160", "iphone", Converted},
        {"161x121", "odd.avi", "161x121", "3gp", Converted},
        {"name with blanks", "a name  with blanks.avi", "clip", "avi", Converted},
        {"Chinese name", "中文 文件名.avi", "clip", "mp4", Converted},
        {"double quote in the name", "say \"cheese\".avi", "clip", "avi", Converted},
        {"apostrophe in the name", "it's here.avi", "clip", "3gp", Converted},
        {"leading dash", "-o out.avi", "clip", "avi", Converted},
        {"newline in the name", "two\nlines.avi", "clip", "mp4", Converted},
    };
    // The names go through fromUtf8 because some are Chinese. The enum is stored as an int, which
    // is what the column was declared to hold.
    for (const auto &c : cases)
        QTest::newRow(c.tag) << QString::fromUtf8(c.fileName) << c.kind << c.type << int(c.expect)
                             << c.reason;
    // The longest name a Linux file system takes: 255 bytes.
    // clang-format off
    QTest::newRow("255-byte name") << QString(251, QLatin1Char('n')) + ".avi" << "clip" << "avi" << int(Converted) << QString();
    // clang-format on
}

// Runs one source through zepora-cli and checks that the exit code, the printed line and the files
// on disk tell the same story. The names the conversion could take from the clock are already
// taken, so it has to find a free one without touching those files.
void TstFaults::badSources()
{
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    QFETCH(QString, type);
    QFETCH(int, expect);
    QFETCH(QString, reason);
    QTemporaryDir sources;
    const QString source = sources.filePath(fileName);
    QVERIFY(makeSource(kind, source));
    const QString root =
        m_dir.filePath(QStringLiteral("root-%1").arg(QTest::currentDataTag()).replace('\n', ' '));
    const QString day = OutputDirFor(root, QDate::currentDate());
    // This creates the root along with the day's folder. The program refuses a root that does not
    // exist, so without this step each row would end in a usage error.
    plantEarlierOutputs(day);
    // Both snapshots are taken before the program starts; the earlier outputs have to be in place
    // by then to be part of the second one.
    const auto sourcesBefore = snapshot(sources.path());
    const auto outputsBefore = snapshot(root);

    const ProgramRun run =
        runSeparated(ZEPORA_CLI_PATH, {"convert", type, "--out-root", root, source}, {}, 300000);
    // 0 means that no file failed and 1 that at least one did. A 2 would be a refused command
    // line, and other values point to a crash or a run that did not end properly.
    QVERIFY2(run.exitCode == 0 || run.exitCode == 1,
             qPrintable("exit " + QString::number(run.exitCode) + ": " + run.err.right(500)));
    // The marks are matched with the tabs around them, so a file name or a message containing the
    // same word is not taken for one.
    const bool failedShown = run.out.contains("\tFAILED\t");
    const bool warningShown = run.out.contains("\tWARNING\t");
    // The code and the text have to agree in both directions: a failure line with exit 0 fails the
    // case, and so does exit 1 without such a line.
    QCOMPARE(run.exitCode == 0, !failedShown);

    QStringList made = QDir(day).entryList(QDir::Files);
    // What remains in the day's folder after the planted files are taken out was made by this run.
    for (const QString &earlier : outputsBefore.keys())
        made.removeAll(QFileInfo(earlier).fileName());
    // Counts files with the type's own extension. The PSP's .THM picture is thereby left out, so
    // one conversion gives one final file.
    const QStringList finals =
        made.filter(QRegularExpression(QRegularExpression::escape(extensionOf(type)) + "$"));
    if (!failedShown) {
        // A success names its file, and the file holds the video.
        QCOMPARE(finals.size(), 1);
        QVERIFY(run.out.contains(QFile::encodeName(finals[0])));
        const MediaInfo media = probe(QDir(day).filePath(finals[0]));
        // A file that exists but holds no picture stream would still be a false success.
        QVERIFY2(media.firstOf("video"), qPrintable(finals[0]));
    } else {
        QCOMPARE(finals, QStringList());
    }
    // A failure outranks a warning, in case the output holds both marks.
    const Expect shownAs = failedShown ? Failed : warningShown ? Warned : Converted;
    QVERIFY2(
        expect == Either || expect == shownAs,
        qPrintable(
            QStringLiteral("expected %1: %2").arg(kExpectNames[expect], QString::fromLocal8Bit(run.out))));
    // A failure or a warning is told in the user's words, never in a tool's.
    const QString shown = QString::fromLocal8Bit(run.out.split('\t').constLast().trimmed());
    // The program speaks Chinese here, so a message without a single Chinese character would be a
    // tool's own text passed through.
    if (warningShown)
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(shown));
    if (failedShown) {
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(shown));
        QVERIFY2(reason.isEmpty() || shown == reason, qPrintable(shown));
    }
    // Compares the whole folder, so a file left beside the source fails the case as a changed
    // source does.
    QCOMPARE(snapshot(sources.path()), sourcesBefore);
    const auto outputsAfter = snapshot(root);
    // Looks up the planted files one by one, because the new output is meant to be there as well.
    // A deleted file gives an empty value, which equals no digest.
    for (auto it = outputsBefore.begin(); it != outputsBefore.end(); ++it)
        QCOMPARE(outputsAfter.value(it.key()), it.value());
    note(failedShown    ? "failed: " + shown
         : warningShown ? "converted, with a warning: " + shown
                        : "converted");
}

// The second column separates the two answers: a root that cannot be a folder is refused with exit
// 2 before any work, while a volume that fails in use gives exit 1 and a failure for the file.
void TstFaults::badOutputRoots_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usageError"); // refused before any conversion starts
    QTest::newRow("missing folder") << "missing" << true;
    QTest::newRow("a regular file") << "file" << true;
    QTest::newRow("below a regular file") << "below file" << true;
    QTest::newRow("read-only volume") << "read-only" << false;
    QTest::newRow("volume fills up during the conversion") << "full" << false;
    QTest::newRow("volume fills up under two files at once") << "full, two at once" << false;
}

void TstFaults::badOutputRoots()
{
    QFETCH(QString, kind);
    QFETCH(bool, usageError);
    const QString base = m_dir.filePath("roots-" + kind);
    QVERIFY(QDir().mkpath(base));
    QString root = base + "/root";
    QString source = m_clip;
    if (kind == "file" || kind == "below file") {
        QVERIFY(writeBytes(base + "/root", "a file, not a folder"));
        // The path now leads through a regular file, so no folder can be created there.
        if (kind == "below file")
            root += "/inside";
    } else if (kind == "read-only" || kind.startsWith("full")) {
        // 400 kB is room enough to start writing but not for the long clip's output. The read-only
        // volume fails at the first write, whatever its size.
        const QStringList options =
            kind != "read-only" ? QStringList{"-o", "size=400k"} : QStringList{"-o", "ro,size=1m"};
        if (!mount(options, root))
            QSKIP("this machine lets no test mount a small volume (needs root and mount rights)");
        // Recorded right after mounting, so that cleanup() unmounts the volume even if a later
        // check ends the test early.
        m_mounts << root;
        if (kind.startsWith("full"))
            source = m_longClip; // some 3 MB of output for a volume of 400 kB
    }
    QStringList arguments{"convert", "avi", "--out-root", root, source};
    // With two files converting side by side, either of them may be the one that meets the full
    // volume first.
    if (kind == "full, two at once") {
        // A second source of the same size, converted beside the first.
        const QString second = base + "/second.avi";
        QVERIFY(QFile::copy(m_longClip, second));
        arguments << second << "--jobs"
                  << "2";
    }
    // Both clips lie directly in m_dir, so this covers the whole working folder, the output root
    // and its mounted volume included. The comparison after the run therefore also finds files
    // left behind.
    const auto sourceBefore = snapshot(QFileInfo(source).absolutePath());

    const ProgramRun run = runSeparated(ZEPORA_CLI_PATH, arguments, {}, 300000);
    QCOMPARE(run.exitCode, usageError ? 2 : 1);
    if (usageError)
        QVERIFY2(run.err.contains("no output folder: \"" + QFile::encodeName(root) + "\""),
                 run.err.constData());
    else
        QVERIFY2(run.out.contains("\tFAILED\t"), run.out.constData());
    // The line of a converted file ends with the path of its output, so ".avi" before a newline
    // would be a success that did not happen.
    QVERIFY2(!run.out.contains(".avi\n"), run.out.constData());
    QCOMPARE(snapshot(QFileInfo(source).absolutePath()), sourceBefore);
    if (kind.startsWith("full")) {
        // Whichever file ran out of room, and whenever: each failed file says the volume is full.
        for (const QByteArray &line : run.out.split('\n'))
            if (line.contains("\tFAILED\t"))
                QVERIFY2(line.endsWith("\t" + FailureText(FailureKind::VolumeFull).toUtf8()),
                         run.out.constData());
        // The cut-short output is gone again, so the volume is not left full.
        QCOMPARE(QDir(OutputDirFor(root, QDate::currentDate())).entryList(QDir::Files), QStringList());
    }
    note(usageError ? "refused: " + QString::fromLocal8Bit(run.err.trimmed())
                    : "failed: " + QString::fromLocal8Bit(run.out.split('\t').constLast().trimmed()));
}

// Builds a tool folder out of links to the deployed tools, with the named ones missing. A missing
// tool serves as the fault itself, or leaves its name free for a script. Writing a script over a
// link instead would go through to the shared tool and spoil the later tests.
QString TstFaults::linkedToolFolder(const QString &name, const QStringList &leaveOut)
{
    QString folder = m_dir.filePath("tools-" + name + "/");
    QDir().mkpath(folder);
    // Folders are linked like files, so whatever the tools keep in them is still found beside the
    // links.
    for (const QString &entry : QDir(m_toolDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (!leaveOut.contains(entry))
            QFile::link(m_toolDir + entry, folder + entry);
    return folder;
}

TstFaults::BatchRun TstFaults::runBatch(
    const QString &toolDir, const QString &type, const QStringList &files, const QString &outDir,
    const std::function<void(ConversionSession &, int, int)> &onTool,
    const std::function<void(ConversionSession &, const QString &)> &onFile, int silenceLimitMs)
{
    BatchRun outcome;
    const std::optional<OutputType> outputType = OutputTypeFromCliName(type);
    if (!outputType)
        return outcome;
    OutputPanel panel;
    ApplyOutputProfile(panel, *outputType);
    QString folder = outDir + '/';
    ConversionSession session({toolDir, {}, [folder] { return folder; }});
    session.setChoice(ChoiceFromPanel(panel));
    SourceQueue &queue = session.queue();
    if (silenceLimitMs)
        session.setToolSilenceLimit(silenceLimitMs);
    int tools = 0;
    connect(&session, &ConversionSession::toolStarted, &session, [&](const QString &) {
        if (onTool)
            onTool(session, tools, int(outcome.succeeded.size()));
        ++tools;
    });
    connect(&session, &ConversionSession::fileStarted, &session, [&](quint64 id, const QString &) {
        if (onFile)
            onFile(session, queue.find(id)->shownPath);
    });
    // A stopped file is neither converted nor failed.
    connect(&session, &ConversionSession::fileFinished, &session,
            [&](quint64, const FileOutcome &finished) {
                if (finished.kind == OutcomeKind::Stopped)
                    return;
                outcome.succeeded << finished.converted();
                outcome.warned << (finished.kind == OutcomeKind::ConvertedWithWarning);
                outcome.finalFiles << finished.finalFile();
                outcome.reasons << FailureSourceText(finished.failure);
                outcome.details << finished.details;
            });
    for (const QString &file : files)
        queue.add(file);
    if (!QTest::qWaitFor([&queue] { return !queue.isProbing(); }, 20000))
        return outcome;
    QSignalSpy finished(&session, &ConversionSession::batchFinished);
    if (!session.start())
        return outcome;
    outcome.ended = finished.wait(240000);
    return outcome;
}

// The HD type's first pass within a size limit writes its statistics into a folder of the
// program's own under TMPDIR; a TMPDIR of 3.8 KB failed the file as a generic tool error (or as a
// full disk, with the output's disk empty). It says the temporary folder is full, and leaves
// nothing there.
void TstFaults::fullTemporaryFolderIsSaid()
{
    const QString base = m_dir.filePath("full-temporary-folder");
    const QString temporary = base + "/tmp";
    if (!mount({"-o", "size=3800"}, temporary))
        QSKIP("this machine lets no test mount a small volume (needs root and mount rights)");
    m_mounts << temporary;
    const QString root = base + "/root";
    QVERIFY(QDir().mkpath(root));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temporary);
    cli.setProcessEnvironment(environment);
    cli.start(ZEPORA_CLI_PATH, {"convert", "hd", "--max-size", "5", "--out-root", root, m_clip});
    QVERIFY(cli.waitForFinished(300000));
    const QByteArray out = cli.readAllStandardOutput();
    QCOMPARE(cli.exitCode(), 1);
    QVERIFY2(out.contains("\tFAILED\t" + FailureSourceText(FailureKind::TemporaryFolderFull).toUtf8()),
             out.constData());
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QCOMPARE(snapshot(root), (QMap<QString, QByteArray>()));
    note("failed: " + FailureSourceText(FailureKind::TemporaryFolderFull) + ", nothing left");
}

// The tool column names the one to blame. The details have to begin with that name, so a failure
// put down to another tool in the chain fails the row.
void TstFaults::failingTools_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("reason");  // what the user is told
    QTest::addColumn<QString>("details"); // and what the details say, in part
    // clang-format off
    QTest::newRow("encoder removed after start") << "avi" << "removed" << "mencoder" << FailureSourceText(FailureKind::ToolNotStarted) << "could not be started";
    QTest::newRow("muxer removed after start") << "mp4" << "removed" << "mp4creator" << FailureSourceText(FailureKind::ToolNotStarted) << "could not be started";
    QTest::newRow("encoder killed mid-run") << "avi" << "killed" << "mencoder" << FailureSourceText(FailureKind::ToolCrashed) << "crashed";
    QTest::newRow("audio encoder killed in the mp4 pass") << "mp4" << "killed" << "ffmpeg" << FailureSourceText(FailureKind::ToolCrashed) << "crashed";
    // The PSP's first ffmpeg: its 480x272 frame is not the 4:3 clip's shape, so the picture goes
    // through the feed. The encoder reading its pipe is ended, never blamed.
    QTest::newRow("picture feed killed mid-run") << "psp" << "killed" << "ffmpeg" << FailureSourceText(FailureKind::ToolCrashed) << "crashed";
    // This row needs the short silence limit given further down, since its script prints nothing
    // for ten minutes.
    QTest::newRow("encoder hangs without output") << "avi" << "hangs" << "mencoder" << FailureSourceText(FailureKind::ToolHung) << "printed nothing";
    // An exit code of 0 is not enough for success: the muxer has to have written its file too.
    QTest::newRow("muxer writes nothing and exits 0") << "iphone" << "writes nothing" << "mp4creator" << FailureSourceText(FailureKind::NothingWritten) << "wrote nothing";
    // clang-format on
}

void TstFaults::failingTools()
{
    QFETCH(QString, type);
    QFETCH(QString, fault);
    QFETCH(QString, tool);
    QFETCH(QString, reason);
    QFETCH(QString, details);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString toolDir = linkedToolFolder(tag, fault == "killed" ? QStringList() : QStringList{tool});
    if (fault == "hangs" || fault == "writes nothing") {
        const QByteArray body = fault == "hangs" ? "#!/bin/sh\nexec sleep 600\n" : "#!/bin/sh\nexit 0\n";
        QVERIFY(writeBytes(toolDir + tool, body));
        QFile(toolDir + tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QTemporaryDir sources;
    const QString source = sources.filePath("clip.avi");
    QVERIFY(QFile::copy(m_clip, source));
    const auto before = snapshot(sources.path());
    const QString outDir = m_dir.filePath("out-" + tag);

    const auto killTool = [&](ConversionSession &session, int, int) {
        if (fault != "killed")
            return;
        // Once the tool runs, it is killed from outside, as by the system or the user: as soon as
        // it is seen, however fast the machine, so that it never gets to end by itself first.
        auto *watch = new QTimer(&session);
        QObject::connect(watch, &QTimer::timeout, watch, [watch, tool] {
            if (const qint64 pid = runningChild(tool.toLocal8Bit())) {
                ::kill(pid_t(pid), SIGKILL);
                watch->stop();
            }
        });
        watch->start(5);
    };
    const BatchRun run =
        runBatch(toolDir, type, {source}, outDir, killTool, {}, fault == "hangs" ? 1500 : 0);
    QVERIFY(run.ended);
    QCOMPARE(run.succeeded, QList<bool>{false});
    QCOMPARE(run.reasons[0], reason);
    QVERIFY2(run.details[0].startsWith(tool + ": ") && run.details[0].contains(details),
             qPrintable(run.details[0]));
    QCOMPARE(snapshot(sources.path()), before);
    note("failed: " + run.reasons[0] + " (" + run.details[0].section('\n', 0, 0) + ")");
}

void TstFaults::controlsAtEveryStep_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("action");
    // Five types and two actions make ten rows, each of which goes through all steps of its type.
    for (const char *type : {"avi", "mp4", "3gp", "psp", "iphone"})
        for (const char *action : {"pause and continue", "stop"})
            QTest::addRow("%s, %s", type, action) << type << action;
}

void TstFaults::controlsAtEveryStep()
{
    QFETCH(QString, type);
    QFETCH(QString, action);
    // How many tools a plain run of the type starts.
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    int steps = 0;
    const BatchRun plain = runBatch(m_toolDir, type, {m_clip}, m_dir.filePath("plain-" + tag),
                                    [&steps](ConversionSession &, int, int) { ++steps; });
    QVERIFY(plain.ended && plain.succeeded == QList<bool>{true});
    QVERIFY(steps >= 1);
    const auto before = snapshot(m_clip);

    QStringList results;
    for (int step = 0; step < steps; ++step) {
        const QString outDir = m_dir.filePath(QStringLiteral("ctl-%1-%2").arg(tag).arg(step));
        int finishedAtStop = 0;
        const auto act = [&](ConversionSession &session, int tool, int finished) {
            if (tool != step)
                return;
            if (action == "stop") {
                finishedAtStop = finished;
                session.stop();
                return;
            }
            QVERIFY(session.pause());
            QTimer::singleShot(400, &session, [&session] { session.resume(); });
        };
        const BatchRun run = runBatch(m_toolDir, type, {m_clip}, outDir, act);
        QVERIFY2(run.ended, qPrintable(QStringLiteral("step %1 never ended").arg(step)));
        // The PSP's thumbnail is made of the file once checked and named: a Stop as it starts
        // finds the file converted, and lets the thumbnail end.
        if (action == "stop" && type == "psp" && step == steps - 1) {
            QCOMPARE(run.succeeded, QList<bool>{true});
            const QFileInfoList left =
                QDir(outDir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            QCOMPARE(left.size(), 2);
            for (const QFileInfo &file : left)
                QVERIFY2(file.size() > 0 && !file.fileName().startsWith('.'), qPrintable(file.fileName()));
            results << QStringLiteral("%1: converted, its thumbnail made").arg(step);
        } else if (action == "stop") {
            // Stopped: nothing is reported as converted, and nothing the stopped file's tools
            // wrote is left under any name, whole or cut short (the PSP thumbnail included).
            QVERIFY2(run.succeeded.count(true) == finishedAtStop,
                     qPrintable(QStringLiteral("step %1").arg(step)));
            const QStringList left = QDir(outDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
            QVERIFY2(left.isEmpty(),
                     qPrintable(QStringLiteral("step %1 left %2").arg(step).arg(left.join(','))));
            results << QStringLiteral("%1: stopped, nothing left").arg(step);
        } else {
            QCOMPARE(run.succeeded, QList<bool>{true});
            ExpectedMedia whole;
            whole.duration = 3;
            const QString mismatch = mediaMismatch(run.finalFiles[0], whole);
            QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("step %1: %2 (%3 s)")
                                                        .arg(step)
                                                        .arg(mismatch)
                                                        .arg(probe(run.finalFiles[0]).duration)));
            results << QStringLiteral("%1: converted").arg(step);
        }
        checkNoStrayTools();
    }
    QCOMPARE(snapshot(m_clip), before);
    note(QStringLiteral("%1 tools; ").arg(steps) + results.join(", "));
}

void TstFaults::sourcesChangedDuringTheBatch_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QList<int>>("expect"); // for the first and the second file
    // The rows differ in which of the two files is touched. The other one has to convert as usual,
    // which shows that one bad source does not bring down the rest of the batch.
    QTest::newRow("next source deleted") << "delete next" << QList<int>{Converted, Failed};
    QTest::newRow("next source replaced by garbage") << "garbage next" << QList<int>{Converted, Failed};
    // Either result is allowed for the deleted source: a tool that already has the file open can
    // read on to its end on Linux, while one that opens it later finds nothing.
    QTest::newRow("own source deleted while converting") << "delete own" << QList<int>{Either, Converted};
    // Its header still claims the whole length, and its measure, beside the encoder, finds it cut
    // short: the output holds what is left of it, with a warning. It used to fail.
    QTest::newRow("own source cut short as it converts") << "cut own" << QList<int>{Warned, Converted};
}

void TstFaults::sourcesChangedDuringTheBatch()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, expect);
    QTemporaryDir sources;
    const QString first = sources.filePath("first.avi");
    const QString second = sources.filePath("second.avi");
    QVERIFY(QFile::copy(m_clip, first) && QFile::copy(m_clip, second));
    const auto onFile = [&](ConversionSession &, const QString &source) {
        if (source != first)
            return;
        if (change == "delete next")
            QFile::remove(second);
        else if (change == "garbage next")
            writeBytes(second, garbage(100000));
        else if (change == "cut own")
            QFile::resize(first, QFileInfo(first).size() / 3);
        else
            QFile::remove(first);
    };
    const BatchRun run =
        runBatch(m_toolDir, "mp4", {first, second}, m_dir.filePath("changed-" + change), {}, onFile);
    QVERIFY(run.ended);
    QCOMPARE(run.succeeded.size(), 2);
    QStringList results;
    for (int i = 0; i < 2; ++i) {
        if (expect[i] != Either) {
            QCOMPARE(run.succeeded[i], expect[i] == Converted || expect[i] == Warned);
            QCOMPARE(run.warned[i], expect[i] == Warned);
        }
        if (run.succeeded[i])
            QVERIFY(probe(run.finalFiles[i]).firstOf("video"));
        results << (run.warned[i]
                        ? "converted, with a warning (" + run.details[i].section('\n', 0, 0) + ")"
                    : run.succeeded[i]
                        ? QStringLiteral("converted")
                        : "failed: " + run.reasons[i] + " (" + run.details[i].section('\n', 0, 0) + ")");
    }
    note(results.join("; "));
}

void TstFaults::attacksAndMishapsAroundTheFiles_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind :
         {"tool folder is a link to a shared folder", "tool name is a link to a file elsewhere",
          "settings file is a pipe", "two conversions in the same second",
          "psp numbers taken by a thumbnail and a dangling link", "name forging the prober's lines",
          "source names with pattern characters", "values no tool can take", "a language asked as a locale",
          "a relative name that is not text", "the saved list is a pipe", "the saved list is a link"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// What another local user, a planted file or plain bad luck can put in the program's way, through
// zepora-cli: a home of its own for each case, so the tool folder and settings are the case's.
void TstFaults::attacksAndMishapsAroundTheFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir home;
    const QString data = home.filePath("data");
    const QString config = home.filePath("config");
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(config));
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    const QString toolFolder = data + "/ZPX";
    constexpr char kVictimList[] = R"({"version": 1, "files": []})";
    const QString root = home.filePath("root");
    QVERIFY(QDir().mkpath(root));
    const QString day = OutputDirFor(root, QDate::currentDate());
    const auto convert = [&](const QString &type, const QString &source) {
        return runSeparated(ZEPORA_CLI_PATH, {"convert", type, "--out-root", root, source}, {}, 300000);
    };
    QString result;

    if (kind == "tool folder is a link to a shared folder") {
        const QString shared = home.filePath("shared");
        QVERIFY(QDir().mkpath(shared));
        QFile(shared).setPermissions(QFileDevice::Permissions(0x7755));
        QVERIFY(QFile::link(shared, toolFolder));
        const ProgramRun run = convert("avi", m_clip);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QFile::encodeName(toolFolder)), run.err.constData());
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        QCOMPARE(QFileInfo(shared).permissions(), QFileDevice::Permissions(0x7755));
        result = "refused, the shared folder untouched";
    } else if (kind == "tool name is a link to a file elsewhere") {
        const QString victim = home.filePath("victim");
        QVERIFY(writeBytes(victim, "not a tool"));
        QVERIFY(QDir().mkpath(toolFolder));
        QFile(toolFolder)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(QFile::link(victim, toolFolder + "/ffmpeg"));
        const ProgramRun run = runSeparated(ZEPORA_CLI_PATH, {"types"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(digestOf(victim), QCryptographicHash::hash("not a tool", QCryptographicHash::Sha1));
        QVERIFY(!QFileInfo(toolFolder + "/ffmpeg").isSymLink() &&
                QFileInfo(toolFolder + "/ffmpeg").isExecutable());
        result = "link replaced, its target untouched";
    } else if (kind == "settings file is a pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(config + "/ZPX.conf").constData(), 0600), 0);
        const ProgramRun run = convert("avi", m_clip);
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        QVERIFY(run.err.contains("not a regular file"));
        result = "converted, the pipe taken as no settings";
    } else if (kind == "two conversions in the same second") {
        QProcess first;
        QProcess second;
        for (QProcess *cli : {&first, &second})
            cli->start(ZEPORA_CLI_PATH, {"convert", "avi", "--out-root", root, m_clip});
        for (QProcess *cli : {&first, &second})
            QVERIFY(cli->waitForFinished(300000) && cli->exitCode() == 0);
        const QString a =
            QString::fromLocal8Bit(first.readAllStandardOutput().split('\t').value(1).trimmed());
        const QString b =
            QString::fromLocal8Bit(second.readAllStandardOutput().split('\t').value(1).trimmed());
        QVERIFY2(a != b, qPrintable(a));
        ExpectedMedia whole;
        whole.duration = 3;
        for (const QString &output : {a, b})
            QVERIFY2(mediaMismatch(output, whole).isEmpty(),
                     qPrintable(output + ": " + mediaMismatch(output, whole)));
        QCOMPARE(QDir(day).entryList(QDir::Files).size(), 2);
        result = "two files, both whole";
    } else if (kind == "psp numbers taken by a thumbnail and a dangling link") {
        QVERIFY(QDir().mkpath(day));
        QVERIFY(writeBytes(day + "M4V00000.THM", "an earlier picture"));
        QVERIFY(QFile::link(home.filePath("outside.mp4"), day + "M4V00001.mp4"));
        const ProgramRun run = convert("psp", m_clip);
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        QVERIFY2(run.out.contains("M4V00002.mp4"), run.out.constData());
        QCOMPARE(digestOf(day + "M4V00000.THM"),
                 QCryptographicHash::hash("an earlier picture", QCryptographicHash::Sha1));
        QVERIFY(!QFileInfo::exists(home.filePath("outside.mp4")));
        result = "M4V00002, the picture and the link left alone";
    } else if (kind == "name forging the prober's lines") {
        const QString forged = home.filePath("x\nID_LENGTH=3600\nID_VIDEO_FORMAT=H264\ny.avi");
        QVERIFY(writeBytes(forged, garbage(100000)));
        const ProgramRun run = convert("avi", forged);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains("该视频文件无效"), run.out.constData());
        result = "refused as invalid";
    } else if (kind == "source names with pattern characters") {
        // Two sources of one name, and one source converted twice: a file each, none written over
        // or added to (a base is taken by a file of the type's own final extension).
        for (const char *folder : {"a", "b"}) {
            QVERIFY(QDir().mkpath(home.filePath(folder)));
            QVERIFY(QFile::copy(m_clip, home.filePath(QString(folder) + "/clip[1].avi")));
        }
        const QStringList sources = {home.filePath("a/clip[1].avi"), home.filePath("b/clip[1].avi")};
        const ProgramRun both =
            runSeparated(ZEPORA_CLI_PATH,
                         QStringList{"convert", "3gp", "--name", "source", "--out-root", root} << sources,
                         {}, 300000);
        QVERIFY2(both.exitCode == 0, both.out + both.err);
        QVERIFY2(!both.err.contains("QRegularExpression"), both.err.constData());
        for (int run = 0; run < 2; ++run) {
            const ProgramRun again =
                runSeparated(ZEPORA_CLI_PATH,
                             {"convert", "mp4", "--name", "source", "--out-root", root, sources[0]}, {},
                             300000);
            QVERIFY2(again.exitCode == 0, again.out + again.err);
        }
        QCOMPARE(QDir(day).entryList(QDir::Files, QDir::Name),
                 QStringList({"clip[1]-2.3gp", "clip[1]-2.mp4", "clip[1].3gp", "clip[1].mp4"}));
        ExpectedMedia whole;
        whole.duration = 3;
        for (const QString &name : QDir(day).entryList(QDir::Files)) {
            QVERIFY2(mediaMismatch(day + name, whole).isEmpty(),
                     qPrintable(mediaMismatch(day + name, whole)));
            QCOMPARE(probe(day + name).streams.size(), 2);
        }
        result = "four files, each whole with its two streams";
    } else if (kind == "values no tool can take") {
        const QList<QStringList> refusedCalls = {{"avi", "--fps", "0"},
                                                 {"avi", "--size", "0x0"},
                                                 {"avi", "--bitrate", "0"},
                                                 {"3gp", "--size", "320x240"}};
        for (const QStringList &call : refusedCalls) {
            const ProgramRun run =
                runSeparated(ZEPORA_CLI_PATH,
                             QStringList{"convert"} << call << QStringList{"--out-root", root, m_clip});
            QVERIFY2(run.exitCode == 2, qPrintable(call.join(' ') + ": " + run.out + run.err));
            QVERIFY(!run.err.isEmpty());
        }
        QVERIFY(!QFileInfo::exists(day)); // no file started, no tool run
        result = "refused before any tool, exit 2";
    } else if (kind == "a language asked as a locale") {
        const ProgramRun french = runSeparated(ZEPORA_CLI_PATH, {"--lang", "fr_FR", "types"});
        QCOMPARE(french.exitCode, 0);
        QVERIFY2(french.out.contains("Sony PS3 video"), french.out.constData());
        const ProgramRun upper = runSeparated(ZEPORA_CLI_PATH, {"--lang", "EN", "types"});
        QVERIFY2(upper.out.contains("Sony PS3 video"), upper.out.constData());
        const ProgramRun none = runSeparated(ZEPORA_CLI_PATH, {"--lang", "xx", "types"});
        QCOMPARE(none.exitCode, 0);
        QVERIFY2(none.err.contains("\"xx\" names no language"), none.err.constData());
        result = "English for fr_FR and EN, a warning for xx";
    } else if (kind == "a relative name that is not text") {
        const QByteArray folder = QFile::encodeName(home.filePath("odd"));
        QVERIFY(QDir().mkpath(home.filePath("odd")));
        QFile clip(m_clip);
        QVERIFY(clip.open(QIODevice::ReadOnly));
        const QByteArray bytes = clip.readAll();
        const int fd = ::open((folder + "/caf\xe9.avi").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        // The shell's glob, from the folder above, names the file by its own bytes, relative.
        const QString program = QString::fromLocal8Bit(ZEPORA_CLI_PATH);
        const ProgramRun probed = runSeparated("/bin/sh", {"-c", R"(cd "$1" && exec "$0" probe odd/caf*)",
                                                           program, home.path()});
        QVERIFY2(probed.exitCode == 0 && probed.out.contains("00:00:03"), probed.out + probed.err);
        const ProgramRun run =
            runSeparated("/bin/sh", {"-c", R"(cd "$1" && exec "$0" convert avi --out-root "$2" odd/caf*)",
                                     program, home.path(), root});
        QVERIFY2(run.exitCode == 0, run.out + run.err);
        ExpectedMedia whole;
        whole.duration = 3;
        const QString output = QString::fromLocal8Bit(run.out.split('\t').value(1).trimmed());
        QVERIFY2(mediaMismatch(output, whole).isEmpty(),
                 qPrintable(output + ": " + mediaMismatch(output, whole)));
        QCOMPARE(::unlink((folder + "/caf\xe9.avi").constData()), 0);
        result = "probed and converted";
    } else if (kind == "the saved list is a pipe" || kind == "the saved list is a link") {
        // The window keeps its list here; a pipe would hold it before it shows, a link would be
        // written through.
        const QString list = toolFolder + "/queue.json";
        const QString victim = home.filePath("victim");
        QVERIFY(QDir().mkpath(toolFolder));
        if (kind.endsWith("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
        } else {
            // A list another program keeps, which this one reads as its own.
            QVERIFY(writeBytes(victim, kVictimList));
            QVERIFY(QFile::link(victim, list));
        }
        ConversionSession session(SessionSetup{m_toolDir});
        QueueFileState state = QueueFileState::Read;
        if (kind.endsWith("pipe"))
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("zepora: " + list +
                                            " is not a regular file; the list is taken as missing"));
        session.keepListIn(list, &state);
        QCOMPARE(state, kind.endsWith("pipe") ? QueueFileState::Missing : QueueFileState::Read);
        session.queue().add(m_clip);
        QTRY_VERIFY_WITH_TIMEOUT(!session.queue().isProbing(), 20000);
        session.saveListNow();
        QVERIFY(QFileInfo(list).isFile() && !QFileInfo(list).isSymLink());
        if (kind.endsWith("link"))
            QCOMPARE(digestOf(victim), QCryptographicHash::hash(kVictimList, QCryptographicHash::Sha1));
        result = kind.endsWith("pipe") ? "the list taken as missing, the window shows"
                                       : "written as a file of its own, the link's target untouched";
    }
    note(result);
}

// The thumbnail's tool reads "%d" in a path as a picture number: the picture went to another name,
// or nowhere, and the file was called converted without a word.
void TstFaults::namesOfWorkAndOfOtherTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("present"); // in the day's folder before; "source:" is the source itself
    QTest::addColumn<QString>("made");    // the final file's name
    // An existing ".a10.part.avi" was written over and renamed to a10.avi.
    QTest::newRow("someone's work name") << "avi"
                                         << ".a10.part.avi"
                                         << "a10-2.avi";
    // A source of that name there was destroyed by converting another a10.mp4.
    QTest::newRow("a source named as a work file") << "mp4"
                                                   << "source:.a10.part.mp4"
                                                   << "a10-2.mp4";
    // An AVI of the base made phone MP4 number its output.
    QTest::newRow("another type's output") << "mp4"
                                           << "a10.avi"
                                           << "a10.mp4";
}

void TstFaults::namesOfWorkAndOfOtherTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, present);
    QFETCH(QString, made);
    const QString root =
        m_dir.filePath("names-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    const QString day = OutputDirFor(root, QDate::currentDate());
    QVERIFY(QDir().mkpath(day));
    QTemporaryDir sources;
    const QString source = sources.filePath("a10.mp4");
    QVERIFY(QFile::copy(m_clip, source));
    const bool isSource = present.startsWith("source:");
    const QString there = day + present.section(':', -1);
    if (isSource)
        QVERIFY(QFile::copy(m_clip, there));
    else
        QVERIFY(writeBytes(there, "someone's " + present.toUtf8()));
    const auto before = snapshot(there);
    const ProgramRun run =
        runSeparated(ZEPORA_CLI_PATH, {"convert", type, "--name", "source", "--out-root", root, source},
                     {}, 300000);
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(run.out.split('\t').value(1).trimmed())).fileName(), made);
    QCOMPARE(snapshot(there), before);
    QStringList left = QDir(day).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList expected{present.section(':', -1), made};
    expected.sort();
    QCOMPARE(left, expected);
    note(made + ", " + present.section(':', -1) + " untouched");
}

// The thumbnail's tool reads "%d" in a path as a picture number: the picture went to another name,
// or nowhere, and the file was called converted without a word.
void TstFaults::percentInTheOutputRootKeepsThePspThumbnail()
{
    // The name holds both a complete "%d" and a single percent sign at the end, the two forms a
    // tool that fills in numbers could stumble over.
    const QString root = m_dir.filePath("100%d of 50%");
    QVERIFY(QDir().mkpath(root));
    const ProgramRun run =
        runSeparated(ZEPORA_CLI_PATH, {"convert", "psp", "--out-root", root, m_clip}, {}, 300000);
    QVERIFY2(run.exitCode == 0, run.out.constData());
    const QString video = QString::fromLocal8Bit(run.out.split('\t').value(1).trimmed());
    QVERIFY2(video.endsWith("M4V00000.mp4"), qPrintable(video));
    // The thumbnail has the video's base name, so M4V00000.mp4 goes with M4V00000.THM. A size
    // above 0 rules out both a missing and an empty picture.
    const QString picture = BaseOf(video) + ".THM";
    QVERIFY2(QFileInfo(picture).size() > 0,
             qPrintable(QDir(QFileInfo(video).path()).entryList().join(',')));
    note("thumbnail beside the file");
}

// A Linux name is bytes: one that is not valid UTF-8 (an old Latin-1 name) was refused as an invalid
// video, since its text form names no file.
void TstFaults::nameThatIsNotTextConverts()
{
    QTemporaryDir sources;
    // The name is put together as bytes. e9 before a blank and a lone ff are both impossible in
    // UTF-8, so turning the name into text and back would not give the same file.
    const QByteArray native = QFile::encodeName(sources.path()) + "/caf\xe9 \xff.avi";
    QFile clip(m_clip);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    const auto before = snapshot(sources.path());
    const QString root = m_dir.filePath("root-not-text");
    QVERIFY(QDir().mkpath(root));
    // QProcess passes text: the shell's glob puts the name's own bytes on the command line.
    const QString program = QString::fromLocal8Bit(ZEPORA_CLI_PATH);
    // Just the folder is quoted, so the shell still expands caf* and passes on the bytes it finds.
    // exec replaces the shell, and the exit code is the program's own.
    const QString line = R"(exec "$0" convert mp4 --out-root "$1" "$2"/caf*)";
    const ProgramRun run = runSeparated("/bin/sh", {"-c", line, program, root, sources.path()});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    const QString output = QString::fromLocal8Bit(run.out.split('\t').value(1).trimmed());
    ExpectedMedia whole;
    whole.duration = 3;
    const QString mismatch = mediaMismatch(output, whole);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    QCOMPARE(snapshot(sources.path()), before);
    note("converted");
}

void TstFaults::usersOwnToolConfigurationChangesNothing_data()
{
    QTest::addColumn<QString>("file"); // under ~/.mplayer/
    QTest::addColumn<QByteArray>("content");
    // endpos=1 would end an encode after one second, which the comparison with the clip's 3
    // seconds shows. The quiet setting would take away the output the progress is read from.
    QTest::newRow("end position in mencoder.conf") << "mencoder.conf" << QByteArray("endpos=1\n");
    QTest::newRow("really-quiet in mencoder.conf") << "mencoder.conf" << QByteArray("really-quiet=yes\n");
    QTest::newRow("end position in the prober's config") << "config" << QByteArray("endpos=1\n");
}

// The tools read ~/.mplayer/ unless told not to: what the user keeps there for playing must not cut
// conversions short or silence their progress.
void TstFaults::usersOwnToolConfigurationChangesNothing()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    const QString folder = QDir::home().filePath(".mplayer");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(writeBytes(QDir(folder).filePath(file), content));
    const QString root = m_dir.filePath("config-" + file);
    QVERIFY(QDir().mkpath(root));
    const ProgramRun run =
        runSeparated(ZEPORA_CLI_PATH, {"convert", "avi", "--out-root", root, m_clip}, {}, 300000);
    // The folder goes right after the run and before the checks, so a failing row does not leave
    // its configuration to the tests that follow.
    QDir(folder).removeRecursively();
    QVERIFY2(run.exitCode == 0, run.out.constData());
    const QString output = QString::fromLocal8Bit(run.out.split('\t').value(1).trimmed());
    ExpectedMedia whole;
    whole.duration = 3;
    const QString mismatch = mediaMismatch(output, whole);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // A percentage followed by a carriage return is the progress line being redrawn.
    QVERIFY2(run.err.contains("%\r"), run.err.constData()); // the progress still reaches the user
    note("converted whole, with progress");
}

void TstFaults::cliInterruptedDuringABatch_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// The signal is sent once progress has been printed, when the encoder is at work. The long clip
// makes sure that there is still plenty to do at that moment.
void TstFaults::cliInterruptedDuringABatch()
{
    QFETCH(int, signal);
    QTemporaryDir sources;
    const QString source = sources.filePath("long.avi");
    QVERIFY(QFile::copy(m_longClip, source));
    const auto before = snapshot(sources.path());
    const QString root = m_dir.filePath(QStringLiteral("interrupted-%1").arg(signal));
    QVERIFY(QDir().mkpath(root));
    QProcess cli;
    cli.start(ZEPORA_CLI_PATH, {"convert", "mp4", "--out-root", root, source});
    QVERIFY(cli.waitForStarted());
    QByteArray err;
    // Each read takes the text out of the process's buffer, so the pieces are collected; a percent
    // sign in an earlier piece would be lost otherwise.
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("%"), 60000);
    ::kill(pid_t(cli.processId()), signal);
    QVERIFY(cli.waitForFinished(20000));
    // The program must catch the signal, tidy up and exit by itself. Being ended by the signal
    // would count as a crash here.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // The same code for both signals: 128 + 2, the shells' convention for an interrupt, although
    // SIGTERM has the number 15.
    QCOMPARE(cli.exitCode(), 130);
    QVERIFY(cli.readAllStandardOutput().contains("\tFAILED\tstopped"));
    QCOMPARE(snapshot(sources.path()), before);
    // No cut-short file under its final name, no raw streams: the day's folder is left empty.
    QCOMPARE(snapshot(root), (QMap<QString, QByteArray>()));
    note("exit 130, the file reported as stopped, nothing left");
}

// The first PSP file is done, its thumbnail being made beside the second, when the user stops:
// the thumbnail was deleted and the file reported converted without a word.
void TstFaults::cliInterruptedDuringTheNextFileKeepsTheThumbnail()
{
    const QString root = m_dir.filePath("interrupted-psp");
    QVERIFY(QDir().mkpath(root));
    QProcess cli;
    cli.start(ZEPORA_CLI_PATH, {"convert", "psp", "--out-root", root, m_clip, m_longClip});
    QVERIFY(cli.waitForStarted());
    QByteArray out;
    // A file's name is printed on the standard output once it is done, so seeing M4V00000 means
    // that the first video has its final name.
    QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains("M4V00000"), 120000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 130);
    const QString day = OutputDirFor(root, QDate::currentDate());
    // The thumbnail has to be there and not empty, even though the signal came while the second
    // file was at work. The second video must not exist under its final name.
    QVERIFY2(QFileInfo(day + "M4V00000.THM").size() > 0, qPrintable(QDir(day).entryList().join(',')));
    QVERIFY(QFileInfo(day + "M4V00000.mp4").size() > 0);
    QVERIFY(!QFileInfo::exists(day + "M4V00001.mp4"));
    note("the first file kept its thumbnail, the second stopped");
}

void TstFaults::cliInterruptedWhileFilesAreProbed_data()
{
    QTest::addColumn<QByteArray>("waitFor"); // the tool running when the signal comes
    QTest::newRow("300 names, the prober running") << QByteArray("mplayer");
    QTest::newRow("300 names, the first file converting") << QByteArray("mencoder");
}

// Interrupted while files were being probed, zepora-cli exited 134 about half the time
// ("corrupted double-linked list"): a probe destroyed at the end handed its end on into itself.
void TstFaults::cliInterruptedWhileFilesAreProbed()
{
    QFETCH(QByteArray, waitFor);
    QTemporaryDir sources;
    const QString first = sources.filePath("clip-000.mp4");
    QVERIFY(makeClip(first, {"-c:v", "libx264", "-c:a", "aac"}, "320x240", "25", 3));
    QStringList names{first};
    for (int i = 1; i < 300; ++i) {
        names << sources.filePath(QStringLiteral("clip-%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        QVERIFY(QFile::link(first, names.back()));
    }
    const QString root = m_dir.filePath("interrupted-probing-" + QString::fromLatin1(waitFor));
    QVERIFY(QDir().mkpath(root));
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        QProcess cli;
        cli.start(ZEPORA_CLI_PATH,
                  QStringList{"convert", "mp4", "--jobs", "2", "--out-root", root} + names);
        QVERIFY(cli.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(childOf(cli.processId(), waitFor) != 0, 60000);
        ::kill(pid_t(cli.processId()), SIGINT);
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() == 130, cli.readAllStandardError().right(2000).constData());
        checkNoStrayTools();
    }
    note(QStringLiteral("exit 130 in each of %1 rounds, no tool left").arg(kRounds));
}

void TstFaults::startWindowBatch(const QString &root, WindowBatch &run)
{
    QVERIFY(QDir().mkpath(root));
    WriteSettings(root, false, false);
    const QString source = run.sources.filePath("long.avi");
    QVERIFY(QFile::copy(m_longClip, source));
    run.session = std::make_unique<ConversionSession>(SessionSetup{m_toolDir});
    run.window = std::make_unique<CConvertDlg>(*run.session);
    run.window->OnInitDialog({[] {}, [](QString *) { return true; },
                              [] { QFAIL("no test may shut the computer down"); },
                              [&run](const QString &) {
                                  ++run.questions;
                                  return run.answer;
                              },
                              run.queueFile});
    run.window->show();
    run.window->OnDropFiles({source});
    QTRY_VERIFY_WITH_TIMEOUT(!run.window->queue().isProbing(), 20000);
    QSignalSpy tools(&run.window->session(), &ConversionSession::toolStarted);
    run.window->OnStart();
    QVERIFY(tools.wait(20000));
    QTRY_VERIFY(runningChild("mencoder") != 0);
}

void TstFaults::cliKilledLeavesWhatTheNextStartRemoves_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("avi killed") << "avi";
    QTest::newRow("mp4 killed") << "mp4";
}

// SIGKILL gives the program no chance to tidy up: the cut-short file under its output name (and the
// MP4 types' raw streams) stayed for good. The next start removes them, and nothing else.
void TstFaults::cliKilledLeavesWhatTheNextStartRemoves()
{
    QFETCH(QString, type);
    const QString root = m_dir.filePath("killed-" + type);
    QVERIFY(QDir().mkpath(root));
    const QString day = OutputDirFor(root, QDate::currentDate());
    // Makes the root along with the day's folder, so that an earlier output can be put there. It
    // must survive both the killed run and the tidying.
    QVERIFY(QDir().mkpath(day));
    QVERIFY(writeBytes(day + "earlier.avi", "an earlier output"));
    QProcess cli;
    cli.start(ZEPORA_CLI_PATH, {"convert", type, "--out-root", root, m_longClip});
    QVERIFY(cli.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("%"), 60000);
    // Kept before the kill, because QProcess forgets the number once the process has ended and the
    // record is looked up by it below.
    const qint64 killed = cli.processId();
    ::kill(pid_t(killed), SIGKILL);
    QVERIFY(cli.waitForFinished(20000));
    // The tools of a killed program have to end without its help. Some could otherwise still be
    // writing while the leftovers are counted.
    checkNoStrayTools();
    const QStringList leftBehind = QDir(day).entryList(QDir::Files | QDir::Hidden);
    // More than the earlier output has to be there; without a leftover the second half of the test
    // would have nothing to show.
    QVERIFY2(leftBehind.size() > 1, qPrintable(leftBehind.join(',')));
    // The killed run's private folder, as its record names it.
    QStringList privateFolders;
    const QDir records(WorkJournal::FolderIn(DefaultToolFolder()));
    // The record's file name begins with the number of the process that wrote it, which sorts out
    // the records of other runs.
    for (const QString &name : records.entryList({QStringLiteral("%1-*.json").arg(killed)}, QDir::Files)) {
        QFile record(records.filePath(name));
        QVERIFY(record.open(QIODevice::ReadOnly));
        privateFolders << QJsonDocument::fromJson(record.readAll()).object().value("folder").toString();
    }
    // One record for the one file under way. A missing record would leave the next start without
    // knowledge of what to remove.
    QCOMPARE(privateFolders.size(), 1);
    QVERIFY(QFileInfo(privateFolders[0]).isDir());
    // Work in progress has hidden names: under an output's name there is at most an empty file.
    for (const QString &name : QDir(day).entryList(QDir::Files))
        if (name != "earlier.avi")
            QVERIFY2(QFileInfo(day + name).size() == 0, qPrintable(name));

    // The next run makes an AVI whatever the killed run was making, so tidying up does not depend
    // on the type.
    const ProgramRun next =
        runSeparated(ZEPORA_CLI_PATH, {"convert", "avi", "--out-root", root, m_clip}, {}, 300000);
    QVERIFY2(next.exitCode == 0, next.out + next.err);
    QVERIFY2(next.err.contains("left half done"), next.err.constData());
    const QString made =
        QFileInfo(QString::fromLocal8Bit(next.out.split('\t').value(1).trimmed())).fileName();
    // The list is sorted because the new file's name comes from the clock and may stand before or
    // after "earlier.avi"; the folder's listing is sorted by name as well.
    QStringList kept = {"earlier.avi", made};
    kept.sort();
    QCOMPARE(QDir(day).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
    // The private folder lies outside the day's folder and is checked separately; its path was
    // read from the record before the second run could remove it.
    QVERIFY2(!QFileInfo::exists(privateFolders[0]), qPrintable(privateFolders[0]));
    QCOMPARE(digestOf(day + "earlier.avi"),
             QCryptographicHash::hash("an earlier output", QCryptographicHash::Sha1));
    note(QStringLiteral("%1 leftovers removed by the next start, the earlier output kept")
             .arg(leftBehind.size() - 1));
}

// The batch made its private folder for pipes as it was built, so a program killed before its first
// file (or between files) left an empty "zepora-pipes-*" in the temporary folder for good. Each
// file has a folder of its own now, named in its journal record.
void TstFaults::cliKilledOutsideAConversionLeavesNoPipeFolder()
{
    QTemporaryDir temporary;
    QTemporaryDir sources;
    // A pipe: the prober waits on it, and no file converts yet.
    const QString source = sources.filePath("waiting.avi");
    QVERIFY(::mkfifo(QFile::encodeName(source).constData(), 0600) == 0);
    const QString root = m_dir.filePath("killed-while-probing");
    QVERIFY(QDir().mkpath(root));
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temporary.path());
    cli.setProcessEnvironment(environment);
    cli.start(ZEPORA_CLI_PATH, {"convert", "avi", "--out-root", root, source});
    QVERIFY(cli.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(childOf(cli.processId(), "mplayer") != 0, 60000);
    ::kill(pid_t(cli.processId()), SIGKILL);
    QVERIFY(cli.waitForFinished(20000));
    checkNoStrayTools();
    QCOMPARE(QDir(temporary.path()).entryList({"zepora-pipes-*"}, QDir::AllEntries | QDir::Hidden),
             QStringList{});
    note("killed while probing, no pipe folder left");
}

// The work journal took a run for dead when its program's name did not begin with "zepora": a
// second start removed the live work files and pipe of a copy called "Zepora-cli", which failed.
void TstFaults::secondStartLeavesALiveCopyUnderAnotherNameAlone()
{
    const QString root = m_dir.filePath("copy-under-another-name");
    QVERIFY(QDir().mkpath(root));
    QTemporaryDir programs;
    const QString copy = programs.filePath("Zepora-cli");
    QVERIFY(QFile::copy(ZEPORA_CLI_PATH, copy));
    QProcess first;
    first.start(copy, {"convert", "mp4", "--out-root", root, m_longClip});
    QVERIFY(first.waitForStarted());
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += first.readAllStandardError()).contains("%"), 60000);
    const ProgramRun second =
        runSeparated(ZEPORA_CLI_PATH, {"convert", "avi", "--out-root", root, m_clip}, {}, 300000);
    QVERIFY2(second.exitCode == 0, second.out + second.err);
    QVERIFY2(!second.err.contains("left half done"), second.err.constData());
    QVERIFY(first.waitForFinished(300000));
    const QByteArray out = first.readAllStandardOutput();
    QVERIFY2(first.exitCode() == 0, out + err + first.readAllStandardError());
    const QString made = QString::fromLocal8Bit(out.split('\t').value(1).trimmed());
    QVERIFY2(QFileInfo(made).size() > 0, out.constData());
    note("the copy under another name converted, its work left alone");
}

void TstFaults::windowClosedDuringABatch()
{
    const QString root = m_dir.filePath("window-root");
    WindowBatch run;
    startWindowBatch(root, run);
    if (QTest::currentTestFailed())
        return;
    run.window->close();
    // As the program ends: the window goes, then its session.
    run.window.reset();
    run.session.reset();
    // Checked once window and session are gone, for the tools have to end with them.
    checkNoStrayTools();
    // What the encoder had written goes with it: no cut-short file is left under a final name.
    QCOMPARE(snapshot(root), (QMap<QString, QByteArray>()));
    note("window closed, no tool and no file left");
}

// The three ways of being ended from outside have to lead to the same result, so the test makes no
// difference between them.
void TstFaults::windowSignalledDuringABatch_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM to the window") << int(SIGTERM);
    QTest::newRow("SIGHUP to the window") << int(SIGHUP);
    QTest::newRow("SIGINT to the window") << int(SIGINT);
}

// Ended from outside (a logout, kill), the window ended at once and left a cut-short file under its
// output name. It is wired as the program wires it: the signal stops the batch, the row says so,
// and the program ends; nothing is left.
void TstFaults::windowSignalledDuringABatch()
{
    QFETCH(int, signal);
    const QString root = m_dir.filePath(QStringLiteral("signalled-root-%1").arg(signal));
    // Wired as the program wires it.
    InterruptWatcher interrupts;
    WindowBatch run;
    startWindowBatch(root, run);
    if (QTest::currentTestFailed())
        return;
    connect(&interrupts, &InterruptWatcher::interrupted, run.window.get(), &CConvertDlg::OnInterrupted);
    QSignalSpy finished(&run.window->session(), &ConversionSession::batchFinished);
    ::kill(::getpid(), signal);
    QVERIFY(finished.wait(20000));
    QCOMPARE(run.window->queue().entries().front().status, SourceStatus::Stopped);
    run.window.reset();
    run.session.reset();
    checkNoStrayTools();
    QCOMPARE(snapshot(root), (QMap<QString, QByteArray>()));
    note("stopped as by Stop, the row says so, nothing left");
}

void TstFaults::windowSignalledDuringABatchEndsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM ends the window's program") << int(SIGTERM);
    QTest::newRow("SIGHUP ends the window's program") << int(SIGHUP);
    QTest::newRow("SIGINT ends the window's program") << int(SIGINT);
}

// As the program runs: the signal stops the batch, saves the list and ends the event loop, whose
// end closes the window. The close saw the batch still stopping and asked whether to stop it; no
// one answers a question on a desktop being logged out of, and "No" kept the program for ever.
void TstFaults::windowSignalledDuringABatchEndsTheProgram()
{
    QFETCH(int, signal);
    const QString root = m_dir.filePath(QStringLiteral("signalled-program-%1").arg(signal));
    InterruptWatcher interrupts;
    WindowBatch run;
    run.answer = false; // whoever is asked keeps the program
    run.queueFile = m_dir.filePath(QStringLiteral("queue-%1.json").arg(signal));
    startWindowBatch(root, run);
    if (QTest::currentTestFailed())
        return;
    connect(&interrupts, &InterruptWatcher::interrupted, run.window.get(), &CConvertDlg::OnInterrupted);
    ::kill(::getpid(), signal);
    // A guard against a hang only: the program's loop ends at once.
    QTimer hang;
    hang.setSingleShot(true);
    connect(&hang, &QTimer::timeout, qApp, [] { QCoreApplication::exit(3); });
    hang.start(60000);
    const int ended = QApplication::exec();
    QCOMPARE(ended, 0);
    QCOMPARE(run.questions, 0);
    QVERIFY(!run.window->isVisible());
    QFile kept(run.queueFile);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY2(kept.readAll().contains("long.avi"), qPrintable(run.queueFile));
    run.window.reset();
    run.session.reset();
    checkNoStrayTools();
    QCOMPARE(snapshot(root), (QMap<QString, QByteArray>()));
    note("the program ended without a question, the list saved, nothing left");
}

ZEPORA_TEST_MAIN_IMPL(TstFaults, QApplication)
#include "tst_faults.moc"
