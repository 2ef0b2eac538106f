#pragma once

#include "cli/clioptions.h"
#include "cli/clisteps.h"

// `watch IN --out OUT`: keeps the folder delivered until a signal stops it
// (the core's WatchDriver), telling on standard error what it does and, with
// --json, one line per job on standard output. Returns the exit status: 0
// after a signal stopped it cleanly.
int runWatch(const CliOptions& options, CliStreams io);
