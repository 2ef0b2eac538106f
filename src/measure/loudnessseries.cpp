/*
 * Packs frame rows into the compact series used for plotting and turns stored values back into
 * levels. fromRows sends each loudness and peak through hundredths, which reserves kNoLevel for
 * "no level"; level() reverses that.
 */
#include "measure/loudnessseries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qint16 hundredths(double lufs)
{
    // NaN has to be caught before the cast; positive infinity goes on to the upper clamp.
    if (std::isnan(lufs) || lufs == -std::numeric_limits<double>::infinity())
        return LoudnessSeries::kNoLevel;
    // Anything beyond the range is far outside a plot; one above kNoLevel keeps it a level.
    const double scaled = std::round(lufs * 100);
    // -400 scales to -40000 and is stored as -32767.
    if (scaled <= LoudnessSeries::kNoLevel)
        return LoudnessSeries::kNoLevel + 1;
    if (scaled >= std::numeric_limits<qint16>::max())
        return std::numeric_limits<qint16>::max();
    return static_cast<qint16>(scaled);
}

} // namespace

LoudnessSeries LoudnessSeries::fromRows(const std::vector<FrameRow>& rows, std::vector<TroubleMark> marks)
{
    LoudnessSeries series;
    series.points.reserve(rows.size());
    series.peaks.reserve(rows.size());
    for (const FrameRow& row : rows) {
        series.points.push_back({static_cast<float>(row.t), hundredths(row.M), hundredths(row.S)});
        // Starting at negative infinity makes a row without channels store kNoLevel.
        double peak = -std::numeric_limits<double>::infinity();
        for (const double channel : row.tpk)
            peak = std::max(peak, channel);
        // Pushed for every row, so peaks[i] belongs to points[i].
        series.peaks.push_back(hundredths(peak));
    }
    series.marks = std::move(marks);
    return series;
}

std::optional<double> LoudnessSeries::level(qint16 hundredths)
{
    if (hundredths == kNoLevel)
        return std::nullopt;
    return hundredths / 100.0;
}
