/*
 * Turns optional loudness values into JSON where an absent or non-finite number becomes null, so
 * the keys of a set stay present even when their values are unknown; only a wholly absent set
 * becomes one bare null.
 */
#include "outputs/loudnessjson.h"

#include <cmath>

Json numberOrNull(const std::optional<double>& value)
{
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

void addLoudness(Json& out, const BextLoudness& values)
{
    out["LoudnessValue"] = numberOrNull(values.loudnessValue);
    out["LoudnessRange"] = numberOrNull(values.loudnessRange);
    out["MaxTruePeakLevel"] = numberOrNull(values.maxTruePeakLevel);
    out["MaxMomentaryLoudness"] = numberOrNull(values.maxMomentaryLoudness);
    out["MaxShortTermLoudness"] = numberOrNull(values.maxShortTermLoudness);
}

Json loudnessOrNull(const std::optional<BextLoudness>& values)
{
    if (!values)
        return Json();
    Json out = Json::object();
    addLoudness(out, *values);
    return out;
}
