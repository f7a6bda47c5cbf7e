#include "platform/processidentity.h"

#include <QFile>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

} // namespace

QString ProcessIdentity(qint64 pid)
{
    if (pid <= 0)
        return {};
    // "pid (name) state ppid ...": the name may hold anything, spaces and parentheses too, so the
    // fields are counted from its last ")". The start time is the 22nd field, the 20th after it.
    const QByteArray stat = contentOf(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    constexpr int kStartTimeAfterName = 19;
    if (fields.size() <= kStartTimeAfterName)
        return {};
    const QByteArray boot = contentOf(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed();
    return QString::fromLatin1(boot + '/' + fields[kStartTimeAfterName]);
}
