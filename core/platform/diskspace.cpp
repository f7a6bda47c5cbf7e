/*
 * Reads free space through statvfs and picks fixed disks from the mounted volumes. A volume has to
 * pass the device test first and then the removable test, which reads the kernel's flag in sysfs.
 */
#include "platform/diskspace.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool isLocalDiskVolume(const QStorageInfo &volume)
{
    return volume.isValid() && volume.isReady() && !volume.isReadOnly() &&
           volume.device().startsWith("/dev/") && !volume.device().startsWith("/dev/loop");
}

bool isRemovable(const QStorageInfo &volume)
{
    // /dev/sdb1 -> /sys/class/block/sdb1/../removable, /dev/sdb -> /sys/class/block/sdb/removable
    const QString name = QFileInfo(QString::fromLocal8Bit(volume.device())).fileName();
    // A partition has no flag of its own, so its first path fails to open and the second reaches
    // the parent disk. The first file that opens decides.
    for (const QString &flag : {QStringLiteral("/sys/class/block/%1/removable"),
                                QStringLiteral("/sys/class/block/%1/../removable")}) {
        QFile file(flag.arg(name));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed() == "1";
    }
    // A device with no readable flag counts as fixed.
    return false;
}

} // namespace

qint64 BytesLeftForWriting(const QString &folder)
{
    struct statvfs volume {};
    if (statvfs(QFile::encodeName(folder).constData(), &volume) != 0)
        return -1;
    const auto blocks = geteuid() == 0 ? volume.f_bfree : volume.f_bavail;
    // Block counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes.
    return qint64(blocks) * qint64(volume.f_frsize);
}

QStringList FixedDiskRoots()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (isLocalDiskVolume(volume) && !isRemovable(volume))
            roots << volume.rootPath();
    std::sort(roots.begin(), roots.end());
    return roots;
}
