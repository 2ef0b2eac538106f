#pragma once

#include "media/clipinfo.h"
#include "media/clipreader.h"
#include "util/result.h"

#include <QString>

// The start sample of a time of day ("14:03:27:00") at a project rate and
// sample rate. Rate "0" (same as source) counts at a whole rate: the time is
// whole seconds, so every whole rate gives the same sample.
Result<qint64> defaultStart(const QString& creationtime, const QString& colorsystem, int samrate);

// Fills the stream facts and the start of a WAV record from its headers. A file
// without a broadcast-wave chunk gets one appended holding the start of its
// creation time (setsam) when the context asks for it; a file that may not or
// cannot be changed keeps its bytes and the start is used in memory only.
Status parseWav(ClipInfo& clip, const ClipContext& ctx);

// Stamps a WAV record's file with its start when the file has no
// broadcast-wave chunk yet (read without ctx.stampWav); nothing else changes.
void stampStart(const ClipInfo& clip);
