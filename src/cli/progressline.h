#pragma once

#include <QString>

class QTextStream;

// The status line of the command line, on standard error: on a terminal one
// line that each text overwrites ("\r"), elsewhere one line per text so that a
// log file stays readable.
class ProgressLine {
public:
    ProgressLine(QTextStream& stream, bool terminal);

    void show(const QString& text);
    // Ends the updating line, so that what follows starts on a line of its own.
    void finish();

    // A terminal line longer than this would wrap and defeat "\r".
    static constexpr int kTerminalWidth = 79;

private:
    QTextStream& m_stream;
    bool m_terminal;
    int m_shown = 0; // characters on the updating line; 0: none
};
