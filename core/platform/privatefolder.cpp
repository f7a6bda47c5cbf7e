#include "platform/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr int kCompareChunk = 256 * 1024;
constexpr int kTemporaryNameTries = 16;

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool failWithErrno(QString *error, const QString &text, int errorNumber)
{
    return fail(error, text + QStringLiteral(": ") + qt_error_string(errorNumber));
}

// Reads the rest of `fd` and compares it with `bytes`: a file that grew or shrank since its size
// was read does not count as equal.
bool readsExactly(int fd, QByteArrayView bytes)
{
    QByteArray chunk(kCompareChunk, Qt::Uninitialized);
    qsizetype compared = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return compared == bytes.size();
        if (got > bytes.size() - compared ||
            std::memcmp(chunk.constData(), bytes.data() + compared, size_t(got)) != 0)
            return false;
        compared += got;
    }
}

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += put;
    }
    return true;
}

} // namespace

PrivateFolder::~PrivateFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool PrivateFolder::open(const QString &folder, QString *error)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // A trailing "/" would make the calls below look through a link at the folder's own name.
    m_path = QDir::cleanPath(folder);
    const QByteArray path = QFile::encodeName(m_path);

    int made = ::mkdir(path.constData(), kPrivateFolderMode);
    if (made != 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(m_path).path());
        made = ::mkdir(path.constData(), kPrivateFolderMode);
    }
    const int makeError = errno;
    if (made != 0 && makeError != EEXIST)
        return failWithErrno(error, QStringLiteral("%1 could not be made").arg(m_path), makeError);

    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        struct stat info {};
        if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            return fail(
                error,
                QStringLiteral("%1 is a symbolic link; it must be a folder of your own").arg(m_path));
        if (openError == ENOTDIR)
            return fail(error, QStringLiteral("%1 is not a folder").arg(m_path));
        return failWithErrno(error, QStringLiteral("%1 could not be opened").arg(m_path), openError);
    }
    // Checked and changed through the open folder, so that it is the folder the files go into.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int statError = errno;
        ::close(fd);
        return failWithErrno(error, QStringLiteral("%1 could not be read").arg(m_path), statError);
    }
    if (info.st_uid != ::geteuid()) {
        ::close(fd);
        return fail(error, QStringLiteral("%1 belongs to another user").arg(m_path));
    }
    if ((info.st_mode & 07777) != kPrivateFolderMode && ::fchmod(fd, kPrivateFolderMode) != 0) {
        const int modeError = errno;
        ::close(fd);
        return failWithErrno(error, QStringLiteral("%1 could not be made private").arg(m_path), modeError);
    }
    m_fd = fd;
    return true;
}

bool PrivateFolder::holds(const QString &name, QByteArrayView bytes, int mode) const
{
    if (m_fd < 0)
        return false;
    const QByteArray file = QFile::encodeName(name);
    struct stat info {};
    // Only a regular file is opened: opening a pipe or a device may wait or do something of its own.
    if (::fstatat(m_fd, file.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int fd =
        ::openat(m_fd, file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      (info.st_mode & 07777) == mode_t(mode) && info.st_size == bytes.size() &&
                      readsExactly(fd, bytes);
    ::close(fd);
    return same;
}

bool PrivateFolder::replace(const QString &name, QByteArrayView bytes, int mode, QString *error) const
{
    if (m_fd < 0)
        return fail(error, QStringLiteral("%1 could not be written: its folder is not open").arg(name));
    const QByteArray file = QFile::encodeName(name);
    struct stat info {};
    // The rename would refuse a folder too; refusing before writing keeps what the folder holds and
    // says plainly what is in the way.
    if (::fstatat(m_fd, file.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
        return fail(error, QStringLiteral("%1 is a folder; it was left as it is").arg(filePath(name)));

    QByteArray temporary;
    int fd = -1;
    int openError = 0;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryNameTries; ++attempt) {
        temporary = '.' + file + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        fd = ::openat(m_fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      S_IRUSR | S_IWUSR);
        openError = errno;
        if (fd < 0 && openError != EEXIST)
            break;
    }
    if (fd < 0)
        return failWithErrno(error, QStringLiteral("%1 could not be written").arg(filePath(name)),
                             openError);

    // No fsync: every start compares the file with the stored bytes, so a file cut short by a crash
    // is written again at the next start. fchmod sets the mode exactly, whatever the umask.
    bool written = writeAll(fd, bytes) && ::fchmod(fd, mode_t(mode)) == 0;
    int writeError = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (written && ::renameat(m_fd, temporary.constData(), m_fd, file.constData()) == 0)
        return true;
    if (written)
        writeError = errno;
    ::unlinkat(m_fd, temporary.constData(), 0);
    return failWithErrno(error, QStringLiteral("%1 could not be written").arg(filePath(name)), writeError);
}

QString PrivateFolder::filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }
