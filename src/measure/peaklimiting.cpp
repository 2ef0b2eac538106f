#include "measure/peaklimiting.h"

#include "util/numtext.h"

#include <algorithm>
#include <cmath>

std::optional<double> limiterGainAdded(const std::vector<LimiterTry>& tries, double expectedI, double most)
{
    if (tries.empty())
        return std::nullopt;
    const LimiterTry& last = tries.back();
    const double missed = expectedI - last.measuredI;
    if (!std::isfinite(missed) || std::abs(missed) <= kLimitedLoudnessAim + 1e-9)
        return std::nullopt;
    double step = missed;
    if (tries.size() > 1) {
        const LimiterTry& before = tries[tries.size() - 2];
        const double slope = (last.measuredI - before.measuredI) / (last.added - before.added);
        // Outside this the meter's rounding speaks, not the limiter.
        if (std::isfinite(slope) && slope >= 0.25 && slope <= 1)
            step = missed / slope;
    }
    const double next = numtext::roundTo(std::min(last.added + step, most), 2);
    if (std::abs(next - last.added) < 0.005)
        return std::nullopt;
    return next;
}

PeakLimiting limitingOf(const LoudnessSeries& source, const std::vector<FrameRow>& delivered,
    double gainApplied, double ceiling, const PlaceClock& clock)
{
    PeakLimiting limiting;
    if (source.peaks.size() != source.points.size() || source.points.empty())
        return limiting;
    std::optional<double> most; // nullopt until a frame the limiter had to hold
    for (const FrameRow& row : delivered) {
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
        if (given <= ceiling || !std::isfinite(out))
            continue;
        const double reduction = given - out;
        most = std::max(most.value_or(0.0), reduction);
        if (reduction <= 1)
            continue;
        if (!limiting.places.empty() && row.t < limiting.places.back().t + 0.4) {
            limiting.places.back().reduction = std::max(limiting.places.back().reduction, reduction);
            continue;
        }
        const auto at = clock.at(row.t);
        limiting.places.push_back({row.t, at ? at->toString() : QString(), reduction});
    }
    if (most)
        limiting.maxReduction = numtext::roundTo(std::max(0.0, *most), 1);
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
