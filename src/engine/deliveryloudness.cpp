/*
 * Turns an entry's measurement into broadcast-wave loudness fields, writes them to the delivered
 * files and words the result for the report. measuredLoudness takes integrated loudness, range and
 * true peak from the summary and finds the momentary and short-term maxima in the frame rows.
 * stampLoudness writes one set of values to each .wav output and records a stamp per file, from
 * which loudnessReportText makes its lines.
 */
#include "engine/deliveryloudness.h"

#include "util/numtext.h"

#include <QDir>
#include <algorithm>

namespace {

// Frame rows come every 100 ms from the start measured. Momentary loudness
// needs 400 ms of signal and short-term 3 s; ebur128 prints a number before
// that all the same, which is no measurement.
constexpr size_t kFirstMomentaryRow = 3;
// Row k closes at (k + 1) * 100 ms: row 3 at 400 ms and row 29 at 3000 ms, the first full windows.
constexpr size_t kFirstShortTermRow = 29;

std::optional<double> highest(const std::vector<FrameRow>& rows, double FrameRow::*field, size_t firstRow)
{
    // With exactly firstRow rows no full window exists yet: 3 rows give no momentary maximum, 4
    // rows give the value of row 3.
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
    // Both conversions are applied, so the report quotes the values at the file's precision and
    // not at that of the measurement. A missing value goes through the same way.
    auto stored = [](const std::optional<double>& v) { return bextValue(bextHundredths(v)); };
    return {stored(values.loudnessValue), stored(values.loudnessRange), stored(values.maxTruePeakLevel),
        stored(values.maxMomentaryLoudness), stored(values.maxShortTermLoudness)};
}

} // namespace

BextLoudness measuredLoudness(const AnalysisSummary& summary, const std::vector<FrameRow>& rows)
{
    return {summary.loudness, summary.lra, summary.tp, highest(rows, &FrameRow::M, kFirstMomentaryRow),
        highest(rows, &FrameRow::S, kFirstShortTermRow)};
}

std::vector<LoudnessStamp> stampLoudness(const QStringList& outputs, const BextLoudness& values)
{
    std::vector<LoudnessStamp> stamps;
    for (const QString& output : outputs) {
        // Other containers get no stamp at all, so the report does not mention them. The suffix
        // test takes ".WAV" too.
        if (!output.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            continue;
        LoudnessStamp stamp;
        stamp.file = output;
        stamp.values = asStored(values);
        const auto written = writeBextLoudness(output, values);
        // An outcome left empty is what marks a failed write; the reason is set in that case
        // alone. A failure does not keep the next outputs from being tried.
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
    // One set of values is quoted for the whole list, as stampLoudness gives each stamp the same.
    // An empty outcome compares unequal to Written, so failed files are passed over.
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
