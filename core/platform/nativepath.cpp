#include "platform/nativepath.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

bool RoundTripsAsText(const QByteArray &nativePath)
{
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}

bool NativeFileExists(const QByteArray &nativePath)
{
    struct stat status {};
    return ::stat(nativePath.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool LinkToNativePath(const QByteArray &nativePath, const QString &link)
{
    return ::symlink(nativePath.constData(), QFile::encodeName(link).constData()) == 0;
}
