#pragma once

#include <QString>

// Writes, into `folder`, an ffprobe stand-in that runs the real ffprobe but
// first waits `seconds` when the file asked about has "slow" in its path:
// reads that end out of order, on cue. Returns the stand-in's path.
QString writeSlowProbe(const QString& folder, double seconds);
