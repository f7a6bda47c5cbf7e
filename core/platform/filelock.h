#pragma once

#include <QString>

// Locks on files that the kernel lets go of when their holder dies, however it died (SIGKILL, a
// power cut): an flock(2) on an open descriptor. A lock is judged by whether one is held, never by
// what the file says or by the name of a program under a process id.

// Holds an exclusive lock on `path` (a regular file of ours, opened without following a link) for
// as long as the object lives.
class HeldFileLock {
public:
    HeldFileLock() = default;
    explicit HeldFileLock(const QString &path);
    ~HeldFileLock();
    HeldFileLock(HeldFileLock &&other) noexcept;
    HeldFileLock &operator=(HeldFileLock &&other) noexcept;
    HeldFileLock(const HeldFileLock &) = delete;
    HeldFileLock &operator=(const HeldFileLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Some process holds an flock on the regular file `path` now.
bool FileLockIsHeld(const QString &path);

// QLockFile keeps an flock on its lock file while it holds it, but takes a lock file it cannot read
// (empty, as a power cut leaves one, garbage, unreadable) for a live holder's, and a folder or a
// link at its name blocks it for ever. Whatever stands at `lockPath` that no process holds goes:
// a regular file nobody locks, a link (never followed), a pipe, an empty folder. A file made a
// moment ago, still empty, is left to its maker, who is writing it. True when something went.
bool RemoveLockNobodyHolds(const QString &lockPath);
