/*
 * Treats file names as raw bytes, which a QString can lose. Resolving climbs from the full path to
 * the nearest part that lstat finds, then searches each folder on the way back down for the entry
 * that decodes to the wanted name.
 */
#include "platform/nativepath.h"

#include <QFile>

#include <climits>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

bool RoundTripsAsText(const QByteArray &nativePath)
{
    // In UTF-8 a lone byte 0xFF decodes to U+FFFD and encodes back as EF BF BD, so the two differ.
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}

QByteArray WithoutDotSegments(const QByteArray &nativePath)
{
    QByteArray clean;
    for (const QByteArray &segment : nativePath.split('/'))
        if (!segment.isEmpty() && segment != ".")
            clean += '/' + segment;
    if (nativePath.endsWith('/') && !clean.isEmpty())
        clean += '/'; // a folder's name as given
    // Each kept segment brought its own "/": a relative "a/./b" is "/a/b" by now and drops the
    // first one.
    return nativePath.startsWith('/') ? (clean.isEmpty() ? QByteArray("/") : clean) : clean.mid(1);
}

bool NativeFileExists(const QByteArray &nativePath)
{
    struct stat status {};
    return ::stat(nativePath.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QByteArray ResolveNativePath(const QString &path)
{
    QByteArray plain = QFile::encodeName(path);
    struct stat status {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // lstat also finds a dangling link. A bare name is returned unsearched, which ends the
    // recursion.
    if (::lstat(plain.constData(), &status) == 0 || slash < 0)
        return plain;
    const QByteArray folder = slash == 0 ? QByteArray("/") : ResolveNativePath(path.left(slash));
    const QString name = path.mid(slash + 1);
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return plain;
    QByteArray found;
    while (const dirent *entry = ::readdir(entries)) {
        // Several names can decode alike; the first one readdir gives wins.
        if (QFile::decodeName(entry->d_name) == name) {
            found = (folder.endsWith('/') ? folder : folder + '/') + entry->d_name;
            break;
        }
    }
    ::closedir(entries);
    return found.isEmpty() ? plain : found;
}

bool LinkToNativePath(const QByteArray &nativePath, const QString &link)
{
    // A link's relative target is read from the link's own folder.
    QByteArray target = nativePath;
    if (!target.startsWith('/')) {
        char here[PATH_MAX];
        if (!::getcwd(here, sizeof here))
            return false;
        target.prepend(QByteArray(here) + '/');
    }
    // The target need not exist, but a taken link name makes this fail.
    return ::symlink(target.constData(), QFile::encodeName(link).constData()) == 0;
}
