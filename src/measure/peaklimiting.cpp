/*
 * Works out what a true-peak limiter takes from a programme, before and after rendering. The
 * forecast simulates it on the source's frame peaks and 400 ms loudness, raises the gain until the
 * lost loudness is made up, and refuses the job if that gain or the limiting budget is exceeded.
 * After a render, the source peaks are set against the delivery's to get the actual figures, and
 * the loudness measured so far yields the gain for another try. Forecast and measurement share the
 * same place merging and budget test, so their figures compare directly.
 */
#include "measure/peaklimiting.h"

#include "util/numtext.h"

#include <algorithm>
#include <cmath>

namespace {

// Integrated loudness from the loudness of 400 ms blocks, gated as BS.1770
// gates them: absolutely at -70 LUFS, then 10 LU under the blocks' mean.
std::optional<double> gatedLoudness(const std::vector<double>& blocks)
{
    // Averages energy, not decibels: blocks of -20 and -30 give about -22.6, not -25. A block
    // exactly at the gate is left out.
    auto mean = [&blocks](double gate) -> std::optional<double> {
        double energy = 0;
        size_t counted = 0;
        for (const double block : blocks) {
            if (block > gate) {
                energy += std::pow(10.0, block / 10);
                ++counted;
            }
        }
        if (counted == 0)
            return std::nullopt;
        return 10 * std::log10(energy / double(counted));
    };
    const auto ungated = mean(-70);
    if (!ungated)
        return std::nullopt;
    // The relative gate may not fall below the absolute one: an ungated mean of -65 would put it
    // at -75, so -70 stays in force.
    return mean(std::max(-70.0, *ungated - 10));
}

// The gain reduction at each frame: its peak moved by the gain over the ceiling.
std::vector<double> frameReductions(const LoudnessSeries& source, double gain, double ceiling)
{
    std::vector<double> reductions;
    reductions.reserve(source.peaks.size());
    for (const qint16 peak : source.peaks) {
        const auto level = LoudnessSeries::level(peak);
        // A peak of -3 with 5 dB of gain under a ceiling of -1 gives 3 dB. A frame without a level
        // counts as no reduction, which keeps one entry per frame.
        reductions.push_back(level ? std::max(0.0, *level + gain - ceiling) : 0.0);
    }
    return reductions;
}

// The loudness a limiter taking these reductions takes from a delivery at the
// gain: each block (the momentary loudness, 400 ms up to its frame) loses the
// mean of its four frames' reductions, as energy.
double loudnessTaken(const LoudnessSeries& source, const std::vector<double>& reductions, double gain)
{
    // The part of each frame's energy that survives: 3 dB of reduction leaves about half. It is
    // indexed by point below, so there must be at least as many reductions as points.
    std::vector<double> kept(reductions.size());
    for (size_t i = 0; i < reductions.size(); ++i)
        kept[i] = std::pow(10.0, -reductions[i] / 10);
    std::vector<double> plain;
    std::vector<double> limited;
    for (size_t i = 0; i < source.points.size(); ++i) {
        // Skipped for both lists alike, so they always describe the same blocks.
        const auto momentary = LoudnessSeries::level(source.points[i].M);
        if (!momentary)
            continue;
        // The first three blocks have fewer than four frames behind them and are averaged over
        // those they have.
        const size_t first = i >= 3 ? i - 3 : 0;
        double sum = 0;
        for (size_t j = first; j <= i; ++j)
            sum += kept[j];
        plain.push_back(*momentary + gain);
        // Reductions of 6, 0, 0 and 0 dB keep about 0.81 of the energy, so the block loses about
        // 0.9 dB.
        limited.push_back(*momentary + gain + 10 * std::log10(sum / double(i - first + 1)));
    }
    const auto before = gatedLoudness(plain);
    // Gated anew, since limiting can push blocks under the gate. That can even raise the mean,
    // hence the floor at zero below.
    const auto after = gatedLoudness(limited);
    return before && after ? std::max(0.0, *before - *after) : 0.0;
}

// Reductions above 1 dB, merged within 0.4 s as the trouble places are.
void addPlace(std::vector<LimitingPlace>& places, double t, double reduction, const PlaceClock* clock)
{
    if (reduction <= 1)
        return;
    // The window runs from the start of the place, not from its latest frame: 10.0 and 10.3 merge,
    // while 10.5 opens a new place.
    if (!places.empty() && t < places.back().t + 0.4) {
        places.back().reduction = std::max(places.back().reduction, reduction);
        return;
    }
    std::optional<Timecode> at;
    if (clock)
        at = clock->at(t);
    places.push_back({t, at ? at->toString() : QString(), reduction});
}

bool overBudget(double maxReduction, double share, const LimitingBudget& budget)
{
    // Rounded as the figures are shown, so the verdict agrees with the text: against a limit of 3,
    // 3.04 passes as 3.0 and 3.06 fails as 3.1. A limit that is not set refuses nothing.
    return (budget.mostReduction && numtext::roundTo(maxReduction, 1) > *budget.mostReduction + 1e-9)
        || (budget.mostShare && numtext::roundTo(share, 1) > *budget.mostShare + 1e-9);
}

} // namespace

double mostGainAdded(const PresetLimits& limits, double gain)
{
    double most = kMostGainAdded;
    // The correction counts by its size, up or down: with a maximum of 10, a gain of -8 leaves 2
    // dB, and a gain of 12 leaves none.
    if (limits.maxcorrection)
        most = std::min(most, std::max(0.0, *limits.maxcorrection - std::abs(gain)));
    return most;
}

std::optional<double> limiterGainAdded(const std::vector<LimiterTry>& tries, double expectedI, double most)
{
    if (tries.empty())
        return std::nullopt;
    const LimiterTry& last = tries.back();
    const double missed = expectedI - last.measuredI;
    // A loudness that is not finite also ends the tries, as no step can be worked out from it.
    if (!std::isfinite(missed) || std::abs(missed) <= kLimitedLoudnessAim + 1e-9)
        return std::nullopt;
    double step = missed;
    if (tries.size() > 1) {
        const LimiterTry& before = tries[tries.size() - 2];
        // Example: 0 dB added measured -23.6 and 0.6 dB measured -23.3, with -23 expected. The
        // slope is 0.5, so the missing 0.3 takes a step of 0.6 and the next gain is 1.2. Two equal
        // gains make the slope infinite or not a number, which the test below rejects.
        const double slope = (last.measuredI - before.measuredI) / (last.added - before.added);
        // Outside this the meter's rounding speaks, not the limiter.
        if (std::isfinite(slope) && slope >= 0.25 && slope <= 1)
            step = missed / slope;
    }
    const double next = numtext::roundTo(std::min(last.added + step, most), 2);
    // Reached when the last try already stood at `most`: another render would only repeat it.
    if (std::abs(next - last.added) < 0.005)
        return std::nullopt;
    return next;
}

PeakLimiting limitingOf(const LoudnessSeries& source, const std::vector<FrameRow>& delivered,
    double gainApplied, double ceiling, const PlaceClock& clock)
{
    PeakLimiting limiting;
    // Peaks and points are matched by index, so series of different lengths cannot be used.
    if (source.peaks.size() != source.points.size() || source.points.empty())
        return limiting;
    std::optional<double> most; // nullopt until a frame the limiter had to hold
    size_t frames = 0;
    size_t above = 0;
    for (const FrameRow& row : delivered) {
        // Counted before any row is skipped: the share refers to all delivered rows, including
        // those without a matching source point.
        ++frames;
        // Both runs skip alike, so the rows meet at the same times.
        const auto next = std::lower_bound(source.points.begin(), source.points.end(), row.t - 0.05,
            [](const LoudnessPoint& p, double t) { return p.t < t; });
        if (next == source.points.end() || std::abs(next->t - row.t) > 0.05)
            continue;
        const auto sourcePeak = LoudnessSeries::level(source.peaks[size_t(next - source.points.begin())]);
        if (!sourcePeak || row.tpk.empty())
            continue;
        const double given = *sourcePeak + gainApplied;
        const double out = *std::max_element(row.tpk.begin(), row.tpk.end());
        // Below the ceiling the limiter had nothing to hold, so a difference there is not its
        // work. Above it, a source peak of -4 with 5 dB of gain and a delivered peak of -1.2 give
        // 2.2 dB.
        if (given <= ceiling || !std::isfinite(out))
            continue;
        const double reduction = given - out;
        most = std::max(most.value_or(0.0), reduction);
        if (reduction > 1)
            ++above;
        addPlace(limiting.places, row.t, reduction, &clock);
    }
    // Rows with nothing over the ceiling report 0.0; without any rows the figures are not filled
    // in.
    if (frames > 0) {
        limiting.maxReduction = numtext::roundTo(std::max(0.0, most.value_or(0.0)), 1);
        limiting.share = numtext::roundTo(100.0 * double(above) / double(frames), 1);
    }
    // Rounded only now, so that merging and the 1 dB threshold worked on exact values.
    for (LimitingPlace& place : limiting.places)
        place.reduction = numtext::roundTo(place.reduction, 1);
    return limiting;
}

QString limitingReportText(const PeakLimiting& limiting)
{
    QString text = QStringLiteral("\nTrue-peak limited: ");
    text += limiting.maxReduction
        ? QStringLiteral("at most %1 dB of gain reduction").arg(numtext::rounded(*limiting.maxReduction, 1))
        : QStringLiteral("gain reduction unknown");
    if (limiting.share)
        text += QStringLiteral(", more than 1 dB for %1 % of the programme")
                    .arg(numtext::rounded(*limiting.share, 1));
    if (limiting.gainAdded != 0)
        text += QStringLiteral("; %1 dB added before the limiter for the loudness it takes")
                    .arg(numtext::shortest(limiting.gainAdded));
    if (limiting.renders > 1)
        text += QStringLiteral(" (rendered %1 times)").arg(limiting.renders);
    for (const LimitingPlace& place : limiting.places)
        text += QStringLiteral("\n") + place.timecode + QStringLiteral(" True-peak limiting of ")
            + numtext::rounded(place.reduction, 1) + QStringLiteral(" dB");
    return text;
}

std::optional<LimitingForecast> forecastLimiting(const LoudnessSeries& source, double gain, double ceiling,
    double mostAdded, const LimitingBudget& budget, const PlaceClock* clock)
{
    if (source.peaks.size() != source.points.size() || source.points.empty())
        return std::nullopt;
    // The loudness taken grows with the gain made up for it; where each dB
    // added takes a dB or more, this climbs past what may be added.
    double added = 0;
    // `next` is the whole loss at the raised gain, not an addition to the last one, so it replaces
    // `added`. The loop ends when two rounds agree within 0.01 dB, after 16 rounds, or once the
    // limit is passed by more than 1 dB and the refusal is certain.
    for (int round = 0; round < 16 && added <= mostAdded + 1; ++round) {
        const double next
            = loudnessTaken(source, frameReductions(source, gain + added, ceiling), gain + added);
        const bool settled = std::abs(next - added) < 0.01;
        added = next;
        if (settled)
            break;
    }
    LimitingForecast forecast;
    forecast.gainAdded = numtext::roundTo(added, 1);
    forecast.mostGainAdded = mostAdded;
    // Taken again with the final gain, as the loop's last reductions belong to the gain before it.
    const std::vector<double> reductions = frameReductions(source, gain + added, ceiling);
    size_t above = 0;
    for (size_t i = 0; i < reductions.size(); ++i) {
        forecast.maxReduction = std::max(forecast.maxReduction, reductions[i]);
        if (reductions[i] > 1)
            ++above;
        addPlace(forecast.places, source.points[i].t, reductions[i], clock);
    }
    forecast.maxReduction = numtext::roundTo(forecast.maxReduction, 1);
    forecast.share = numtext::roundTo(100.0 * double(above) / double(reductions.size()), 1);
    for (LimitingPlace& place : forecast.places)
        place.reduction = numtext::roundTo(place.reduction, 1);
    // The check of the delivery allows 0.1 LU.
    if (added > mostAdded + 0.1) {
        // "At least", because the loop may have stopped while the figure was still climbing.
        forecast.refusal
            = QStringLiteral("The limiter would take so much loudness that making it up would need "
                             "at least %1 dB of gain before it, more than the %2 dB it may add")
                  .arg(numtext::rounded(added, 1), numtext::rounded(mostAdded, 1));
    } else if (overBudget(forecast.maxReduction, forecast.share, budget)) {
        // Judged only when the added gain fits, so a forecast carries a single reason.
        forecast.refusal = limitingFiguresText(forecast.maxReduction, forecast.share, false)
            + QStringLiteral(", more than the limiting budget allows (") + limitingbudget::text(budget)
            + QLatin1Char(')');
    }
    return forecast;
}

QString limitingFiguresText(double maxReduction, double share, bool done)
{
    return (done ? QStringLiteral("Limiting took") : QStringLiteral("Limiting would take"))
        + QStringLiteral(" up to %1 dB, more than 1 dB for %2 % of the programme")
              .arg(numtext::rounded(maxReduction, 1), numtext::rounded(share, 1));
}

std::optional<QString> limitingOverBudget(const PeakLimiting& limiting, const LimitingBudget& budget)
{
    // A delivery whose limiting could not be measured is not refused here.
    if (!limiting.maxReduction || !limiting.share
        || !overBudget(*limiting.maxReduction, *limiting.share, budget))
        return std::nullopt;
    return limitingFiguresText(*limiting.maxReduction, *limiting.share, true)
        + QStringLiteral(", more than the limiting budget allows (") + limitingbudget::text(budget)
        + QLatin1Char(')');
}
