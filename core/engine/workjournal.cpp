#include "engine/workjournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file's time may be rounded by its volume, and the reservation comes a moment before the record.
constexpr qint64 kClockSlackMs = 2000;
constexpr char kRecordSuffix[] = ".json";
// A record this program wrote is a few kilobytes.
constexpr qint64 kLargestRecord = qint64(1024) * 1024;

// A program of ours runs under that process id: the id may have gone to another program since.
bool ourProgramRuns(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return program.isEmpty() || QFileInfo(program).fileName().startsWith(QLatin1String("zepora"));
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

} // namespace

WorkJournal::WorkJournal(QString folder) : m_folder(std::move(folder)) {}

QString WorkJournal::recordPath(quint64 file) const
{
    return m_folder + QStringLiteral("/%1-%2").arg(::getpid()).arg(file) + QLatin1String(kRecordSuffix);
}

void WorkJournal::begin(quint64 file, const QStringList &paths, const QString &reserved,
                        const QString &folder)
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return;
    QFile::setPermissions(m_folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QJsonObject record{{QStringLiteral("pid"), qint64(::getpid())},
                             {QStringLiteral("startedMs"), QDateTime::currentMSecsSinceEpoch()},
                             {QStringLiteral("paths"), QJsonArray::fromStringList(paths)},
                             {QStringLiteral("reserved"), reserved},
                             {QStringLiteral("folder"), folder}};
    // Written plainly, without a sync to the disk on every file: a record cut short by a crash
    // is not read, and its leftovers stay as they would without one.
    QFile saved(recordPath(file));
    if (saved.open(QIODevice::WriteOnly | QIODevice::Truncate))
        saved.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

void WorkJournal::end(quint64 file)
{
    if (!m_folder.isEmpty())
        QFile::remove(recordPath(file));
}

QStringList WorkJournal::TidyAfterDeadRuns(const QString &folder)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QDir records(folder);
    for (const QString &name :
         records.entryList({QStringLiteral("*") + QLatin1String(kRecordSuffix)}, QDir::Files)) {
        const QString path = records.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.read(kLargestRecord)).object();
        file.close();
        const qint64 pid = record.value(QStringLiteral("pid")).toInteger();
        if (pid == ::getpid() || ourProgramRuns(pid))
            continue;
        const qint64 startedMs = record.value(QStringLiteral("startedMs")).toInteger();
        const auto removeIfOurs = [&removed, startedMs](const QString &left, bool onlyEmpty) {
            if (!left.isEmpty() && writtenSince(left, startedMs, onlyEmpty) && QFile::remove(left))
                removed << left;
        };
        const QJsonArray paths = record.value(QStringLiteral("paths")).toArray();
        for (const QJsonValue value : paths)
            removeIfOurs(value.toString(), false);
        removeIfOurs(record.value(QStringLiteral("reserved")).toString(), true);
        if (const QString left = record.value(QStringLiteral("folder")).toString(); !left.isEmpty())
            QDir().rmdir(left); // only ever an empty one
        QFile::remove(path);
    }
    return removed;
}
