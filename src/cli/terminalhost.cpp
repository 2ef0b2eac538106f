/*
 * Reports a running pass as text and answers its questions without a user. Status texts go through
 * info, which assigns them to a job and either redraws the progress line or holds the latest text
 * back. Warnings and refused questions call endJobLine before they print, so that a held or
 * half-drawn line is closed first.
 */
#include "cli/terminalhost.h"

#include <QTextStream>

#if defined(Q_OS_UNIX)
#include <csignal>
#endif

namespace {

const QString kAnalyzeFirst = QStringLiteral("Clips are not yet analyzed, Analyze first?");

// ffmpeg's progress ("rendering at: 00:00:01.28 bitrate=... speed=...") keeps
// only the time reached.
QString statusText(const QString& text)
{
    const QString rendering = QStringLiteral("rendering at: ");
    if (!text.startsWith(rendering))
        return text;
    return rendering + text.mid(rendering.size()).simplified().section(QLatin1Char(' '), 0, 0);
}

} // namespace

TerminalHost::TerminalHost(QTextStream& err, bool errIsTerminal, bool quiet)
    : m_err(err)
    , m_quiet(quiet)
    , m_terminal(errIsTerminal)
    , m_progress(err, errIsTerminal)
{
}

// Clearing m_last matters as much as printing the held text: a later pass may begin with the very
// same line, which info would otherwise drop as a repeat.
void TerminalHost::endJobLine()
{
    if (!m_terminal && !m_held.isEmpty())
        m_progress.show(m_held);
    m_held.clear();
    m_last.clear();
    m_job.clear();
    m_progress.finish();
}

void TerminalHost::finishProgress()
{
    endJobLine();
}

void TerminalHost::setButtons(PassState state)
{
    // Each pass gives each job a line of its own.
    if (state != m_pass && state != PassState::Idle)
        endJobLine();
    m_pass = state;
}

void TerminalHost::warn(const QString& text)
{
    m_warnings.append(text);
    endJobLine();
    m_err << text.trimmed() << '\n';
    m_err.flush();
}

bool TerminalHost::ask(const QString& question)
{
    // Delivering unmeasured files at 0 dB would be the silent alternative.
    if (question.startsWith(kAnalyzeFirst))
        return true;
    endJobLine();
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
    // Compared before the repeat check below, so a change of job closes the old line first.
    if (subject != m_job)
        endJobLine();
    const QString line
        = subject.isEmpty() ? statusText(text) : subject + QStringLiteral(": ") + statusText(text);
    if (line == m_last)
        return;
    m_last = line;
    if (subject.isEmpty() || m_terminal)
        m_progress.show(line);
    else
        m_held = line;
    // Set last, because endJobLine above clears it.
    m_job = subject;
}

void TerminalHost::passFinished(PassEnd end)
{
    m_end = end;
    endJobLine();
    // m_end is already set at this point, so the callback can read end().
    if (m_onFinished)
        m_onFinished();
}

void TerminalHost::checkpoint(const char* step)
{
#if defined(Q_OS_UNIX)
    static const QByteArray killAt = qgetenv("TONVALE_KILL_AT");
    // SIGKILL cannot be caught, so no destructor or cleanup runs after this step.
    if (!killAt.isEmpty() && killAt == step)
        ::raise(SIGKILL);
#else
    (void)step;
#endif
}
