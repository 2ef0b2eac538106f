// The analysis and delivery passes, as the window starts and shows them. The
// pass itself lives in the core Runner, which the command line drives too.
#include "app/mywindow.h"
#include "app/windowpasshost.h"
#include "engine/archive.h"
#include "engine/runner.h"
#include "engine/testmode.h"

#include <QPushButton>
#include <QThread>

void Mywindow::connectEngine()
{
    m_passHost = std::make_unique<WindowPassHost>(*this);
    m_runner = std::make_unique<Runner>(m_todolist, m_prefs, *m_passHost);
    m_runner->setJobs(QThread::idealThreadCount());
    connect(
        m_ui->Analyze, &QPushButton::clicked, this, [this] { render_the_stuff(QStringLiteral("analyze")); });
    connect(m_ui->render, &QPushButton::clicked, this, [this] { render_the_stuff(QStringLiteral("render")); });
    connectTestMode();
}

void Mywindow::connectTestMode()
{
    m_runner->testModeRender = [this](ClipInfo& entry, const FfCommand& cmd) {
        const Status moved = sidecarAtRender(entry, cmd, m_prefs.flag(QStringLiteral("testmodus")));
        if (!moved)
            warnuser(moved.error());
    };
    m_runner->testModeCheck = [this] {
        const TestModeOutcome outcome = ::testModeCheck(m_todolist2, m_prefs.flag(QStringLiteral("testmodus")));
        const QString report = testModeReport(outcome);
        if (!report.isEmpty())
            warnuser(report, QStringLiteral("Test modus"));
        else if (!outcome.passed.isEmpty())
            info(QStringLiteral("Test modus: %1 deliveries on target").arg(outcome.passed.size()));
    };
}

Runner& Mywindow::runner()
{
    return *m_runner;
}

void Mywindow::render_the_stuff(const QString& job)
{
    if (intakeRunning()) {
        info(QStringLiteral("Not while files are being read: start the job once they are loaded."));
        return;
    }
    m_runner->render_the_stuff(passJobOf(job));
}

void Mywindow::fireFF(const QString& job)
{
    m_runner->fireFF(passJobOf(job));
}

void Mywindow::stopFF()
{
    m_runner->stopFF();
}

void Mywindow::buttonsOn()
{
    m_runner->buttonsOn();
}

void Mywindow::readStdOutput()
{
    m_runner->readStdOutput();
}

void Mywindow::readStdOutputRender()
{
    m_runner->readStdOutputRender();
}

void Mywindow::analyzedone(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_runner->analyzedone(exitCode, exitStatus);
}

void Mywindow::renderdone(int exitCode, QProcess::ExitStatus exitStatus)
{
    m_runner->renderdone(exitCode, exitStatus);
}

void Mywindow::addtoDeliverReport(const QString& text)
{
    m_runner->addtoDeliverReport(text);
}

void Mywindow::zipfolder(const QString& target)
{
    const auto zipped = ::zipfolder(target);
    if (!zipped)
        info(QStringLiteral("ERROR zipping ") + target);
}
