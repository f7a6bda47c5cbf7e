#include "startup/singleinstance.h"
#include "queue/queuefile.h"
#include "platform/socketpeer.h"
#include "settings/settingsstore.h"
#include "desktopfiles.h"
#include "testsupport.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <fcntl.h>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user ("nobody") who plays someone else: folders are given to them and forked children act as
// them, both of which only the superuser can do.
constexpr uid_t kOtherUid = 65534;

bool runningAsRoot() { return ::geteuid() == 0; }

// lstat's view of a path: a real folder of ours with mode 0700.
bool isOurPrivateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

bool isSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool giveToOtherUser(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), kOtherUid, kOtherUid) == 0;
}

// A folder of the test's own, made under /tmp and removed with everything in it at the end. A Unix
// socket's path holds at most 107 bytes: under a long TMPDIR, the socket names of the tests would
// not fit.
class ShortFolder {
public:
    ShortFolder()
    {
        QByteArray pattern = "/tmp/zst-XXXXXX";
        if (::mkdtemp(pattern.data()))
            m_path = QFile::decodeName(pattern);
    }
    ~ShortFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    ShortFolder(const ShortFolder &) = delete;
    ShortFolder &operator=(const ShortFolder &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }

private:
    QString m_path;
};

sockaddr_un socketAddress(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(),
                std::min<size_t>(encoded.size(), sizeof(address.sun_path) - 1));
    return address;
}

// A child process the test forked; killed and reaped if the test ends before it does.
struct ForkedChild {
    pid_t pid = -1;
    int exitCode = -1; // once it has ended: its exit code, or -1 when a signal ended it
    ~ForkedChild()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // True once it has ended (and been reaped).
    bool ended()
    {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return pid <= 0;
    }
};

// The text of the list the running program keeps, or empty.
QString keptText()
{
    QFile file(QueueFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts the real program with these arguments, waits until `done` holds (30 s at most) and ends it.
bool runUntil(const QStringList &arguments, const std::function<bool()> &done)
{
    QProcess program;
    program.start(ZEPORA_PATH, arguments);
    const bool reached = program.waitForStarted() && QTest::qWaitFor(done, 30000);
    program.terminate();
    program.waitForFinished(10000);
    return reached;
}

// A running copy listens: a second start now hands its files over.
bool runningCopyAnswers()
{
    QLocalSocket probe;
    probe.connectToServer(SingleInstance::DefaultName());
    return probe.waitForConnected(200);
}

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void secondStartAsksTheRunningCopyToShow();
    void nameLeftByACopyThatDiedIsTakenOver();
    void secondProgramEndsAtOnce();
    void chineseWithoutAFontSaysWhichPackage_data();
    void chineseWithoutAFontSaysWhichPackage();
    void secondStartHandsItsFilesOver();
    void programHandsItsArgumentsOverWhole();
    void filesHandedToAWindowThatDoesNotReadArriveWhole();
    void programHandsManyFilesOverInPieces();
    void listSurvivesARestart();
    void desktopEntryHandsFilesToTheRunningCopy();
    void socketIsInTheRuntimeFolder();
    void unsafeRuntimeFolderGivesWayToAPrivateFolder_data();
    void unsafeRuntimeFolderGivesWayToAPrivateFolder();
    void unsafeFallbackFolderIsNotUsed_data();
    void unsafeFallbackFolderIsNotUsed();
    void listenerOfAnotherUserIsNotBelieved();
    void connectionOfAnotherUserIsClosed();
    void connectionsBeyondTheLimitAreClosed();
    void silentOrOverlongClientIsDropped_data();
    void silentOrOverlongClientIsDropped();
    void peerUidOfADescriptor_data();
    void peerUidOfADescriptor();

private:
    QString uniqueName() const
    {
        return m_runtime->filePath(QStringLiteral("zepora-test-%1-%2")
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(QTest::currentTestFunction()));
    }
    QString fallbackFolder() const
    {
        return m_temp->filePath(QStringLiteral("zepora-%1").arg(::geteuid()));
    }

    // Each test has a runtime folder (mode 0700, as the login makes it) and a temp folder of its
    // own, the one outside the other, so that a test can tell which of them a socket went into.
    std::unique_ptr<ShortFolder> m_runtime;
    std::unique_ptr<ShortFolder> m_temp;
    QByteArray m_originalTemp;
    bool m_hadTemp = false;
};

void TstSingleInstance::init()
{
    m_hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    m_originalTemp = qgetenv("TMPDIR");
    m_runtime = std::make_unique<ShortFolder>();
    m_temp = std::make_unique<ShortFolder>();
    if (!m_runtime->isValid() || !m_temp->isValid())
        QSKIP("no folder could be made under /tmp, and a socket's path under TMPDIR may not fit");
    QVERIFY(setMode(m_runtime->path(), 0700));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
}

void TstSingleInstance::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
    if (m_hadTemp)
        qputenv("TMPDIR", m_originalTemp);
    else
        qunsetenv("TMPDIR");
    // A test may have handed parts of its folders to another user or closed them.
    for (const ShortFolder *dir : {m_runtime.get(), m_temp.get()})
        if (dir)
            setMode(dir->path(), 0700);
    m_runtime.reset();
    m_temp.reset();
}

void TstSingleInstance::secondStartAsksTheRunningCopyToShow()
{
    SingleInstance running(uniqueName());
    QVERIFY(running.claim());
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    SingleInstance second(uniqueName());
    QVERIFY(!second.claim());
    QVERIFY(shown.wait(5000));
    QCOMPARE(shown.size(), 1);
    QVERIFY(QFileInfo(SingleInstance::DefaultName()).fileName().startsWith("ZPX-"));
}

void TstSingleInstance::nameLeftByACopyThatDiedIsTakenOver()
{
    // What a crashed copy leaves: a socket file nobody listens on.
    const QString path = uniqueName();
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance running(uniqueName());
    QVERIFY(running.claim());
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QVERIFY(!SingleInstance(uniqueName()).claim());
    QVERIFY(shown.wait(5000));
}

void TstSingleInstance::secondProgramEndsAtOnce()
{
    QTemporaryDir root;
    WriteSettings(root.path(), false, false);
    QProcess first;
    first.start(ZEPORA_PATH, {});
    QVERIFY(first.waitForStarted());
    // The first copy is up once its socket answers.
    QTRY_VERIFY_WITH_TIMEOUT(runningCopyAnswers(), 20000);

    QProcess second;
    second.start(ZEPORA_PATH, {"/no/such/file.avi"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
}

void TstSingleInstance::chineseWithoutAFontSaysWhichPackage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("fonts");
    QTest::addColumn<bool>("warned");
    QTest::newRow("Chinese without a Chinese font") << "zh_CN" << false << true;
    QTest::newRow("English without a Chinese font") << "en" << false << false;
    QTest::newRow("Chinese with the fonts installed") << "zh_CN" << true << false;
}

// A machine without a Chinese font shows the Chinese texts as boxes: the program says which package
// gives one. A font configuration that names no folder stands for such a machine.
void TstSingleInstance::chineseWithoutAFontSaysWhichPackage()
{
    QFETCH(QString, language);
    QFETCH(bool, fonts);
    QFETCH(bool, warned);
    QTemporaryDir root;
    WriteSettings(root.path(), false, false);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!fonts) {
        QFile config(root.filePath("fonts.conf"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                     QFile::encodeName(root.filePath("cache")) + "</cachedir></fontconfig>\n");
        environment.insert("FONTCONFIG_FILE", config.fileName());
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(ZEPORA_PATH, {"--lang", language});
    QVERIFY(program.waitForStarted());
    // The program is up once its socket answers; the warning comes before.
    QTRY_VERIFY_WITH_TIMEOUT(runningCopyAnswers(), 20000);
    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(said.contains("fonts-noto-cjk") == warned, said.constData());
}

void TstSingleInstance::secondStartHandsItsFilesOver()
{
    SingleInstance running(uniqueName());
    QVERIFY(running.claim());
    QSignalSpy handed(&running, &SingleInstance::filesRequested);
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    // A blank, a line break, a percent sign and bytes that are not text all arrive as they left.
    const QList<QByteArray> files = {"/v/a b.avi", "/v/two\nlines.avi", "/v/100%.mkv", "/v/\xff\xfe.avi"};
    QVERIFY(!SingleInstance(uniqueName()).claim(files));
    QVERIFY(shown.wait(5000));
    QCOMPARE(handed.size(), 1);
    QCOMPARE(handed.at(0).at(0).value<QList<QByteArray>>(), files);
    // A start without files only asks to be shown.
    QVERIFY(!SingleInstance(uniqueName()).claim());
    QVERIFY(shown.wait(5000));
    QCOMPARE(handed.size(), 1);
}

// The real program, started as a file manager's "Open with" does, in a working folder of its own:
// the running copy (this test) is handed every argument as an absolute path.
// More files than one piece may hold, and more than a connection may hand over at a time: every
// one arrives, in order (the second start's files were all dropped beyond 10,000).
void TstSingleInstance::programHandsManyFilesOverInPieces()
{
    SingleInstance running(SingleInstance::DefaultName());
    QVERIFY(running.claim());
    QSignalSpy handed(&running, &SingleInstance::filesRequested);
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QStringList names;
    for (int n = 0; n <= SingleInstance::kMaxFilesPerClient; ++n)
        names << QStringLiteral("/v/f%1.avi").arg(n);
    QProcess second;
    second.start(ZEPORA_PATH, names);
    // This copy reads while the second one writes: more than a socket's buffer holds.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
    QStringList arrived;
    for (const QList<QVariant> &piece : std::as_const(handed))
        for (const QByteArray &file : piece.at(0).value<QList<QByteArray>>())
            arrived << QString::fromUtf8(file);
    QCOMPARE(arrived.size(), names.size());
    QCOMPARE(arrived, names);
}

// A window busy for a few seconds received 1,000 of 20,000 names: the second start gave up after
// 2 s, exited 0 and said nothing. It waits until every name is taken, and says that it waits.
void TstSingleInstance::filesHandedToAWindowThatDoesNotReadArriveWhole()
{
    SingleInstance running(SingleInstance::DefaultName());
    QVERIFY(running.claim());
    QSignalSpy handed(&running, &SingleInstance::filesRequested);
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QStringList names;
    for (int n = 0; n < 20000; ++n)
        names << QStringLiteral("/videos/holiday/clip-%1.mp4").arg(n, 5, 10, QLatin1Char('0'));
    QProcess second;
    second.setReadChannel(QProcess::StandardError);
    second.start(ZEPORA_PATH, names);
    QVERIFY(second.waitForStarted());
    // This copy runs no event loop meanwhile: it reads nothing, as a window that is stopped or busy.
    QByteArray said;
    while (!said.contains("waiting") && second.waitForReadyRead(30000))
        said += second.readAllStandardError();
    QVERIFY2(said.contains("busy; waiting"), said.constData());
    QCOMPARE(second.state(), QProcess::Running);
    QVERIFY(handed.isEmpty());
    // Free again, it takes them all; only then does the second start end, and well.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains("handed to the running copy"));
    // The last names were in the connection when it went.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
    QStringList arrived;
    for (const QList<QVariant> &piece : std::as_const(handed))
        for (const QByteArray &file : piece.at(0).value<QList<QByteArray>>())
            arrived << QString::fromUtf8(file);
    QCOMPARE(arrived.size(), names.size());
    QCOMPARE(arrived, names);
}

void TstSingleInstance::programHandsItsArgumentsOverWhole()
{
    SingleInstance running(SingleInstance::DefaultName());
    QVERIFY(running.claim());
    QSignalSpy handed(&running, &SingleInstance::filesRequested);
    QTemporaryDir folder;
    QProcess second;
    second.setWorkingDirectory(folder.path());
    // "./x.mp4" and "x.mp4" became two rows of one file.
    second.start(ZEPORA_PATH, {"clip.avi", "./clip.avi", "sub/", "/abs/./file.mkv", "//abs//f.mkv"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 1, 5000);
    const QByteArray here = QFile::encodeName(QDir(folder.path()).canonicalPath());
    QCOMPARE(handed.at(0).at(0).value<QList<QByteArray>>(),
             QList<QByteArray>(
                 {here + "/clip.avi", here + "/clip.avi", here + "/sub/", "/abs/file.mkv", "/abs/f.mkv"}));
}

// The real program, twice: the file it was given is in its kept list with its details; once the
// file is gone, the next start brings it back marked as missing instead of dropping it.
void TstSingleInstance::listSurvivesARestart()
{
    QTemporaryDir root;
    WriteSettings(root.path(), false, false);
    QTemporaryDir sources;
    const QString clip = sources.filePath("clip.avi");
    QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "176x144", "15", 1));
    QFile::remove(QueueFilePath());
    QVERIFY(runUntil({clip}, [&] { return keptText().contains("\"frameSize\": \"176x144\""); }));
    QVERIFY2(keptText().contains("\"path\": \"" + clip + "\""), qPrintable(keptText()));
    QVERIFY(QFile::remove(clip));
    QVERIFY(runUntil({}, [&] { return keptText().contains("\"status\": \"missing\""); }));
    QVERIFY(keptText().contains(clip));

    // A second start hands its file to the running copy, which adds it to its list.
    const QString other = sources.filePath("other.avi");
    QVERIFY(TestSupport::makeClip(other, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "176x144", "15", 1));
    bool handed = false;
    QVERIFY(runUntil({}, [&] {
        if (!handed) {
            if (!runningCopyAnswers())
                return false; // the first copy is not up yet
            handed = QProcess::execute(ZEPORA_PATH, {other}) == 0;
        }
        return handed && keptText().contains("\"path\": \"" + other + "\"");
    }));
    QFile::remove(QueueFilePath());
}

// A file manager's "Open with": the desktop entry's command, its %F given two files, started
// while a copy runs, hands both files to that copy and ends.
void TstSingleInstance::desktopEntryHandsFilesToTheRunningCopy()
{
    QTemporaryDir root;
    WriteSettings(root.path(), false, false);
    QTemporaryDir sources;
    const QStringList clips = {sources.filePath("first clip.avi"), sources.filePath("第二个.mkv")};
    for (const QString &clip : clips)
        QVERIFY(TestSupport::makeClip(clip, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "176x144", "15", 1));

    const QStringList exec = QProcess::splitCommand(DesktopFiles::desktopEntryKeys().value("Exec"));
    QVERIFY(!exec.isEmpty());
    QStringList arguments;
    for (const QString &word : exec.mid(1))
        arguments << (word == "%F" ? clips : QStringList{word});
    QCOMPARE(arguments.size(), exec.size() - 1 + clips.size() - 1); // %F stands once
    // The entry names the program as it is found on the PATH, where the build's program is here.
    const QString program = QStandardPaths::findExecutable(exec.first(), {QFileInfo(ZEPORA_PATH).path()});
    QCOMPARE(program, QFileInfo(ZEPORA_PATH).absoluteFilePath());

    QFile::remove(QueueFilePath());
    std::optional<int> handedOver; // the second start's exit code
    QVERIFY(runUntil({}, [&] {
        if (!handedOver) {
            if (!runningCopyAnswers())
                return false;
            handedOver = QProcess::execute(program, arguments);
        }
        return std::ranges::all_of(clips, [](const QString &clip) {
            return keptText().contains("\"path\": \"" + clip + "\"");
        });
    }));
    QCOMPARE(handedOver, std::optional<int>(0));
    QFile::remove(QueueFilePath());
}

void TstSingleInstance::socketIsInTheRuntimeFolder()
{
    const QString expected = m_runtime->filePath("ZPX-instance");
    QCOMPARE(SingleInstance::DefaultName(), expected);
    SingleInstance running;
    QVERIFY(running.claim());
    QVERIFY(isSocket(expected));
    QVERIFY(isOurPrivateFolder(m_runtime->path()));
    // Nothing in the temp folder, which every user shares.
    QCOMPARE(QDir(m_temp->path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
}

void TstSingleInstance::unsafeRuntimeFolderGivesWayToAPrivateFolder_data()
{
    QTest::addColumn<QString>("runtime");

    // clang-format off
    QTest::newRow("unset") << "unset";
    QTest::newRow("empty") << "empty";
    QTest::newRow("relative path") << "relative";
    QTest::newRow("missing") << "missing";
    QTest::newRow("a file") << "file";
    QTest::newRow("world-writable") << "world-writable";
    QTest::newRow("readable by the group") << "group-readable";
    QTest::newRow("symbolic link to a private folder") << "link";
    QTest::newRow("another user's") << "other user";
    // clang-format on
}

void TstSingleInstance::unsafeRuntimeFolderGivesWayToAPrivateFolder()
{
    QFETCH(QString, runtime);
    const auto restoreCurrent =
        qScopeGuard([current = QDir::currentPath()] { QDir::setCurrent(current); });
    const QString folder = m_runtime->path();
    if (runtime == "unset") {
        qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtime == "empty") {
        qputenv("XDG_RUNTIME_DIR", "");
    } else if (runtime == "relative") {
        // Relative to where the program runs, it names the private folder all the same.
        QVERIFY(QDir::setCurrent(QFileInfo(folder).path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QFileInfo(folder).fileName()));
    } else if (runtime == "missing") {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder + "/missing"));
    } else if (runtime == "file") {
        QFile file(folder + "/file");
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(file.fileName()));
    } else if (runtime == "world-writable") {
        QVERIFY(setMode(folder, 01777));
    } else if (runtime == "group-readable") {
        QVERIFY(setMode(folder, 0750));
    } else if (runtime == "link") {
        const QString link = m_temp->filePath("runtime-link");
        QVERIFY(QFile::link(folder, link));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(link));
    } else if (runtime == "other user") {
        if (!runningAsRoot())
            QSKIP("only the superuser can give a folder to another user");
        QVERIFY(giveToOtherUser(folder));
    }

    const QString expected = fallbackFolder() + "/ZPX-instance";
    QCOMPARE(SingleInstance::DefaultName(), expected);
    QVERIFY(isOurPrivateFolder(fallbackFolder()));
    SingleInstance running;
    QVERIFY(running.claim());
    QVERIFY(isSocket(expected));
    QSignalSpy shown(&running, &SingleInstance::showRequested);
    QVERIFY(!SingleInstance().claim());
    QVERIFY(shown.wait(5000));
    // The unsafe folder got nothing.
    QVERIFY(!QFileInfo::exists(folder + "/ZPX-instance"));
}

void TstSingleInstance::unsafeFallbackFolderIsNotUsed_data()
{
    QTest::addColumn<QString>("fallback");

    // clang-format off
    QTest::newRow("symbolic link to a private folder") << "link";
    QTest::newRow("world-writable") << "world-writable";
    QTest::newRow("readable by the group") << "group-readable";
    QTest::newRow("a file") << "file";
    QTest::newRow("another user's") << "other user";
    // clang-format on
}

void TstSingleInstance::unsafeFallbackFolderIsNotUsed()
{
    QFETCH(QString, fallback);
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = fallbackFolder();
    // What someone else may have put where the fallback folder goes, before this user came.
    const QString target = m_runtime->path(); // private and ours, but not where the name is
    if (fallback == "link") {
        QVERIFY(QFile::link(target, folder));
    } else if (fallback == "file") {
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkdir(folder));
        if (fallback == "world-writable")
            QVERIFY(setMode(folder, 0777));
        else if (fallback == "group-readable")
            QVERIFY(setMode(folder, 0750));
        else if (!runningAsRoot())
            QSKIP("only the superuser can give a folder to another user");
        else
            QVERIFY(setMode(folder, 0700) && giveToOtherUser(folder));
    }

    QCOMPARE(SingleInstance::DefaultName(), QString());
    SingleInstance running;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("runs on its own"));
    QVERIFY(running.claim());
    QVERIFY(!QFileInfo::exists(target + "/ZPX-instance"));
    if (fallback != "file")
        QVERIFY(!QFileInfo::exists(folder + "/ZPX-instance"));
}

void TstSingleInstance::listenerOfAnotherUserIsNotBelieved()
{
    if (!runningAsRoot())
        QSKIP("only the superuser can listen as another user");
    const QString path = uniqueName();

    // The socket is made here and set listening by a child that has become the other user: the
    // kernel gives the listener's user as it was at listen().
    Descriptor stranger;
    stranger.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(stranger.fd >= 0);
    const sockaddr_un address = socketAddress(path);
    QCOMPARE(::bind(stranger.fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    ForkedChild child;
    child.pid = ::fork();
    QVERIFY(child.pid >= 0);
    if (child.pid == 0) {
        if (::setuid(kOtherUid) != 0)
            ::_exit(1);
        ::_exit(::listen(stranger.fd, 8) == 0 ? 0 : 2);
    }
    QTRY_VERIFY_WITH_TIMEOUT(child.ended(), 10000);
    QCOMPARE(child.exitCode, 0);
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        QVERIFY(probe.waitForConnected(5000));
        QCOMPARE(peerUid(probe.socketDescriptor()), qint64(kOtherUid));
    }
    Descriptor probed;
    probed.fd = ::accept4(stranger.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    QVERIFY(probed.fd >= 0);

    SingleInstance copy(path);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another user's program listens on"));
    QVERIFY(copy.claim());

    // The copy connected but said nothing, and left the stranger's socket alone.
    Descriptor told;
    told.fd = ::accept4(stranger.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    QVERIFY(told.fd >= 0);
    char byte = 0;
    QCOMPARE(::recv(told.fd, &byte, 1, 0), ssize_t(0));
    QVERIFY(isSocket(path));
}

void TstSingleInstance::connectionOfAnotherUserIsClosed()
{
    if (!runningAsRoot())
        QSKIP("only the superuser can connect as another user");
    const QString path = uniqueName();
    SingleInstance running(path);
    QVERIFY(running.claim());
    QSignalSpy shown(&running, &SingleInstance::showRequested);

    const sockaddr_un address = socketAddress(path);
    ForkedChild child;
    child.pid = ::fork();
    QVERIFY(child.pid >= 0);
    if (child.pid == 0) {
        // Exit codes: 0 the running copy closed the connection, 1 could not act as the other
        // user, 2 could not connect, 3 no close within 20 s, 4 got an answer.
        // The kernel gives the running copy the effective user of the connecting process, while
        // the way to the socket is checked for its file-system user: the child keeps the
        // superuser's for the latter and so reaches the private folder as a stranger who got in.
        if (::setresuid(uid_t(-1), kOtherUid, uid_t(-1)) != 0)
            ::_exit(1);
        ::setfsuid(0);
        if (::setfsuid(uid_t(-1)) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(2);
        constexpr char kShow[] = "show\n";
        ::send(fd, kShow, sizeof(kShow) - 1, MSG_NOSIGNAL);
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 20000) != 1)
            ::_exit(3);
        char byte = 0;
        ::_exit(::recv(fd, &byte, 1, 0) > 0 ? 4 : 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(child.ended(), 30000);
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(shown.size(), 0);

    // The running copy still serves its own user.
    QVERIFY(!SingleInstance(path).claim());
    QVERIFY(shown.wait(5000));
}

void TstSingleInstance::connectionsBeyondTheLimitAreClosed()
{
    const QString path = uniqueName();
    SingleInstance running(path);
    // Time enough for the test, so that only the limit closes connections here.
    running.setSilenceLimit(600000);
    QVERIFY(running.claim());
    QSignalSpy shown(&running, &SingleInstance::showRequested);

    constexpr int kExtra = 8;
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < SingleInstance::kMaxClients + kExtra; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(path);
        QVERIFY(clients.back()->waitForConnected(5000));
    }
    const auto closed = [&clients] {
        return int(std::count_if(clients.begin(), clients.end(), [](const auto &client) {
            return client->state() == QLocalSocket::UnconnectedState;
        }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(closed(), kExtra, 10000);
    // The first connections hold the places; the later ones were closed.
    for (int i = 0; i < SingleInstance::kMaxClients; ++i)
        QCOMPARE(clients[i]->state(), QLocalSocket::ConnectedState);

    // The connections held are served...
    for (int i = 0; i < SingleInstance::kMaxClients; ++i)
        clients[i]->write("show\n");
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), SingleInstance::kMaxClients, 10000);
    QCOMPARE(closed(), kExtra);

    // ...and once they have gone, second starts are served again. The running copy frees their
    // places when its event loop sees them go, which may be after the next start's connection.
    clients.clear();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (shown.size() == SingleInstance::kMaxClients)
                SingleInstance(path).claim();
            return shown.size() > SingleInstance::kMaxClients;
        }(),
        10000);
}

void TstSingleInstance::silentOrOverlongClientIsDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("waitForSilence");
    QTest::addColumn<int>("shows");

    const QByteArray longest(SingleInstance::kMaxLineBytes - 1, 'x');
    // clang-format off
    QTest::newRow("says nothing") << QByteArray() << true << 0;
    QTest::newRow("half a line") << QByteArray("show") << true << 0;
    QTest::newRow("a line, then nothing") << QByteArray("show\n") << true << 1;
    QTest::newRow("the longest line, then show, then nothing") << longest + "\nshow\n" << true << 1;
    QTest::newRow("a line one byte too long") << longest + "x\nshow\n" << false << 0;
    QTest::newRow("a long text without newline") << longest.repeated(4) << false << 0;
    // clang-format on
}

void TstSingleInstance::silentOrOverlongClientIsDropped()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, waitForSilence);
    QFETCH(int, shows);

    const QString path = uniqueName();
    SingleInstance running(path);
    // Rows that are not about silence get time enough to show that the length alone closes them.
    if (!waitForSilence)
        running.setSilenceLimit(600000);
    QVERIFY(running.claim());
    QSignalSpy shown(&running, &SingleInstance::showRequested);

    QLocalSocket client;
    client.connectToServer(path);
    QVERIFY(client.waitForConnected(5000));
    client.write(sent);
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 15000);
    QCOMPARE(shown.size(), shows);

    // Its place is free again.
    QVERIFY(!SingleInstance(path).claim());
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), shows + 1, 5000);
}

void TstSingleInstance::peerUidOfADescriptor_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<bool>("known");

    // clang-format off
    QTest::newRow("connected local socket") << "socket pair" << true;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("no descriptor") << "none" << false;
    // clang-format on
}

void TstSingleInstance::peerUidOfADescriptor()
{
    QFETCH(QString, descriptor);
    QFETCH(bool, known);

    Descriptor ends[2];
    if (descriptor == "socket pair") {
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ends[0].fd = pair[0];
        ends[1].fd = pair[1];
    } else if (descriptor == "file") {
        ends[0].fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(ends[0].fd >= 0);
    }
    QCOMPARE(peerUid(ends[0].fd), known ? currentUid() : qint64(-1));
    if (known)
        QCOMPARE(currentUid(), qint64(::geteuid()));
}

ZEPORA_TEST_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
