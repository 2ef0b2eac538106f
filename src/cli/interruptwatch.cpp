#include "cli/interruptwatch.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler may only write to a descriptor; the notifier reads it.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_first = 0; // also seen when no event loop runs any more

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void onSignal(int sig)
{
    if (g_first == 0)
        g_first = sig;
    const char byte = char(sig);
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt, QObject* parent)
    : QObject(parent)
    , m_onInterrupt(std::move(onInterrupt))
{
    // Close-on-exec: no ffmpeg may hold either end.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    g_first = 0;
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatch::onReadable);
    setHandler(onSignal);
}

InterruptWatch::~InterruptWatch()
{
    if (!m_notifier)
        return;
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

int InterruptWatch::signal() const
{
    return g_first;
}

void InterruptWatch::onReadable()
{
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(g_pipe[1], &byte, 1);
    // A second signal means: stop now, whatever is left behind. Not a second
    // SIGPIPE: every write to a closed pipe raises one.
    if (m_called) {
        const int sig = byte > 0 ? int(byte) : SIGINT;
        if (sig == SIGPIPE)
            return;
        setHandler(SIG_DFL);
        ::raise(sig);
        return;
    }
    m_called = true;
    if (m_onInterrupt)
        m_onInterrupt();
}

#else

InterruptWatch::InterruptWatch(std::function<void()> onInterrupt, QObject* parent)
    : QObject(parent)
    , m_onInterrupt(std::move(onInterrupt))
{
}

InterruptWatch::~InterruptWatch() = default;

int InterruptWatch::signal() const
{
    return 0;
}

void InterruptWatch::onReadable() { }

#endif
