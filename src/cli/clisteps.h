#pragma once

#include "cli/clioptions.h"
#include "util/result.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <optional>

class Prefs;
class QTextStream;
class TerminalHost;

// Where a run of the command line writes: results to out, messages and
// progress to err.
struct CliStreams {
    QTextStream& out;
    QTextStream& err;
    bool errIsTerminal = false;
};

// The steps every command that runs a pass takes first.

// Text needs fonts, and fonts need a QGuiApplication: main makes one for the
// commands that draw.
inline bool canDraw()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// Prints "tonvale-cli: message" and gives back the exit status.
int cliFail(QTextStream& err, const QString& message, int status);

// The settings as the window has them after its start, read-only, then this
// run's choices; what could not be read is warned about.
Status loadCliSettings(Prefs& prefs, const CliOptions& options, TerminalHost& host);

// Finds ffmpeg and ffprobe for this run and sets them in `prefs`; what keeps
// them from running, if anything.
std::optional<QString> chooseCliTools(Prefs& prefs, QTextStream& err);
