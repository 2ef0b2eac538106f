#pragma once

#include <QString>

// The tool test of ffmpeg and ffprobe: run without arguments, the tool names
// its version on standard error. A path that cannot be run does not work.
bool tryFFmpeg(const QString& path);
