#include "engine/toolrunner.h"

#include <algorithm>

namespace {

// Enough of a tool's last words to say why it failed.
constexpr qsizetype kKeptOutput = 2048;

// How long a wait without an event loop looks at the pipe before it asks whether the tool has
// ended: a helper the tool started may hold the pipe open after the tool itself is gone.
constexpr int kWaitSliceMs = 50;

// When Continue follows Pause closely, a process the tool was forking as the pause came can get
// its stop after the continue that the others got, and stays stopped: the continue is sent again
// after these intervals.
constexpr int kContinueAgainMs = 50;
constexpr int kContinuesAgain = 2;
constexpr int kLastContinueAgainMs = 500;

} // namespace

QString ToolResult::lastLine() const
{
    // The players' farewell says nothing of why they stopped: the line before it does.
    for (auto line = lastLines.rbegin(); line != lastLines.rend(); ++line)
        if (!line->startsWith(QLatin1StringView("Exiting...")))
            return *line;
    return {};
}

ToolRun::ToolRun(ToolCommand command, ToolPriority priority, QObject *parent)
    : QObject(parent), m_command(std::move(command))
{
    // The tool writes into our own pipe, not into one of QProcess's: those are read at every write.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setInputChannelMode(QProcess::ManagedInputChannel);
    PrepareToolProcess(m_process, priority, m_output.writeFd());
    if (m_output.isOpen()) {
        m_outputNotifier = std::make_unique<QSocketNotifier>(m_output.readFd(), QSocketNotifier::Read);
        m_outputNotifier->setEnabled(false);
        connect(m_outputNotifier.get(), &QSocketNotifier::activated, this, &ToolRun::outputReady);
    }
    m_readPause.setSingleShot(true);
    connect(&m_readPause, &QTimer::timeout, this, [this] {
        if (!m_finished && !m_outputEnded)
            m_outputNotifier->setEnabled(true);
    });
    connect(&m_process, &QProcess::finished, this, &ToolRun::finish);
    m_limitTimer.setSingleShot(true);
    connect(&m_limitTimer, &QTimer::timeout, this, &ToolRun::endAtTimeLimit);
    m_silenceTimer.setSingleShot(true);
    connect(&m_silenceTimer, &QTimer::timeout, this, &ToolRun::endForSilence);
    m_continueAgain.setSingleShot(true);
    connect(&m_continueAgain, &QTimer::timeout, this, [this] {
        if (!isRunning())
            return;
        ResumeToolProcess(m_pid);
        if (--m_continuesLeft > 0)
            m_continueAgain.start(kLastContinueAgainMs);
    });
}

// A run going away tells nobody: its owner is being destroyed too, often halfway, and a `finished`
// from here would reach members already gone.
ToolRun::~ToolRun()
{
    if (isRunning()) {
        disconnect(&m_process, nullptr, this, nullptr);
        KillToolProcess(m_pid);
        m_process.waitForFinished(-1);
    }
}

bool ToolRun::start()
{
    if (m_output.isOpen())
        m_process.start(m_command.program, m_command.arguments, QIODevice::ReadOnly);
    const bool started = m_output.isOpen() && m_process.waitForStarted(-1);
    m_output.closeWriteEnd();
    if (!started) {
        m_output.close();
        m_finished = true;
        emit finished(m_result);
        return false;
    }
    m_outputNotifier->setEnabled(true);
    m_pid = m_process.processId();
    m_result.started = true;
    if (m_timeLimitMs > 0) {
        m_deadline.setRemainingTime(m_timeLimitMs);
        m_limitTimer.start(m_timeLimitMs);
    }
    if (m_silenceLimitMs > 0)
        m_silenceTimer.start(m_silenceLimitMs);
    return true;
}

void ToolRun::waitForFinished()
{
    while (isRunning()) {
        if (m_deadline.hasExpired())
            endAtTimeLimit();
        if (m_result.timedOut) {
            m_process.waitForFinished(-1);
            continue;
        }
        const qint64 left = m_deadline.remainingTime();
        const int slice = left < 0 ? kWaitSliceMs : int(std::min<qint64>(left, kWaitSliceMs));
        if (m_outputEnded) {
            m_process.waitForFinished(slice);
            continue;
        }
        if (m_output.waitForReadable(slice))
            readOutput();
        m_process.waitForFinished(0);
    }
}

void ToolRun::endAtTimeLimit()
{
    if (!isRunning())
        return;
    m_result.timedOut = true;
    KillToolProcess(m_pid);
}

void ToolRun::endForSilence()
{
    if (!isRunning())
        return;
    m_result.silent = true;
    KillToolProcess(m_pid);
}

bool ToolRun::suspend()
{
    m_continueAgain.stop();
    if (!isRunning() || !SuspendToolProcess(m_pid))
        return false;
    m_silenceTimer.stop(); // a paused tool has nothing to say
    return true;
}

void ToolRun::continueAgainSoon()
{
    m_continuesLeft = kContinuesAgain;
    m_continueAgain.start(kContinueAgainMs);
}

bool ToolRun::resume()
{
    if (!isRunning() || !ResumeToolProcess(m_pid))
        return false;
    continueAgainSoon();
    if (m_silenceLimitMs > 0)
        m_silenceTimer.start(m_silenceLimitMs);
    return true;
}

bool ToolRun::terminate()
{
    if (!isRunning() || !TerminateToolProcess(m_pid))
        return false;
    continueAgainSoon(); // a stopped process must run to end
    return true;
}

void ToolRun::end(int graceMs)
{
    if (!terminate())
        return;
    QTimer::singleShot(graceMs, this, [this] {
        if (isRunning())
            KillToolProcess(m_pid);
    });
}

// What the tool writes in the pause after a read waits in the pipe, and the tool is not woken for it.
void ToolRun::outputReady()
{
    m_outputNotifier->setEnabled(false);
    readOutput();
    if (!m_outputEnded)
        m_readPause.start(kToolReadPauseMs);
}

void ToolRun::readOutput()
{
    QByteArray chunk;
    if (!m_outputEnded && !m_output.readAvailable(chunk))
        m_outputEnded = true;
    if (chunk.isEmpty())
        return;
    if (m_silenceTimer.isActive())
        m_silenceTimer.start(m_silenceLimitMs);
    m_tail.feed(chunk);
    m_result.lastOutput.append(chunk);
    if (m_result.lastOutput.size() > kKeptOutput)
        m_result.lastOutput.remove(0, m_result.lastOutput.size() - kKeptOutput);
    emit chunkRead(chunk);
}

void ToolRun::finish(int exitCode, QProcess::ExitStatus status)
{
    if (m_finished)
        return;
    // Everything the tool wrote is in the pipe by now; a helper it left behind writes no more to us.
    readOutput();
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(false);
    m_readPause.stop();
    m_output.close();
    m_finished = true;
    m_limitTimer.stop();
    m_silenceTimer.stop();
    m_result.crashed = status == QProcess::CrashExit;
    m_result.exitCode = exitCode;
    m_result.lastLines = m_tail.lines();

    emit finished(m_result);
}
