#include "engine/workjournal.h"

#include "platform/privatefolder.h"
#include "platform/processidentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file's time may be rounded by its volume, and the reservation comes a moment before the record.
constexpr qint64 kClockSlackMs = 2000;
constexpr char kRecordSuffix[] = ".json";
// A record this program wrote is a few kilobytes.
constexpr qint64 kLargestRecord = qint64(1024) * 1024;

const QString kPid = QStringLiteral("pid");
const QString kRun = QStringLiteral("run");
const QString kStartedMs = QStringLiteral("startedMs");
const QString kPaths = QStringLiteral("paths");
const QString kReserved = QStringLiteral("reserved");
const QString kReservedFile = QStringLiteral("reservedFile");
const QString kFolder = QStringLiteral("folder");

// A real folder of the user's own, never a link: anything else keeps no records and is not read.
bool isOwnFolder(const QString &folder)
{
    struct stat facts {};
    return ::lstat(QFile::encodeName(folder).constData(), &facts) == 0 && S_ISDIR(facts.st_mode) &&
           facts.st_uid == ::geteuid();
}

QString fileIdentity(const QString &path)
{
    struct stat facts {};
    if (::lstat(QFile::encodeName(path).constData(), &facts) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(facts.st_dev)).arg(quint64(facts.st_ino));
}

bool writtenSince(const QString &path, qint64 sinceMs, bool onlyEmpty = false)
{
    struct stat facts {};
    if (::lstat(QFile::encodeName(path).constData(), &facts) != 0 ||
        !(S_ISREG(facts.st_mode) || S_ISFIFO(facts.st_mode)) || (onlyEmpty && facts.st_size != 0))
        return false;
    const qint64 writtenMs = qint64(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1000000;
    return writtenMs >= sinceMs - kClockSlackMs;
}

// The run that wrote the record still works: its record is locked, or its process is the same
// one. A record without the run's identity (an earlier version's) counts as alive while any
// process has its id: its leftovers wait rather than a live run's files going.
bool runAlive(const QString &recordPath, const QJsonObject &record)
{
    if (FileLockIsHeld(recordPath))
        return true;
    const qint64 pid = record.value(kPid).toInteger();
    if (pid <= 0)
        return false;
    if (const QString run = record.value(kRun).toString(); !run.isEmpty())
        return ProcessIdentity(pid) == run;
    return pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

struct Record {
    QString path;
    QJsonObject fields;
};

std::vector<Record> readRecords(const QString &folder)
{
    std::vector<Record> records;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*") + QLatin1String(kRecordSuffix)},
                                             QDir::Files | QDir::NoSymLinks)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            records.push_back({path, QJsonDocument::fromJson(file.read(kLargestRecord)).object()});
    }
    return records;
}

QStringList pathsOf(const QJsonObject &record)
{
    QStringList paths = record.value(kPaths).toVariant().toStringList();
    paths << record.value(kReserved).toString() << record.value(kFolder).toString();
    paths.removeAll(QString());
    return paths;
}

} // namespace

WorkJournal::WorkJournal(QString folder) : m_folder(std::move(folder)) {}

QString WorkJournal::recordPath(quint64 file) const
{
    return m_folder + QStringLiteral("/%1-%2").arg(::getpid()).arg(file) + QLatin1String(kRecordSuffix);
}

void WorkJournal::begin(quint64 file, const QStringList &paths, const QString &reserved,
                        const QString &folder)
{
    // Made private when it is ours; a link at its name (to a folder of the user's) is refused, and
    // nothing is written through it.
    PrivateFolder records;
    if (m_folder.isEmpty() || !records.open(m_folder))
        return;
    const QJsonObject record{{kPid, qint64(::getpid())},
                             {kRun, ProcessIdentity(::getpid())},
                             {kStartedMs, QDateTime::currentMSecsSinceEpoch()},
                             {kPaths, QJsonArray::fromStringList(paths)},
                             {kReserved, reserved},
                             {kReservedFile, reserved.isEmpty() ? QString() : fileIdentity(reserved)},
                             {kFolder, folder}};
    // Written plainly, without a sync to the disk on every file: a record cut short by a crash
    // is not read, and its leftovers stay as they would without one.
    const QString path = recordPath(file);
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (written)
        m_locks.insert_or_assign(file, HeldFileLock(path));
}

void WorkJournal::end(quint64 file)
{
    if (m_folder.isEmpty())
        return;
    if (isOwnFolder(m_folder))
        QFile::remove(recordPath(file));
    m_locks.erase(file);
}

QStringList WorkJournal::TidyAfterDeadRuns(const QString &folder)
{
    QStringList removed;
    if (folder.isEmpty() || !isOwnFolder(folder))
        return removed;
    std::vector<Record> records = readRecords(folder);
    std::vector<Record> dead;
    QSet<QString> inUse; // what live runs' records name
    for (Record &record : records) {
        if (runAlive(record.path, record.fields)) {
            for (const QString &path : pathsOf(record.fields))
                inUse.insert(path);
        } else {
            dead.push_back(std::move(record));
        }
    }
    for (const Record &record : dead) {
        const qint64 startedMs = record.fields.value(kStartedMs).toInteger();
        const auto removeIfOurs = [&removed, &inUse, startedMs](const QString &left, bool onlyEmpty) {
            if (!left.isEmpty() && !inUse.contains(left) && writtenSince(left, startedMs, onlyEmpty) &&
                QFile::remove(left))
                removed << left;
        };
        const QJsonArray paths = record.fields.value(kPaths).toArray();
        for (const QJsonValue value : paths)
            removeIfOurs(value.toString(), false);
        const QString reserved = record.fields.value(kReserved).toString();
        const QString reservedFile = record.fields.value(kReservedFile).toString();
        if (reservedFile.isEmpty() || fileIdentity(reserved) == reservedFile)
            removeIfOurs(reserved, true);
        if (const QString left = record.fields.value(kFolder).toString();
            !left.isEmpty() && !inUse.contains(left))
            QDir().rmdir(left); // only ever an empty one
        QFile::remove(record.path);
    }
    return removed;
}
