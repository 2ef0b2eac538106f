/*
 * Judges a measured programme against the limits of a delivery preset and returns a status, a log
 * and a marker list. The frame rows are scanned into a list of troubles, which is merged, weighed
 * together with the summary values into one code and then described line by line at timecodes from
 * PlaceClock. Merging and the removal of leading silence must come before the list is judged.
 * Momentary and short-term limits are relative to the integrated loudness, and true peaks are held
 * to their limit as they would stand after the gain to the target.
 */
#include "measure/ebuparser.h"
#include "settings/presetsummary.h"
#include "timecode/timecode.h"
#include "util/numtext.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

enum class Kind { M, S, TPK };

// lu is set for numeric momentary and short-term entries, as LU above the integrated loudness; tpk
// is set for true peaks, as the measured level or kClipping. The other one stays 0.
struct Trouble {
    double time = 0;
    Kind kind = Kind::M;
    bool silence = false; // an "M" entry that marks the start of silence
    double lu = 0;
    double tpk = 0;
};

// Stands in tpk in place of a level. It is assigned and never computed, so == is exact, and being
// larger than a real peak it wins the max when a run is merged.
constexpr double kClipping = 1000;

const QString kRule = QString(48, QLatin1Char('-'));

using Limits = PresetLimits;

QString rounded(double v)
{
    return numtext::rounded(v, 1);
}

QString limitText(double limit)
{
    return std::abs(limit) >= 100 ? QStringLiteral("NA") : numtext::shortest(limit);
}

// Later entries of the same kind inside the window of the first entry of a run
// fold into it, which keeps the larger value. Silence and a numeric momentary
// entry never fold into each other: one is not a level.
void mergeTroubles(std::vector<Trouble>& list)
{
    auto window = [](Kind k) { return k == Kind::S ? 3.0 : k == Kind::M ? 0.4 : 0.2; };
    size_t i = 0;
    while (i + 1 < list.size()) {
        Trouble& a = list[i];
        const Trouble& b = list[i + 1];
        // The window runs from the first entry, whose time never moves: short-term entries at
        // 10.0, 10.5 and 12.9 s become one, and 13.5 s starts a new run. Just neighbours are
        // compared, so an entry of another kind in between ends the run.
        if (a.kind == b.kind && a.silence == b.silence && b.time < a.time + window(a.kind)) {
            a.lu = std::max(a.lu, b.lu);
            a.tpk = std::max(a.tpk, b.tpk);
            // i stays put, so the next neighbour is tested against the same entry. b must not be
            // used past the erase.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            ++i;
        }
    }
}

// Takes two channels for mono when the difference of their peaks hardly varies: of 100
// differences, fewer than 10 may be distinct. Twenty values or fewer never count as mono. Exact
// comparison works since the caller rounds them to one decimal.
bool isMono(const std::vector<double>& diffs)
{
    if (diffs.size() <= 20)
        return false;
    QSet<double> distinct;
    for (const double d : diffs)
        distinct.insert(d);
    return static_cast<double>(distinct.size()) < static_cast<double>(diffs.size()) / 10.0;
}

// fn_in without the extension of a media file; a set's name has none to lose.
QString sourceStem(const QString& fnIn)
{
    static const QStringList media = {
        QStringLiteral("mp4"),
        QStringLiteral("mts"),
        QStringLiteral("wav"),
        QStringLiteral("mov"),
        QStringLiteral("mxf"),
        QStringLiteral("m2ts"),
        QStringLiteral("avi"),
        QStringLiteral("m2v"),
        QStringLiteral("mkv"),
        QStringLiteral("aif"),
        QStringLiteral("aiff"),
        QStringLiteral("mp3"),
        QStringLiteral("aac"),
    };
    const QFileInfo info(fnIn);
    const QString suffix = info.suffix();
    if (!suffix.isEmpty() && media.contains(suffix.toLower()))
        return fnIn.left(fnIn.size() - suffix.size() - 1);
    return fnIn;
}

QString describe(const Trouble& t, const Limits& limits, double I)
{
    switch (t.kind) {
    case Kind::S:
        return QStringLiteral("Short peak of ") + rounded(t.lu)
            + QStringLiteral(" LU, action: lower volume a couple of seconds here by ")
            + rounded(std::abs(limits.s - t.lu)) + QStringLiteral(" dB");
    case Kind::M:
        if (t.silence)
            return QStringLiteral("Silence found, this may or may not be trouble");
        return QStringLiteral("Momentary peak of ") + rounded(t.lu) + QStringLiteral(" LU, action:")
            + QStringLiteral(" lower this peak by ") + rounded(std::abs(limits.m - t.lu))
            + QStringLiteral(" dB");
    case Kind::TPK:
        if (t.tpk == kClipping)
            return QStringLiteral("Clipping, this is really bad!");
        return QStringLiteral("True peak of ") + rounded(t.tpk) + QStringLiteral(" dBTP, action:")
            + QStringLiteral(" Lower this peak here by ") + rounded((t.tpk - limits.tp) + (limits.target - I))
            + QStringLiteral(" dB");
    }
    return {};
}

TroubleKind markKind(const Trouble& t)
{
    switch (t.kind) {
    case Kind::S:
        return TroubleKind::ShortTerm;
    case Kind::M:
        return t.silence ? TroubleKind::Silence : TroubleKind::Momentary;
    case Kind::TPK:
        return t.tpk == kClipping ? TroubleKind::Clipping : TroubleKind::TruePeak;
    }
    return TroubleKind::Momentary;
}

} // namespace

Result<PlaceClock> PlaceClock::make(const ClipStart& start, const QString& workingRate, int samrate)
{
    // The places are written 0.0999 s before the frame row's time.
    const auto zero = Timecode::trySeconds(workingRate, 0.0999);
    if (!zero)
        return Result<PlaceClock>::failure(zero.error());
    double startFrames = 0;
    // A sample start below 0 counts as 0, and a sample rate that is not positive is taken as
    // 48000.
    if (const auto* samples = std::get_if<qint64>(&start)) {
        const auto at = Timecode::trySamples(
            workingRate, static_cast<double>(std::max<qint64>(*samples, 0)), samrate > 0 ? samrate : 48000);
        startFrames = at ? at->frames() : 0;
    } else {
        // An unreadable start only moves the places; it counts as 0.
        const auto at = Timecode::tryText(workingRate, std::get<QString>(start));
        startFrames = at ? at->frames() : 0;
    }
    PlaceClock clock;
    clock.m_rate = workingRate;
    // One offset in frames holds both the start and the 0.0999 s shift, so at() just adds it.
    clock.m_offset = startFrames - zero->frames();
    return clock;
}

std::optional<Timecode> PlaceClock::at(double seconds) const
{
    const auto at = Timecode::trySeconds(m_rate, seconds);
    if (!at)
        return std::nullopt;
    return *at + m_offset;
}

QString logFilePath(const QString& fnIn)
{
    return sourceStem(fnIn) + QStringLiteral("_Logfile.txt");
}

Result<Evaluation> evaluate(const std::vector<FrameRow>& rows, const AnalysisSummary& summary,
    const Json& preset, const QString& workingRate, int samrate)
{
    return evaluate(rows, summary, presetLimits(preset), workingRate, samrate);
}

Result<Evaluation> evaluate(const std::vector<FrameRow>& rows, const AnalysisSummary& summary,
    const PresetLimits& limits, const QString& workingRate, int samrate)
{
    if (!summary.loudness || !summary.lra || !summary.tp) {
        return Result<Evaluation>::failure(QStringLiteral(
            "The loudness summary of %1 lacks its integrated loudness, loudness range or true peak.")
                                               .arg(summary.fn_in));
    }
    const double I = *summary.loudness;
    const double lra = *summary.lra;
    const double tp = *summary.tp;

    const Result<PlaceClock> clock = PlaceClock::make(summary.tc, workingRate, samrate);
    if (!clock) {
        return Result<Evaluation>::failure(
            QStringLiteral("No frame rate for the markers of %1: %2").arg(summary.fn_in, clock.error()));
    }

    // Frame scan.
    const double D = I - limits.target;
    std::vector<Trouble> troubles;
    std::vector<double> pairs[3];
    double highest = -100;
    bool previousSilent = false;
    bool loudnessAtPeaks = false;
    for (const FrameRow& row : rows) {
        if (row.M < limits.silence) {
            // A silent stretch adds one entry, at its first row; its rows skip the peak, mono and
            // loudness checks below.
            if (!previousSilent)
                troubles.push_back({row.t, Kind::M, true, 0, 0});
            previousSilent = true;
            continue;
        }
        previousSilent = false;
        for (const double peak : row.tpk) {
            // Clipping is judged on the peak as measured, whatever the correction would make of
            // it.
            if (peak > 0)
                troubles.push_back({row.t, Kind::TPK, false, 0, kClipping});
        }
        for (size_t p = 0; p < 3; ++p) {
            const size_t first = 2 * p;
            // Channels are paired 0-1, 2-3 and 4-5. A pair is left out when the row lacks one of
            // its channels or the first one peaks at -55 or lower.
            if (first + 1 < row.tpk.size() && row.tpk[first] > -55)
                pairs[p].push_back(numtext::roundTo(row.tpk[first] - row.tpk[first + 1], 1));
        }
        bool peakTrouble = false;
        for (const double peak : row.tpk) {
            const double corrected = peak - D;
            highest = std::max(highest, corrected);
            if (corrected > limits.tp) {
                troubles.push_back({row.t, Kind::TPK, false, 0, peak});
                peakTrouble = true;
            }
        }
        if (peakTrouble) {
            // A limiter takes the peak; loudness over the limits would stay.
            if (row.M - I > limits.m || row.S - I > limits.s)
                loudnessAtPeaks = true;
            // A row with a corrected peak over the limit adds no loudness entry; loudnessAtPeaks
            // remembers that there was one to add.
            continue;
        }
        if (row.M - I > limits.m) {
            troubles.push_back({row.t, Kind::M, false, row.M - I, 0});
            // Momentary comes before short-term: a row over both limits is listed as a momentary
            // peak alone.
            continue;
        }
        if (row.S - I > limits.s)
            troubles.push_back({row.t, Kind::S, false, row.S - I, 0});
    }
    mergeTroubles(troubles);
    const bool mono[3] = {isMono(pairs[0]), isMono(pairs[1]), isMono(pairs[2])};

    // Verdict, each step overriding the one before.
    int code = 0;
    const double diff = numtext::roundTo(limits.target - I, 1);
    const bool diffFired = std::abs(diff) > limits.diff;
    bool beyondCorrection = false;
    if (diffFired) {
        code = 1;
        // Without a maximum correction, code 10 cannot arise. The flag outlives the code, which
        // later steps may replace.
        if (limits.maxcorrection && std::abs(diff) > *limits.maxcorrection) {
            code = 10;
            beyondCorrection = true;
        }
    }
    const bool lraHigh = lra > limits.lra;
    if (lraHigh)
        code = 2;
    // Silence at the very start is no trouble by itself, so it must leave the list before a list
    // that is not empty sets code 3.
    if (!troubles.empty() && troubles.front().silence && troubles.front().time < 0.3)
        troubles.erase(troubles.begin());
    if (!troubles.empty())
        code = 3;
    const bool anyMono = mono[0] || mono[1] || mono[2];
    if (anyMono && limits.warnMono)
        code = 4;
    // A deviation from the target within the maximum correction does not spoil peakOnly. Clipping,
    // a silence, a loudness entry, too high a range or loudness over the limits in a peak row
    // does.
    const bool peakOnly = code == verdict::PeakTrouble && !loudnessAtPeaks && !lraHigh && !beyondCorrection
        && std::all_of(troubles.begin(), troubles.end(),
            [](const Trouble& t) { return t.kind == Kind::TPK && t.tpk != kClipping; });

    // Log text.
    QStringList log;
    log << QStringLiteral("Current specifications:")
        << QStringLiteral("Target Integrated Loudness (I): ") + limitText(limits.target)
        << QStringLiteral("Allowed difference +/-: ") + limitText(limits.diff)
        << QStringLiteral("Max Momentary Loudness (M): ") + limitText(limits.m)
        << QStringLiteral("Max Short Term Loudness (S): ") + limitText(limits.s)
        << QStringLiteral("Max Loudness Range (LRA): ") + limitText(limits.lra)
        << QStringLiteral("Max True Peak: ") + limitText(limits.tp) << QString()
        << QStringLiteral("Max allowed correction: ") + limits.maxcorrectionText << QString()
        << QStringLiteral("Check for mono: ")
            + (limits.warnMono ? QStringLiteral("yes") : QStringLiteral("No"))
        << QString() << summary.fn_in << QString();
    if (limits.warnMono && anyMono) {
        log << QStringLiteral("Mono trouble! ");
        if (mono[0])
            log << QStringLiteral("Left / right seems to be mono");
        if (mono[1])
            log << QStringLiteral("Ls / Rs seems to be mono");
        if (mono[2])
            log << QStringLiteral("Rsl / Rss seems to be mono");
        log << kRule;
    }
    log << QStringLiteral("Integrated Loudness (I): ") + rounded(I) + QStringLiteral(" LUFS")
        << QStringLiteral("True Peak (TP): ") + rounded(tp) + QStringLiteral(" dBFS")
        << QStringLiteral("Loudness Range (LRA): ") + rounded(lra) + QStringLiteral(" LUFS");
    if (diffFired) {
        // diff is target minus measured, so a negative one means the programme is too loud.
        log << QStringLiteral("WARNING, Integrated loudness is ") + rounded(std::abs(diff))
                + (diff < 0 ? QStringLiteral(" LU to high") : QStringLiteral(" LU to low"));
        if (beyondCorrection)
            log << QStringLiteral("This is beyond the Maximum correction!");
    }
    if (lraHigh) {
        log << QStringLiteral("WARNING, Loudness Range (LRA) is ") + numtext::shortest(lra - limits.lra)
                + QStringLiteral(" LU too high");
    }
    // Codes 2, 4 and 10 have had their warnings above and get no closing advice.
    if (code == 0) {
        log << QStringLiteral("This file is conform specifications!");
    } else if (code == 1) {
        log << QStringLiteral(
            "This file is almost conform specifications, only the Integrated loudness is off.")
            << QStringLiteral("Action to take, just use the 'Render' function to bring it to the desired "
                              "Integrated Loudness");
    } else if (code == 3) {
        log << QStringLiteral("WARNING, peaks out of spec found, fix these before overall volume change!")
            << QStringLiteral("Note that the suggested value INCLUDES the needed volume change!");
    }
    log << QString();

    QString markers = QStringLiteral("General\t0\tTC1\tRed\tIntegrated loudness is ") + numtext::shortest(I)
        + QStringLiteral(" LUFS\n");
    std::vector<TroubleMark> marks;
    for (const Trouble& t : troubles) {
        if (t.silence && t.time < 0.3)
            continue;
        const auto at = clock->at(t.time);
        if (!at)
            continue;
        // Mark, log line and marker line are added together, once the clock has given a timecode,
        // so marks and the trouble lines match one to one. The mark keeps seconds, the marker line
        // whole frames.
        marks.push_back({t.time, markKind(t)});
        const Timecode& position = *at;
        const QString description = describe(t, limits, I);
        log << position.toString() + QLatin1Char(' ') + description;
        markers += QStringLiteral("Trouble\t")
            + QString::number(static_cast<qint64>(std::llround(position.frames())))
            + QStringLiteral("\tTC1\tRed\t") + description + QLatin1Char('\n');
    }
    log << kRule;

    Evaluation result;
    result.status.I = I;
    result.status.LRA = lra;
    // This is the highest peak after correction, unlike the measured one in the log. It stays at
    // the initial -100 when the rows that are not silent carry nothing higher.
    result.status.TP = numtext::roundTo(highest, 1);
    result.status.offset = highest - D;
    result.status.FatalError = code;
    result.status.peakOnly = peakOnly;
    result.logText = log.join(QLatin1Char('\n')) + QLatin1Char('\n');
    result.markerText = markers;
    result.marks = std::move(marks);
    result.logPath = logFilePath(summary.fn_in);
    result.markerPath = sourceStem(summary.fn_in) + QStringLiteral("_Markers.txt");
    return result;
}
