#pragma once

#include <QByteArray>
#include <QtGlobal>

class QProcess;

// How the system treats a tool's process: the encoder (nice 19) yields the processor to the user's
// other work, the prober runs like any program.
enum class ToolPriority { Normal, Idle };

// Makes the tool started by `process` the leader of its own process group (so that pausing,
// resuming and ending reach every process it starts), gives it the priority, and lets the kernel
// end it should this program die first. With an `outputFd`, the tool's standard output and error
// both go into that descriptor (the writing end of a `ToolOutputPipe`).
void PrepareToolProcess(QProcess &process, ToolPriority priority, int outputFd = -1);

// The one pipe a tool writes its standard output and error into, read when the program chooses.
// A pipe the program waits on wakes it at every write, and the kernel runs the woken reader on the
// writer's processor: an encoder printing its status line for every frame would hand its processor
// to this program some 25 times per second of video. Reading on our own terms instead, a few times
// a second, lets the tool's writes go by without waking anyone.
class ToolOutputPipe {
public:
    ToolOutputPipe();
    ~ToolOutputPipe();
    ToolOutputPipe(const ToolOutputPipe &) = delete;
    ToolOutputPipe &operator=(const ToolOutputPipe &) = delete;

    bool isOpen() const { return m_readFd >= 0; }
    int readFd() const { return m_readFd; }
    int writeFd() const { return m_writeFd; }
    // The program's copy of the writing end: closed once the tool has its own, so that the pipe
    // ends when the tool and what it started have all closed theirs.
    void closeWriteEnd();
    // Appends what the pipe holds now, without waiting. False once the pipe has ended (every
    // writer gone) or cannot be read.
    bool readAvailable(QByteArray &into);
    // Waits up to `msecs` until there is something to read or the pipe has ended.
    bool waitForReadable(int msecs) const;
    void close();

private:
    int m_readFd = -1;
    int m_writeFd = -1;
};

// Signals to a tool's whole process group. They return false when the group no longer exists.
bool SuspendToolProcess(qint64 pid);
bool ResumeToolProcess(qint64 pid);
bool TerminateToolProcess(qint64 pid);
bool KillToolProcess(qint64 pid);

// The scheduling state of a running process, as the kernel reports it (for checks and tests).
struct ProcessSchedule {
    int niceValue = 0;
    bool idleClass = false;
};
bool ReadProcessSchedule(qint64 pid, ProcessSchedule &schedule);
