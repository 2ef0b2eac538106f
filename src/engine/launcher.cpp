/*
 * Runs a program through QProcess behind the Launcher interface. Merging the channels lets readAll
 * deliver error output, where ffmpeg logs, together with standard output.
 */
#include "engine/launcher.h"

#include <QTimer>

ProcessLauncher::ProcessLauncher(QObject* parent)
    : Launcher(parent)
    , m_process(this) // a child, so a pass's processes can be found through the runner
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &Launcher::readyRead);
    connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &Launcher::finished);
    // QProcess sends no finished() when the start fails, so this signal is the one end such a run
    // has.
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
    // Returns at once; the wait runs in the event loop. The timer dies with this object, but would
    // hit a second run started on it within graceMs, so each run needs its own launcher.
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
