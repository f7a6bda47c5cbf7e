#include "platform/filelock.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Between making its lock file and locking it, QLockFile takes a moment; an empty file younger
// than this may be one being made.
constexpr time_t kBeingMadeSeconds = 2;

int openWithoutFollowing(const QString &path, int flags)
{
    return ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

HeldFileLock::HeldFileLock(const QString &path) : m_fd(openWithoutFollowing(path, O_RDONLY))
{
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

HeldFileLock::~HeldFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

HeldFileLock::HeldFileLock(HeldFileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

HeldFileLock &HeldFileLock::operator=(HeldFileLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

bool FileLockIsHeld(const QString &path)
{
    const int fd = openWithoutFollowing(path, O_RDONLY);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool RemoveLockNobodyHolds(const QString &lockPath)
{
    const QByteArray name = QFile::encodeName(lockPath);
    struct stat facts {};
    if (::lstat(name.constData(), &facts) != 0)
        return false;
    if (S_ISDIR(facts.st_mode))
        return ::rmdir(name.constData()) == 0;
    if (S_ISREG(facts.st_mode)) {
        if (facts.st_size == 0 && std::time(nullptr) - facts.st_mtime < kBeingMadeSeconds)
            return false;
        // Unreadable to us: no QLockFile of ours made it, and none can hold it through us.
        if (FileLockIsHeld(lockPath))
            return false;
    }
    return ::unlink(name.constData()) == 0;
}
