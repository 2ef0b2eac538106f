#pragma once

#include "media/clipinfo.h"
#include "media/clipreader.h"
#include "util/result.h"

#include <QString>
#include <functional>

// The start sample of a time of day ("14:03:27:00") at a project rate and
// sample rate. Rate "0" (same as source) counts at a whole rate: the time is
// whole seconds, so every whole rate gives the same sample.
Result<qint64> defaultStart(const QString& creationtime, const QString& colorsystem, int samrate);

// Fills the stream facts and the start of a WAV record from its headers. A file
// without a broadcast-wave chunk gets one appended holding the start of its
// creation time (setsam) when the context asks for it; a file that may not or
// cannot be changed keeps its bytes and the start is used in memory only.
Status parseWav(ClipInfo& clip, const ClipContext& ctx);

// The stamp of a WAV record's file with its start, for a file that has no
// broadcast-wave chunk yet (read without ctx.stampWav); empty when there is
// nothing to stamp. It needs only the file, so it may run on any thread (it
// waits for the disk); nothing else changes.
std::function<void()> startStamp(const ClipInfo& clip);
