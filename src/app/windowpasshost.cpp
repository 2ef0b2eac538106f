/*
 * Carries out in the main window what a running pass asks of its front end: messages, questions,
 * redraws and button states. Most methods only forward; setButtons and testModeChecked decide what
 * to show, and flushUi lets the window repaint between steps.
 */
#include "app/windowpasshost.h"

#include "app/mywindow.h"
#include "joblist/intake.h"
#include "pass/testmode.h"
#include "util/prompter.h"

#include <QCoreApplication>
#include <QPushButton>

WindowPassHost::WindowPassHost(Mywindow& window)
    : m_window(window)
{
}

void WindowPassHost::warn(const QString& text)
{
    m_window.warnuser(text);
}

bool WindowPassHost::ask(const QString& question)
{
    return m_window.askuser(question);
}

QString WindowPassHost::pickOutputFolder(const QString& title, const QString& startDir)
{
    return m_window.prompter().pickFolder(title, startDir);
}

void WindowPassHost::info(const QString& text)
{
    m_window.info(text);
}

void WindowPassHost::redraw()
{
    m_window.displayClips();
}

void WindowPassHost::setButtons(PassState state)
{
    Ui_MainWindow& ui = *m_window.m_ui;
    const bool idle = state == PassState::Idle;
    // Each pass button turns into the cancel button of its own pass and is disabled during the
    // other: while Rendering, Analyze is grey and the Deliver button reads Cancel.
    ui.Analyze->setText(state == PassState::Analysing ? QStringLiteral("Cancel") : QStringLiteral("Analyze"));
    ui.render->setText(state == PassState::Rendering ? QStringLiteral("Cancel") : QStringLiteral("Deliver!"));
    ui.Analyze->setEnabled(state == PassState::Idle || state == PassState::Analysing);
    ui.render->setEnabled(state == PassState::Idle || state == PassState::Rendering);
    // Enabled again only by a call with Idle, so a pass has to end with one, also after a cancel
    // or a failure.
    for (QPushButton* button : {ui.picksource, ui.picksingle, ui.resetMeasurements})
        button->setEnabled(idle);
}

void WindowPassHost::testModeChecked(const TestModeOutcome& outcome)
{
    // The report goes first: the count of passed deliveries appears in the status line only when
    // the report is empty, and with none passed either, nothing is shown.
    const QString report = testModeReport(outcome);
    if (!report.isEmpty())
        m_window.warnuser(report, QStringLiteral("Test modus"));
    else if (!outcome.passed.isEmpty())
        m_window.info(QStringLiteral("Test modus: %1 deliveries on target").arg(outcome.passed.size()));
}

void WindowPassHost::openFile(const QString& path)
{
    m_window.open_file(path);
}

void WindowPassHost::flushUi()
{
    // Paint the status line; a click now would reach a handler mid-step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString WindowPassHost::notTakenInText() const
{
    return notTakenInLines(m_window.notTakenIn());
}
