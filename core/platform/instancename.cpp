#include "platform/instancename.h"

#include "platform/socketpeer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

bool isPrivateFolder(const QString &folder)
{
    struct stat info {};
    // lstat: a symbolic link is not the folder, whoever owns what it points to.
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && qint64(info.st_uid) == currentUid() && (info.st_mode & 07777) == 0700;
}

QString privateRuntimeFolder()
{
    // cleanPath drops a trailing "/", which would make lstat follow a symbolic link.
    QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return runtime;

    const QString fallback =
        QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/zepora-%1").arg(currentUid());
    // An existing entry is checked, never repaired: whoever made it may have put something inside.
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return isPrivateFolder(fallback) ? fallback : QString();
}

QString instanceSocketPath()
{
    const QString folder = privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ZPX-instance");
}
