/*
 * Tests the journal from both sides. The first test writes a record by hand, as a run that was cut
 * off would leave it, and checks which of the listed files the tidying deletes and reports. The
 * second goes through begin and end and looks for the record in the folder between the two calls.
 * Everything lives in a temporary folder that is removed when the test returns.
 */
#include "engine/workjournal.h"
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

// Writes one JSON object: pid 4321 with two paths gives 4321-7.json holding the pid, the start in
// milliseconds and both paths. The paths are quoted without escaping, so they must contain no
// quote or backslash. The file is closed on return, before the tidying reads it.
void writeRecord(const QString &folder, qint64 pid, qint64 startedMs, const QStringList &paths)
{
    QDir().mkpath(folder);
    QStringList quoted;
    for (const QString &path : paths)
        quoted << '"' + path + '"';
    QFile record(folder + QStringLiteral("/%1-7.json").arg(pid));
    // A failure here is recorded but leaves only this helper; the calling test goes on.
    QVERIFY(record.open(QIODevice::WriteOnly));
    record.write(QStringLiteral(R"({"pid": %1, "startedMs": %2, "paths": [%3]})")
                     .arg(pid)
                     .arg(startedMs)
                     .arg(quoted.join(','))
                     .toUtf8());
}

} // namespace

void TstWorkJournal::leftoversOfADeadRunAreRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");
    QTest::newRow("a file the dead run wrote") << "written since" << true;
    QTest::newRow("a file older than the run: not its own") << "older" << false;
    QTest::newRow("a link at the name: never followed") << "link" << false;
    QTest::newRow("a run still going") << "running" << false;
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
    // Taken after the file was written, so the file can be slightly older than the recorded start
    // and must still count as the run's own.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (kind == "older") {
        // Access time first, then modification time: 1000 seconds after the epoch, long before the
        // recorded start.
        const utimbuf longAgo{0, 1000};
        QCOMPARE(::utime(QFile::encodeName(left).constData(), &longAgo), 0);
    }
    // The second path never exists, so it must not turn up in the list of files removed.
    writeRecord(folder, kind == "running" ? QCoreApplication::applicationPid() : deadProcessId(), now,
                {left, dir.filePath("never-made.aac")});
    if (kind == "running") {
        // A record of this process is its own: it is never tidied by itself.
        QVERIFY(WorkJournal::TidyAfterDeadRuns(folder).isEmpty());
        QVERIFY(QFileInfo::exists(left));
        return;
    }
    const QStringList gone = WorkJournal::TidyAfterDeadRuns(folder);
    QCOMPARE(gone, removed ? QStringList{left} : QStringList{});
    // exists() follows a link, so a link whose target was deleted would look gone; isSymLink()
    // still sees it.
    QCOMPARE(QFileInfo::exists(left) || QFileInfo(left).isSymLink(), !removed);
    if (kind == "link")
        QVERIFY(QFileInfo::exists(target));
    // This holds for the rows that keep their file too: a dead run's record is dropped whether or
    // not anything was deleted.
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

ZEPORA_TEST_MAIN(TstWorkJournal)
#include "tst_workjournal.moc"
