#include "platform/toolprocess.h"

#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool signalGroup(qint64 pid, int signalNumber)
{
    if (pid <= 0)
        return false;
    return ::kill(-pid_t(pid), signalNumber) == 0;
}

} // namespace

void PrepareToolProcess(QProcess &process, ToolPriority priority, int outputFd)
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([priority, outputFd] {
        if (outputFd >= 0) {
            ::dup2(outputFd, STDOUT_FILENO);
            ::dup2(outputFd, STDERR_FILENO);
        }
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Nice 19 rather than SCHED_IDLE: it yields as readily to the user's work, while the
        // idle class alone cost the encoder over one percent on an otherwise quiet machine.
        if (priority == ToolPriority::Idle)
            ::setpriority(PRIO_PROCESS, 0, 19);
    });
}

namespace {

// Room for what a tool prints between two reads: a quarter of a second of status lines is a few
// kilobytes, and a chatty tool must not stop on a full pipe before the next read. More than the
// system allows is no failure: the pipe keeps its own size then.
constexpr int kToolPipeBytes = 256 * 1024;
constexpr qsizetype kReadPiece = qsizetype(64) * 1024;

void closeDescriptor(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A program started with its standard output or error closed gets those numbers for its next
// descriptors: the tool's dup2 onto a number the end already has would keep it close-on-exec.
int aboveStandardStreams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

} // namespace

ToolOutputPipe::ToolOutputPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_readFd = aboveStandardStreams(ends[0]);
    m_writeFd = aboveStandardStreams(ends[1]);
    if (m_readFd < 0 || m_writeFd < 0) {
        close();
        return;
    }
    ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_writeFd, F_SETPIPE_SZ, kToolPipeBytes);
}

ToolOutputPipe::~ToolOutputPipe() { close(); }

void ToolOutputPipe::closeWriteEnd() { closeDescriptor(m_writeFd); }

void ToolOutputPipe::close()
{
    closeDescriptor(m_readFd);
    closeDescriptor(m_writeFd);
}

bool ToolOutputPipe::readAvailable(QByteArray &into)
{
    // At most a pipe's worth in one go: a tool that writes as fast as we read cannot keep us here.
    const qsizetype limit = into.size() + kToolPipeBytes;
    while (m_readFd >= 0) {
        const qsizetype had = into.size();
        if (had >= limit)
            return true;
        into.resize(had + kReadPiece);
        const ssize_t got = ::read(m_readFd, into.data() + had, size_t(kReadPiece));
        const int readError = errno;
        into.resize(had + std::max<qsizetype>(got, 0));
        if (got > 0 || (got < 0 && readError == EINTR))
            continue;
        return got < 0 && readError == EAGAIN;
    }
    return false;
}

bool ToolOutputPipe::waitForReadable(int msecs) const
{
    if (m_readFd < 0)
        return false;
    pollfd watched{m_readFd, POLLIN, 0};
    return ::poll(&watched, 1, msecs) > 0;
}

bool SuspendToolProcess(qint64 pid) { return signalGroup(pid, SIGSTOP); }

bool ResumeToolProcess(qint64 pid) { return signalGroup(pid, SIGCONT); }

bool TerminateToolProcess(qint64 pid)
{
    // A stopped tool must run again to act on the request to end.
    const bool sent = signalGroup(pid, SIGTERM);
    signalGroup(pid, SIGCONT);
    return sent;
}

bool KillToolProcess(qint64 pid) { return signalGroup(pid, SIGKILL); }

bool ReadProcessSchedule(qint64 pid, ProcessSchedule &schedule)
{
    errno = 0;
    const int niceValue = ::getpriority(PRIO_PROCESS, id_t(pid));
    if (niceValue == -1 && errno != 0)
        return false;
    const int policy = ::sched_getscheduler(pid_t(pid));
    if (policy < 0)
        return false;
    schedule.niceValue = niceValue;
    schedule.idleClass = policy == SCHED_IDLE;
    return true;
}
