#pragma once

#include "media/clipinfo.h"
#include "media/clipreader.h"
#include "util/result.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// How long ffprobe may take before it is stopped and the file refused.
constexpr int kProbeTimeoutMs = 30000;

// ffprobe's arguments after the program: "-v" "error" "-print_format" "json"
// "-show_format" "-show_streams" and the file.
QStringList probeArguments(const QString& fullpath);

// The rate text of a video stream's "r_frame_rate" ("30000/1001" -> "29.97",
// "240/1" -> "24", "15/1" -> "15.0"); nullopt when it names no rate (0/0, a
// zero denominator, unreadable text).
std::optional<QString> probeFramerate(const QString& rFrameRate);

// Fills duration, streams, channels, frame rate and start of a record from
// ffprobe's decoded answer. The reason names what the answer lacks.
Status analyseprobe(ClipInfo& clip, const Json& answer);

// Runs ffprobe at ctx.ffprobe on the record's file, waits for it (at most
// kProbeTimeoutMs) and reads its answer with analyseprobe.
Status getFFinfo(ClipInfo& clip, const ClipContext& ctx);
