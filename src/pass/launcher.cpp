#include "pass/launcher.h"

#include <QSocketNotifier>
#include <QTimer>
#include <utility>

#ifdef Q_OS_LINUX
#include "util/childprocess.h"

#include <csignal>
#endif

ProcessLauncher::ProcessLauncher(QObject* parent)
    : Launcher(parent)
    , m_process(this) // a child, so a pass's processes can be found through the runner
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &Launcher::readyRead);
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &Launcher::finished);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Every other error still ends in finished().
        if (error == QProcess::FailedToStart)
            emit failedToStart(m_process.errorString());
    });
}

void ProcessLauncher::start(const QString& program, const QStringList& args)
{
    m_process.start(program, args);
}

void ProcessLauncher::write(const QByteArray& data)
{
    m_process.write(data);
}

QByteArray ProcessLauncher::readAll()
{
    return m_process.readAllStandardOutput();
}

void ProcessLauncher::stop(const QByteArray& request, int graceMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (!request.isEmpty())
        m_process.write(request);
    QTimer::singleShot(graceMs, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
}

void ProcessLauncher::kill()
{
    m_process.kill();
}

bool ProcessLauncher::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool ProcessLauncher::waitForFinished(int ms)
{
    return m_process.waitForFinished(ms);
}

#ifdef Q_OS_LINUX

struct SpawnLauncher::State {
    childprocess::Child child;
    QByteArray buffer;
    QSocketNotifier* output = nullptr;
    QTimer* outputPoll = nullptr; // for an output in memory
    QSocketNotifier* exit = nullptr;
};

namespace {

// How often an output in memory is looked at: often enough for a live
// progress line, seldom enough to cost nothing next to ffmpeg.
constexpr int kOutputPollMs = 100;

// No notifier may watch a descriptor once it is closed.
void dropNotifier(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

void dropTimer(QTimer*& timer)
{
    if (!timer)
        return;
    timer->stop();
    timer->deleteLater();
    timer = nullptr;
}

} // namespace

SpawnLauncher::SpawnLauncher(QObject* parent)
    : Launcher(parent)
    , m_state(std::make_unique<State>())
{
}

SpawnLauncher::~SpawnLauncher()
{
    // As QProcess does: a child that outlives its owner is killed, and reaped.
    childprocess::release(m_state->child);
}

void SpawnLauncher::start(const QString& program, const QStringList& args)
{
    // ffmpeg writes each line of its frame log on its own: into a pipe every
    // line woke this process; into memory it costs ffmpeg next to nothing.
    auto started = childprocess::start(program, args, true, childprocess::Channels::MergedInMemory);
    if (!started) {
        emit failedToStart(started.error());
        return;
    }
    m_state->child = *started;
    if (m_state->child.outputInMemory) {
        m_state->outputPoll = new QTimer(this);
        connect(m_state->outputPoll, &QTimer::timeout, this, &SpawnLauncher::readOutput);
        m_state->outputPoll->start(kOutputPollMs);
    } else {
        m_state->output = new QSocketNotifier(m_state->child.output, QSocketNotifier::Read, this);
        connect(m_state->output, &QSocketNotifier::activated, this, &SpawnLauncher::readOutput);
    }
    m_state->exit = new QSocketNotifier(m_state->child.pidfd, QSocketNotifier::Read, this);
    connect(m_state->exit, &QSocketNotifier::activated, this, &SpawnLauncher::ended);
}

void SpawnLauncher::readOutput()
{
    // A turn of the loop reads a bounded amount: a child that writes faster
    // than it is read must not hold the window; the notifier fires again.
    const int before = m_state->buffer.size();
    childprocess::readOutput(m_state->child, m_state->buffer, 1 << 20);
    if (m_state->child.output < 0)
        dropNotifier(m_state->output);
    if (m_state->buffer.size() > before)
        emit readyRead();
}

void SpawnLauncher::ended()
{
    dropNotifier(m_state->output);
    dropTimer(m_state->outputPoll);
    dropNotifier(m_state->exit);
    const int before = m_state->buffer.size();
    childprocess::readOutput(m_state->child, m_state->buffer);
    const auto how = childprocess::reap(m_state->child, true);
    childprocess::release(m_state->child);
    if (m_state->buffer.size() > before)
        emit readyRead(); // what it wrote last comes before its end
    const bool crashed = !how || how->crashed;
    emit finished(crashed ? 0 : how->exitCode, crashed ? QProcess::CrashExit : QProcess::NormalExit);
}

void SpawnLauncher::write(const QByteArray& data)
{
    (void)childprocess::send(m_state->child.input, data);
}

QByteArray SpawnLauncher::readAll()
{
    if (m_state->child.output >= 0)
        childprocess::readOutput(m_state->child, m_state->buffer);
    return std::exchange(m_state->buffer, QByteArray());
}

void SpawnLauncher::stop(const QByteArray& request, int graceMs)
{
    if (!running())
        return;
    if (!request.isEmpty())
        write(request);
    QTimer::singleShot(graceMs, this, [this] { kill(); });
}

void SpawnLauncher::kill()
{
    if (running())
        ::kill(m_state->child.pid, SIGKILL);
}

bool SpawnLauncher::running() const
{
    return m_state->child.pid > 0;
}

qint64 SpawnLauncher::processId() const
{
    return m_state->child.pid;
}

bool SpawnLauncher::waitForFinished(int ms)
{
    if (!running())
        return false;
    QByteArray errors;
    const int before = m_state->buffer.size();
    if (!childprocess::waitEnded(m_state->child, m_state->buffer, errors, ms))
        return false;
    if (m_state->buffer.size() > before)
        emit readyRead();
    ended();
    return true;
}

Launcher* defaultLauncher()
{
    if (childprocess::available())
        return new SpawnLauncher;
    return new ProcessLauncher;
}

#else

Launcher* defaultLauncher()
{
    return new ProcessLauncher;
}

#endif
