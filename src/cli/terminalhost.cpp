#include "cli/terminalhost.h"

#include <QTextStream>

namespace {

const QString kAnalyzeFirst = QStringLiteral("Clips are not yet analyzed, Analyze first?");

} // namespace

TerminalHost::TerminalHost(QTextStream& err, bool errIsTerminal, bool quiet)
    : m_err(err)
    , m_quiet(quiet)
    , m_progress(err, errIsTerminal)
{
}

void TerminalHost::warn(const QString& text)
{
    m_warnings.append(text);
    m_progress.finish();
    m_err << text.trimmed() << '\n';
    m_err.flush();
}

bool TerminalHost::ask(const QString& question)
{
    // Delivering unmeasured files at 0 dB would be the silent alternative.
    if (question.startsWith(kAnalyzeFirst))
        return true;
    m_progress.finish();
    m_err << question.trimmed() << QStringLiteral(" -> No\n");
    m_err.flush();
    return false;
}

QString TerminalHost::pickOutputFolder(const QString& title, const QString& startDir)
{
    (void)title;
    (void)startDir;
    return m_outputFolder;
}

void TerminalHost::info(const QString& text)
{
    if (m_quiet)
        return;
    const QString subject = m_subject ? m_subject() : QString();
    m_progress.show(subject.isEmpty() ? text : subject + QStringLiteral(": ") + text);
}

void TerminalHost::passFinished(PassEnd end)
{
    m_end = end;
    m_progress.finish();
    if (m_onFinished)
        m_onFinished();
}

void TerminalHost::renderStarting(const ClipInfo& clip, const QStringList& outputs)
{
    if (m_renderStarting)
        m_renderStarting(clip, outputs);
}
