// The analysis and delivery passes, as the window starts and shows them. The
// pass itself lives in the core Runner, which the command line drives too.
#include "app/mywindow.h"
#include "app/windowpasshost.h"
#include "outputs/archive.h"
#include "pass/runner.h"
#include "plot/certificatepdf.h"

#include <QPushButton>
#include <QThread>

void Mywindow::connectEngine()
{
    m_passHost = std::make_unique<WindowPassHost>(*this);
    m_runner = std::make_unique<Runner>(m_todolist, m_prefs, *m_passHost);
    m_runner->setJobs(QThread::idealThreadCount());
    m_runner->setCertificateWriter(std::make_shared<PdfCertificates>());
    connect(
        m_ui->Analyze, &QPushButton::clicked, this, [this] { render_the_stuff(QStringLiteral("analyze")); });
    connect(
        m_ui->render, &QPushButton::clicked, this, [this] { render_the_stuff(QStringLiteral("render")); });
}

Runner& Mywindow::runner()
{
    return *m_runner;
}

void Mywindow::render_the_stuff(const QString& job)
{
    if (intakeRunning()) {
        notice(QStringLiteral("Not while files are being read: start the job once they are loaded."));
        return;
    }
    m_runner->render_the_stuff(passJobOf(job));
}

void Mywindow::stopFF()
{
    m_runner->stopFF();
}

void Mywindow::zipfolder(const QString& target)
{
    const auto zipped = ::zipfolder(target);
    if (!zipped)
        info(QStringLiteral("ERROR zipping ") + target);
}
