/*
 * Turns one loudness analysis into the five values of a broadcast-wave chunk, writes them into the
 * delivered WAV files and puts the outcome into words. stampLoudness returns a stamp per WAV with
 * the values in their stored form and either an outcome or a reason, and the report text is built
 * from those stamps alone. The verification is a separate path that holds a measurement against
 * the expected loudness and the peak limit. A value that could not be measured stays an empty
 * optional throughout.
 */
#include "measure/deliveryloudness.h"

#include "util/numtext.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace {

// Frame rows come every 100 ms from the start measured. Momentary loudness
// needs 400 ms of signal and short-term 3 s; ebur128 prints a number before
// that all the same, which is no measurement.
constexpr size_t kFirstMomentaryRow = 3;
// Rows are counted from 0: index 3 is the fourth row, at 4 x 100 ms = 400 ms, and index 29 the
// thirtieth, at 3 s.
constexpr size_t kFirstShortTermRow = 29;

std::optional<double> highest(const std::vector<FrameRow>& rows, double FrameRow::*field, size_t firstRow)
{
    // The first full window must exist: 29 rows give no short-term maximum, 30 rows give one taken
    // from a single row.
    if (rows.size() <= firstRow)
        return std::nullopt;
    double top = rows[firstRow].*field;
    for (size_t k = firstRow; k < rows.size(); ++k)
        top = std::max(top, rows[k].*field);
    return top;
}

// What a reader of the file gets back.
BextLoudness asStored(const BextLoudness& values)
{
    auto stored = [](const std::optional<double>& v) { return bextValue(bextHundredths(v)); };
    return {stored(values.loudnessValue), stored(values.loudnessRange), stored(values.maxTruePeakLevel),
        stored(values.maxMomentaryLoudness), stored(values.maxShortTermLoudness)};
}

} // namespace

BextLoudness measuredLoudness(const AnalysisSummary& summary, const std::vector<FrameRow>& rows)
{
    // The initialiser is positional, so its order must stay that of asStored: loudness, range,
    // true peak, momentary, short-term.
    return {summary.loudness, summary.lra, summary.tp, highest(rows, &FrameRow::M, kFirstMomentaryRow),
        highest(rows, &FrameRow::S, kFirstShortTermRow)};
}

std::vector<LoudnessStamp> stampLoudness(const QStringList& outputs, const BextLoudness& values)
{
    std::vector<LoudnessStamp> stamps;
    for (const QString& output : outputs) {
        if (!output.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            continue;
        LoudnessStamp stamp;
        stamp.file = output;
        stamp.values = asStored(values);
        // The writer gets the values as measured, while the stamp keeps their stored form for the
        // report. A failed write still yields a stamp, and the loop goes on to the next output.
        const auto written = writeBextLoudness(output, values);
        if (written)
            stamp.outcome = *written;
        else
            stamp.reason = written.error();
        stamps.push_back(stamp);
    }
    return stamps;
}

QString loudnessFieldText(const std::optional<double>& value, const QString& unit)
{
    return value ? numtext::shortest(*value) + QLatin1Char(' ') + unit : QStringLiteral("unknown");
}

QString loudnessReportText(const std::vector<LoudnessStamp>& stamps)
{
    QString text;
    // The stamps of one run carry the same values, so the first one written speaks for them all.
    // When none was written, the values are left out and just the lines per file remain.
    const auto written = std::find_if(
        stamps.begin(), stamps.end(), [](const LoudnessStamp& s) { return s.outcome == BextWrite::Written; });
    if (written != stamps.end()) {
        const BextLoudness& v = written->values;
        const QString lufs = QStringLiteral("LUFS");
        text += QStringLiteral("\nLoudness in the broadcast-wave chunk: LoudnessValue ")
            + loudnessFieldText(v.loudnessValue, lufs) + QStringLiteral(", LoudnessRange ")
            + loudnessFieldText(v.loudnessRange, QStringLiteral("LU")) + QStringLiteral(", MaxTruePeakLevel ")
            + loudnessFieldText(v.maxTruePeakLevel, QStringLiteral("dBTP"))
            + QStringLiteral(", MaxMomentaryLoudness ") + loudnessFieldText(v.maxMomentaryLoudness, lufs)
            + QStringLiteral(", MaxShortTermLoudness ") + loudnessFieldText(v.maxShortTermLoudness, lufs);
    }
    for (const LoudnessStamp& s : stamps) {
        const QString file = QDir::toNativeSeparators(s.file);
        if (s.outcome == BextWrite::NoChunk)
            text += QStringLiteral("\n%1 has no broadcast-wave chunk: left as ffmpeg wrote it, without "
                                   "loudness fields.")
                        .arg(file);
        else if (!s.outcome)
            text
                += QStringLiteral("\nThe loudness fields of %1 could not be written: %2").arg(file, s.reason);
    }
    return text;
}

QString loudnessValuesText(const BextLoudness& values)
{
    const QString lufs = QStringLiteral("LUFS");
    return QStringLiteral("I ") + loudnessFieldText(values.loudnessValue, lufs) + QStringLiteral(", LRA ")
        + loudnessFieldText(values.loudnessRange, QStringLiteral("LU")) + QStringLiteral(", TP ")
        + loudnessFieldText(values.maxTruePeakLevel, QStringLiteral("dBTP")) + QStringLiteral(", max M ")
        + loudnessFieldText(values.maxMomentaryLoudness, lufs) + QStringLiteral(", max S ")
        + loudnessFieldText(values.maxShortTermLoudness, lufs);
}

std::optional<QString> verificationProblem(
    const BextLoudness& measured, std::optional<double> expectedI, std::optional<double> peakLimit)
{
    // The meter prints one decimal; the margins keep its rounding from failing a delivery.
    constexpr double kTolerance = 0.1 + 1e-9;
    if (expectedI) {
        if (!measured.loudnessValue)
            return QStringLiteral("its integrated loudness could not be measured");
        // With -23 expected, a reading of -23.1 passes, though in binary the difference comes out
        // a hair over 0.1; the 1e-9 absorbs that. A reading of -23.2 fails.
        if (std::abs(*measured.loudnessValue - *expectedI) > kTolerance)
            return QStringLiteral("it measures %1 LUFS where %2 LUFS was to be delivered")
                .arg(numtext::shortest(*measured.loudnessValue), numtext::rounded(*expectedI, 1));
    }
    // The peak gets no 0.1 allowance: against a limit of -1, a reading of -1.0 passes and -0.9
    // fails.
    if (peakLimit && measured.maxTruePeakLevel && *measured.maxTruePeakLevel > *peakLimit + 1e-9)
        return QStringLiteral("its true peak of %1 dBTP is above the limit of %2 dBTP")
            .arg(numtext::shortest(*measured.maxTruePeakLevel), numtext::shortest(*peakLimit));
    return std::nullopt;
}
