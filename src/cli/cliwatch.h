#pragma once

#include "cli/clioptions.h"
#include "cli/clirun.h"

// `watch IN --out OUT`: keeps the folder delivered until a signal stops it.
// A file is taken once its size and time have held for the settle time and it
// reads to its end; a set or a stem waits for its members up to the set wait.
// The journal in OUT makes a restart finish what was started and skip what
// was delivered; a source that changes is delivered again. Returns the exit
// status: 0 after a signal stopped it cleanly.
int runWatch(const CliOptions& options, CliStreams io);
