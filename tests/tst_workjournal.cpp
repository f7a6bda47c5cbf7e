#include "engine/workjournal.h"
#include "platform/processidentity.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

// The records of what the files converting write: a start removes what a program that died left,
// and only what it can prove it wrote.
class TstWorkJournal : public QObject {
    Q_OBJECT
private slots:
    void leftoversOfADeadRunAreRemoved_data();
    void leftoversOfADeadRunAreRemoved();
    void aFileThatEndedLeavesNoRecord();
    void whatALiveRunsRecordNamesStays_data();
    void whatALiveRunsRecordNamesStays();
    void aWorkFolderThatIsALinkIsNeitherChangedNorSwept_data();
    void aWorkFolderThatIsALinkIsNeitherChangedNorSwept();
};

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A process id no program holds any longer: a child that has ended.
qint64 deadProcessId()
{
    // QProcess reports 0 as the id once its process is no longer running; the fixed number is used
    // then.
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    child.waitForFinished();
    return child.processId() > 0 ? child.processId() : 999999;
}

// A record as a run writes it; `run`, when given, names the run that wrote it.
QString writeRecord(const QString &folder, qint64 pid, qint64 startedMs, const QStringList &paths,
                    const QString &run = {}, const QString &reserved = {})
{
    QDir().mkpath(folder);
    QStringList quoted;
    for (const QString &path : paths)
        quoted << '"' + path + '"';
    QString path = folder + QStringLiteral("/%1-7.json").arg(pid);
    QFile record(path);
    if (!record.open(QIODevice::WriteOnly))
        return {};
    record.write(
        QStringLiteral(R"({"pid": %1, "startedMs": %2, "paths": [%3]%4%5})")
            .arg(pid)
            .arg(startedMs)
            .arg(quoted.join(','))
            .arg(run.isEmpty() ? QString() : QStringLiteral(R"(, "run": "%1")").arg(run))
            .arg(reserved.isEmpty() ? QString() : QStringLiteral(R"(, "reserved": "%1")").arg(reserved))
            .toUtf8());
    return path;
}

// A child that keeps running until the test ends it.
struct Child {
    QProcess process;
    explicit Child(const QString &program, const QStringList &arguments = {QStringLiteral("60")})
    {
        process.start(program, arguments);
        process.waitForStarted();
    }
    ~Child()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

void TstWorkJournal::leftoversOfADeadRunAreRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a file the dead run wrote") << "written since" << true;
    QTest::newRow("a file older than the run: not its own") << "older" << false;
    QTest::newRow("a link at the name: never followed") << "link" << false;
    QTest::newRow("a run still going") << "running" << false;
    // A copy of the program under another name ("Zepora-cli") was taken for a dead run, and the
    // second start removed the first one's live work files.
    QTest::newRow("a live run's locked record, whatever its name") << "locked" << false;
    QTest::newRow("a live run, named by its identity") << "identified" << false;
    QTest::newRow("its process id held by another program since") << "id reused" << true;
}

void TstWorkJournal::leftoversOfADeadRunAreRemoved()
{
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString folder = dir.filePath("work");
    const QString left = dir.filePath("12-30-05.avi");
    const QString target = dir.filePath("elsewhere.avi");
    if (kind == "link") {
        QVERIFY(writeBytes(target, "someone's"));
        QVERIFY(QFile::link(target, left));
    } else {
        QVERIFY(writeBytes(left, "half a file"));
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (kind == "older") {
        const utimbuf longAgo{0, 1000};
        QCOMPARE(::utime(QFile::encodeName(left).constData(), &longAgo), 0);
    }
    std::unique_ptr<Child> other;
    if (kind == "locked") {
        // The run's own process id may be anything: its lock is what tells.
        const QString record = writeRecord(folder, deadProcessId(), now, {left}, "boot/1");
        other = std::make_unique<Child>("flock", QStringList{record, "sleep", "60"});
        QTRY_VERIFY(!QProcess::execute("sh", {"-c", "! flock -n \"$0\" true", record}));
    } else if (kind == "identified" || kind == "id reused") {
        const QString renamed = dir.filePath("Zepora-cli");
        QVERIFY(QFile::copy("/bin/sleep", renamed));
        other = std::make_unique<Child>(renamed);
        const qint64 pid = other->process.processId();
        writeRecord(folder, pid, now, {left},
                    kind == "identified" ? ProcessIdentity(pid) : ProcessIdentity(pid) + "0");
    } else {
        writeRecord(folder, kind == "running" ? QCoreApplication::applicationPid() : deadProcessId(), now,
                    {left, dir.filePath("never-made.aac")});
    }
    if (kind == "running" || kind == "locked" || kind == "identified") {
        // A record of this process is its own: it is never tidied by itself.
        QVERIFY(WorkJournal::TidyAfterDeadRuns(folder).isEmpty());
        QVERIFY(QFileInfo::exists(left));
        return;
    }
    const QStringList gone = WorkJournal::TidyAfterDeadRuns(folder);
    QCOMPARE(gone, removed ? QStringList{left} : QStringList{});
    QCOMPARE(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), !removed);
    if (kind == "link")
        QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{}); // the record goes
}

void TstWorkJournal::aFileThatEndedLeavesNoRecord()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("work");
    WorkJournal journal(folder);
    journal.begin(3, {dir.filePath("a.avi")});
    // The record is there as soon as begin returns, and begin has created the folder, which the
    // test did not.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
    journal.end(3);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{});
    // Without a folder it keeps nothing.
    WorkJournal none;
    // Nothing is compared here; the calls just have to be harmless without a folder.
    none.begin(4, {dir.filePath("b.avi")});
    none.end(4);
}

void TstWorkJournal::whatALiveRunsRecordNamesStays_data()
{
    QTest::addColumn<bool>("liveRecord");
    QTest::newRow("a live run uses the dead one's names") << true;
    QTest::newRow("nobody uses them") << false;
}

// A run killed earlier named a source's output after the source; the user removed its empty
// reservation, and a live conversion of the same source took the same names. The next start
// removed the live conversion's work files and reserved name.
void TstWorkJournal::whatALiveRunsRecordNamesStays()
{
    QFETCH(bool, liveRecord);
    QTemporaryDir dir;
    const QString folder = dir.filePath("work");
    const QString work = dir.filePath(".clip.part.avi");
    const QString reserved = dir.filePath("clip.avi");
    const qint64 killedAt = QDateTime::currentMSecsSinceEpoch() - 60000;
    writeRecord(folder, deadProcessId(), killedAt, {work}, "boot/1", reserved);
    QVERIFY(writeBytes(reserved, {}));
    QVERIFY(writeBytes(work, "the live conversion's"));
    WorkJournal live(folder);
    if (liveRecord)
        live.begin(1, {work}, reserved);
    const QStringList gone = WorkJournal::TidyAfterDeadRuns(folder);
    QCOMPARE(QFileInfo::exists(work), liveRecord);
    QCOMPARE(QFileInfo::exists(reserved), liveRecord);
    QCOMPARE(gone.size(), liveRecord ? 0 : 2);
    // Only the live run's record is left.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), liveRecord ? 1 : 0);
    live.end(1);
}

void TstWorkJournal::aWorkFolderThatIsALinkIsNeitherChangedNorSwept_data()
{
    QTest::addColumn<QString>("at");
    QTest::newRow("a link to a folder of the user's") << "link";
    QTest::newRow("a regular file") << "file";
}

// With the records' folder a link to a folder of the user's, a start set that folder to 0700 and
// removed every "*.json" in it (a package.json went).
void TstWorkJournal::aWorkFolderThatIsALinkIsNeitherChangedNorSwept()
{
    QFETCH(QString, at);
    QTemporaryDir dir;
    const QString users = dir.filePath("project");
    QVERIFY(QDir().mkpath(users));
    QVERIFY(QFile::setPermissions(users, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther));
    const QFileDevice::Permissions before = QFileInfo(users).permissions();
    QVERIFY(writeBytes(users + "/package.json", R"({"name": "theirs"})"));
    // Even one that looks like a record of a dead run.
    writeRecord(users, deadProcessId(), 0, {users + "/notes.txt"});
    QVERIFY(writeBytes(users + "/notes.txt", "theirs"));
    const QStringList theirs = QDir(users).entryList(QDir::Files);
    const QString folder = dir.filePath("work");
    if (at == "link")
        QVERIFY(QFile::link(users, folder));
    else
        QVERIFY(writeBytes(folder, "a file"));

    QCOMPARE(WorkJournal::TidyAfterDeadRuns(folder), QStringList{});
    WorkJournal journal(folder);
    journal.begin(2, {dir.filePath("a.avi")});
    journal.end(2);
    QCOMPARE(QDir(users).entryList(QDir::Files), theirs);
    QCOMPARE(QFileInfo(users).permissions(), before);
    QCOMPARE(QFileInfo(folder).isSymLink(), at == "link");
}

ZEPORA_TEST_MAIN(TstWorkJournal)
#include "tst_workjournal.moc"
