#pragma once

#include "media/bextloudness.h"
#include "settings/prefs.h"

#include <optional>

// A number, or null where JSON has none (a silent file's -inf, unknown).
Json numberOrNull(const std::optional<double>& value);

// The five loudness values under their broadcast-wave names (null for unknown).
void addLoudness(Json& out, const BextLoudness& values);

// The values as an object of those names, null without them.
Json loudnessOrNull(const std::optional<BextLoudness>& values);
