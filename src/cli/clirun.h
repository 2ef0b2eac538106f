#pragma once

#include <QStringList>

class QTextStream;

// Where a run of the command line writes: results to out, messages and
// progress to err.
struct CliStreams {
    QTextStream& out;
    QTextStream& err;
    bool errIsTerminal = false;
};

// The whole command line: reads the options, loads the settings read-only,
// takes the paths in as the window's intake does, runs the engine's analysis
// (and delivery) pass in an event loop and prints one result per job.
// Needs a QCoreApplication. Returns the exit status.
int runCli(const QStringList& arguments, CliStreams io);
