/*
 * Carries signals into the event loop through a socket pair: the handler writes a byte to one end,
 * and a notifier on the other end emits interrupted(). The pair is global because a signal handler
 * gets no object.
 */
#include "platform/interrupts.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP};
int g_interruptPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_interruptPipe[1], &byte, 1);
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent) : QObject(parent)
{
    // Non-blocking on both ends: the handler can't hang on a full buffer, and the draining loop
    // below ends once nothing is left. On failure the signals keep their previous handling.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_interruptPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_interruptPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_interruptPipe[0], bytes, sizeof bytes) > 0) {
        }
        emit interrupted();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kWatched)
        ::sigaction(signal, &action, nullptr);
}

InterruptWatcher::~InterruptWatcher()
{
    // Handlers go first, so no late signal writes to a closed descriptor.
    for (const int signal : kWatched)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    for (int &end : g_interruptPipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}
