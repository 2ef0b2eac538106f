#pragma once

#include "measure/ebuparser.h"
#include "measure/framerow.h"
#include "measure/loudnessseries.h"
#include "media/clipinfo.h"
#include "settings/limitingbudget.h"
#include "settings/presetsummary.h"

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

// What the limiter may add before itself for a correction of `gain`: at most
// kMostGainAdded, and never the whole correction past the preset's maximum.
double mostGainAdded(const PresetLimits& limits, double gain);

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

// What the limiter would take at the correction `gain` with its ceiling, told
// from the source's frame peaks and momentary loudness, and whether the job
// may go through it: the gain reduction at each frame is its peak moved by
// the gain over the ceiling; the loudness it takes, worked out from the
// 400 ms blocks the integrated loudness is gated from, each lowered by its
// frames' reductions, is made up before the limiter (which then takes more).
// That estimate errs low, so a job refused here is refused rightly; the
// measurement of the delivery judges the rest. nullopt without frame peaks.
std::optional<LimitingForecast> forecastLimiting(const LoudnessSeries& source, double gain, double ceiling,
    double mostAdded, const LimitingBudget& budget, const PlaceClock* clock);

// "limiting would take up to 10.5 dB, more than 1 dB for 12.0 % of the programme".
QString limitingFiguresText(double maxReduction, double share, bool done);

// Why a delivery whose limiter took this is not delivered; nullopt within the budget.
std::optional<QString> limitingOverBudget(const PeakLimiting& limiting, const LimitingBudget& budget);
