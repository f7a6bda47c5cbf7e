#include "startup/singleinstance.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QLocalSocket>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user a folder is given to in the tests that play someone else; only the superuser can.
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

} // namespace

class TstSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void secondStartAsksTheRunningCopyToShow();
    void nameLeftByACopyThatDiedIsTakenOver();
    void secondProgramEndsAtOnce();
    void socketIsInTheRuntimeFolder();
    void unsafeRuntimeFolderGivesWayToAPrivateFolder_data();
    void unsafeRuntimeFolderGivesWayToAPrivateFolder();
    void unsafeFallbackFolderIsNotUsed_data();
    void unsafeFallbackFolderIsNotUsed();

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
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QTemporaryDir> m_temp;
    QByteArray m_originalTemp;
    bool m_hadTemp = false;
};

void TstSingleInstance::init()
{
    m_hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    m_originalTemp = qgetenv("TMPDIR");
    m_runtime = std::make_unique<QTemporaryDir>();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid() && m_temp->isValid());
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
    for (const QTemporaryDir *dir : {m_runtime.get(), m_temp.get()})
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
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            QLocalSocket probe;
            probe.connectToServer(SingleInstance::DefaultName());
            return probe.waitForConnected(200);
        }(),
        20000);

    QProcess second;
    second.start(ZEPORA_PATH, {"ignored", "--arguments"});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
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

ZEPORA_TEST_MAIN(TstSingleInstance)
#include "tst_singleinstance.moc"
