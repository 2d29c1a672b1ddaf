/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the Qt event loop through a pipe. The
 * constructor makes a non-blocking pipe, watches its read end with a notifier and installs a
 * handler that only writes the signal as one byte. drain then empties the pipe on the loop and
 * calls onSignal once per wakeup. The destructor puts back the default handlers before closing the
 * pipe.
 */
#include "frame/SignalWatch.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vxo {

namespace {

// Shared with the handler, which can reach no object; -1 means no pipe, and a later constructor
// returns early while it is set.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int sig) {
    // write may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    const char byte = static_cast<char>(sig);
    // A full pipe already holds a request: dropping this byte loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SignalWatch::SignalWatch(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal)) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    m_installed = true;
    for (int sig : kSignals)
        m_installed = ::sigaction(sig, &sa, nullptr) == 0 && m_installed;
}

SignalWatch::~SignalWatch() {
    if (g_pipe[0] < 0)
        return;
    // Defaults go back before the pipe closes, so a late signal never writes to a closed
    // descriptor.
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalWatch::drain() {
    char buf[64];
    bool any = false;
    while (::read(g_pipe[0], buf, sizeof buf) > 0)
        any = true;
    // Several signals read in one pass give a single call.
    if (any && m_onSignal)
        m_onSignal();
}

} // namespace vxo
