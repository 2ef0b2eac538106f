#pragma once

#include "cli/clisteps.h"

#include <QStringList>

// The whole command line: reads the options, loads the settings read-only,
// takes the paths in as the window's intake does, runs the engine's analysis
// (and delivery) pass in an event loop and prints one result per job.
// Needs a QCoreApplication. Returns the exit status.
int runCli(const QStringList& arguments, CliStreams io);
