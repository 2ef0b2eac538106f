/*
 * Writes status texts as a line redrawn in place or as separate lines, with m_shown carrying the
 * last width from call to call.
 */
#include "cli/progressline.h"

#include <QTextStream>

ProgressLine::ProgressLine(QTextStream& stream, bool terminal)
    : m_stream(stream)
    , m_terminal(terminal)
{
}

void ProgressLine::show(const QString& text)
{
    // Status texts are single lines; ffmpeg's progress may carry a stray "\r".
    QString line = text.simplified();
    if (!m_terminal) {
        m_stream << line << '\n';
        m_stream.flush();
        return;
    }
    if (line.size() > kTerminalWidth)
        line = line.left(kTerminalWidth - 3) + QStringLiteral("...");
    // After 30 characters, a text of 20 is followed by 10 blanks and 10 backspaces.
    const int wipe = m_shown - line.size();
    m_stream << '\r' << line;
    if (wipe > 0)
        m_stream << QString(wipe, QLatin1Char(' ')) << QString(wipe, QLatin1Char('\b'));
    m_stream.flush();
    // At least 1, so that finish ends the line even after an empty text.
    m_shown = std::max(1, int(line.size()));
}

void ProgressLine::finish()
{
    if (m_terminal && m_shown > 0) {
        m_stream << '\n';
        m_stream.flush();
    }
    m_shown = 0;
}
