#pragma once

#include "measure/ebuparser.h"
#include "measure/framerow.h"
#include "measure/loudnessseries.h"
#include "media/clipinfo.h"

#include <QString>
#include <optional>
#include <vector>

// How close a limited delivery is rendered to its loudness before it is left
// as it is; the check allows 0.1 LU.
inline constexpr double kLimitedLoudnessAim = 0.05;
// The most gain put before the limiter beyond the correction: past it the
// limiter would crush the programme rather than hold its peaks.
inline constexpr double kMostGainAdded = 6.0;

// One render of a limited delivery: the gain put before the limiter beyond
// the correction, and the loudness the delivery measured.
struct LimiterTry {
    double added = 0;
    double measuredI = 0;
};

// The gain to put before the limiter next, when the last try missed
// `expectedI` by more than the aim; at most `most`. nullopt when it is within
// the aim, or when the gain cannot move further. The more a limiter works, the
// less of a gain step reaches the loudness: from the second try on, the step
// follows the slope the last two tries showed.
std::optional<double> limiterGainAdded(const std::vector<LimiterTry>& tries, double expectedI, double most);

// What the limiter took, frame by frame: the source's frame peak moved by the
// gain it was given, less the delivery's, where the moved peak stood above the
// ceiling. The places where it took more than 1 dB, merged within 0.4 s, get
// their timecodes from `clock`.
PeakLimiting limitingOf(const LoudnessSeries& source, const std::vector<FrameRow>& delivered,
    double gainApplied, double ceiling, const PlaceClock& clock);

// The report's lines, each after a line break.
QString limitingReportText(const PeakLimiting& limiting);
