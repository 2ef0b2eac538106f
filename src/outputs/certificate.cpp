/*
 * Turns a job entry, its table row and the pass settings into plain values for the loudness
 * certificate and the pass summary. certificatePage gathers one job's data and leans on the
 * wording helpers for the preset, the dialogue and the trouble places. A delivery with its own
 * loudness series is shown by that one, otherwise the source's series is moved by the delivered
 * gain. No file is written here and both pages leave with an empty path, for which certificatePath
 * and summaryFileName supply the names. The list of taken paths is the only state carried from one
 * call to the next, and the caller owns it.
 */
#include "outputs/certificate.h"

#include "joblist/jobrow.h"
#include "joblist/jobtable.h"
#include "measure/ebuparser.h"
#include "measure/workingrate.h"
#include "pass/passsettings.h"
#include "util/appinfo.h"
#include "util/numtext.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

QString troubleName(TroubleKind kind)
{
    switch (kind) {
    case TroubleKind::Momentary:
        return QStringLiteral("Momentary loudness above the limit");
    case TroubleKind::ShortTerm:
        return QStringLiteral("Short-term loudness above the limit");
    case TroubleKind::TruePeak:
        return QStringLiteral("True peak above the limit");
    case TroubleKind::Clipping:
        return QStringLiteral("Clipping");
    case TroubleKind::Silence:
        return QStringLiteral("Silence");
    }
    // There is no default case above, so a value outside the listed kinds ends up here and gives
    // an empty name.
    return {};
}

} // namespace

// Gives an empty path, and reserves nothing, for a job without delivered files. Otherwise the path
// is added to the list, so the same list must go through all calls of a pass, and the order of the
// calls decides which job gets the plain name.
QString certificatePath(const ClipInfo& entry, QStringList& taken)
{
    if (entry.delivered.isEmpty())
        return {};
    const QFileInfo first(entry.delivered.front());
    // A multi-mono delivery is one file per channel: the set names it.
    const QString base = entry.delivered.size() == 1 ? first.completeBaseName() : entry.displayName();
    const QDir folder = first.absoluteDir();
    QString path = folder.filePath(base + QStringLiteral("_Loudness.pdf"));
    // Compared without regard to case, since "Mix" and "mix" name one file on some file systems.
    // If "Mix_Loudness.pdf" is taken, n = 2 gives "Mix_Loudness (2).pdf", and the loop goes on
    // until a name is free.
    for (int n = 2; taken.contains(path, Qt::CaseInsensitive); ++n)
        path = folder.filePath(QStringLiteral("%1_Loudness (%2).pdf").arg(base).arg(n));
    taken << path;
    return path;
}

QString summaryFileName(const QString& reportFileName)
{
    QString name = reportFileName;
    // 13 is the length of "DeliverReport", so whatever follows it in the name survives. Other
    // names keep their full text behind a prefix: "Night.txt" becomes "Summary-Night.pdf".
    if (name.startsWith(QLatin1String("DeliverReport")))
        name.replace(0, 13, QStringLiteral("DeliverSummary"));
    else
        name.prepend(QStringLiteral("Summary-"));
    // Only a .txt ending is taken off; a name with another ending keeps it in front of ".pdf".
    if (name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive))
        name.chop(4);
    return name + QStringLiteral(".pdf");
}

QStringList presetLines(const PassSettings& settings)
{
    const PresetLimits& l = settings.limits;
    QStringList lines;
    QString target = QStringLiteral("Target %1 LUFS").arg(numtext::shortest(l.target));
    if (l.dialogue)
        target += QStringLiteral(" of dialogue");
    if (const auto diff = limitOrNone(l.diff))
        target += QStringLiteral(", tolerance \u00b1%1 LU").arg(numtext::shortest(*diff));
    lines << target;
    QStringList limits;
    if (const auto tp = limitOrNone(l.tp))
        limits << QStringLiteral("true peak at most %1 dBTP").arg(numtext::shortest(*tp));
    if (const auto lra = limitOrNone(l.lra))
        limits << QStringLiteral("loudness range at most %1 LU").arg(numtext::shortest(*lra));
    if (const auto m = limitOrNone(l.m))
        limits << QStringLiteral("momentary at most %1 LU above the integrated loudness")
                      .arg(numtext::shortest(*m));
    if (const auto s = limitOrNone(l.s))
        limits << QStringLiteral("short-term at most %1 LU above the integrated loudness")
                      .arg(numtext::shortest(*s));
    if (l.maxcorrection)
        limits << QStringLiteral("correction at most %1 dB").arg(numtext::shortest(*l.maxcorrection));
    if (!limits.isEmpty()) {
        // Any of the limits may be absent, so the capital goes to whichever came first. With only
        // a momentary and a short-term limit the line begins "Momentary at most".
        limits.front()[0] = limits.front()[0].toUpper();
        lines << limits.join(QStringLiteral(", "));
    }
    return lines;
}

QStringList troubleLines(
    const LoudnessSeries& series, const ClipStart& start, const QString& rate, int samrate)
{
    const auto clock = PlaceClock::make(start, rate, samrate);
    QStringList lines;
    std::vector<TroubleMark> marks = series.marks;
    // Sorts a copy, as the series is const. The stable sort keeps marks of the same time in the
    // order the series holds them.
    std::stable_sort(
        marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    for (const TroubleMark& mark : marks) {
        // Without a clock, or when the clock has no timecode for this time, the place is told in
        // seconds from the mark itself.
        std::optional<Timecode> at;
        if (clock)
            at = clock->at(mark.time);
        const QString when = at ? at->toString() : numtext::rounded(mark.time, 1) + QStringLiteral(" s");
        lines << when + QStringLiteral("  ") + troubleName(mark.kind);
    }
    return lines;
}

// Moves the momentary, short-term and peak levels of a copy. The rest of the series, its marks
// included, is copied as it is.
LoudnessSeries shiftedSeries(const LoudnessSeries& series, double gain)
{
    LoudnessSeries moved = series;
    const auto shift = [gain](qint16& level) {
        if (level == LoudnessSeries::kNoLevel)
            return;
        // Levels are stored in hundredths, hence the factor: -2450 with a gain of 1.5 becomes
        // -2300. Rounding comes first because the cast would cut off the fraction.
        const double value = std::round(level + gain * 100);
        // The lower bound stays one above kNoLevel, so a real level moved far down can't turn into
        // the marker for a missing one. The upper bound is the largest qint16.
        level = static_cast<qint16>(std::clamp(value, LoudnessSeries::kNoLevel + 1.0, 32767.0));
    };
    for (LoudnessPoint& point : moved.points) {
        shift(point.M);
        shift(point.S);
    }
    for (qint16& peak : moved.peaks)
        shift(peak);
    return moved;
}

QString certificateDialogue(const ClipInfo& entry, const JobRow& row)
{
    // Without a measured share there are no figures to add, so the row's own text stands.
    if (row.dialogue.isEmpty() || !entry.dialogueShare)
        return row.dialogue;
    // A share without a loudness value is worded as silent; the delivered figure below is then
    // left out too.
    QString text = entry.dialogueLoudness
        ? QStringLiteral("%1 LUFS measured").arg(numtext::rounded(*entry.dialogueLoudness, 1))
        : QStringLiteral("silent");
    // A gain moves loudness by the same amount, so the two are added: -24.3 measured with a gain
    // of 1.3 is -23.0 delivered.
    if (entry.dialogueLoudness && entry.deliveredGain)
        text += QStringLiteral(", %1 LUFS delivered")
                    .arg(numtext::rounded(*entry.dialogueLoudness + *entry.deliveredGain, 1));
    // The share is a fraction, so 0.42 is shown as 42 %.
    text += QStringLiteral(", over %1 % of the programme, from %2")
                .arg(numtext::rounded(*entry.dialogueShare * 100, 0), entry.dialogueFrom);
    if (entry.dialogueDifference)
        text += QStringLiteral("; programme minus dialogue %1 LU")
                    .arg(numtext::rounded(*entry.dialogueDifference, 1));
    return text;
}

CertificatePage certificatePage(const ClipInfo& entry, const JobRow& row, const PassSettings& settings)
{
    CertificatePage page;
    page.programme = row.name;
    page.jobPath = entry.jobPath();
    if (entry.children.empty()) {
        page.sources << entry.fullpath;
    } else {
        for (const ClipInfo* member : entry.children)
            page.sources << member->fullpath;
    }
    page.folder = settings.outputFolder;
    page.delivered = manifestFilesOf(entry, settings.outputFolder);
    page.preset = settings.presetName;
    page.presetLines = presetLines(settings);
    page.templateName = settings.templateName;
    page.format = settings.outformat;
    // Must be set before the start cell and the trouble lines, which both read page.rate.
    page.rate = workingRate(entry, settings.colorsystem);
    page.start = tcCell(entry, page.rate);
    page.source = entry.sourceLoudness;
    page.deliveryMeasured = entry.deliveredLoudness.has_value();
    // The measured loudness wins over the computed one; deliveryMeasured tells the reader of the
    // page which of them this is.
    page.delivery = entry.deliveredLoudness ? entry.deliveredLoudness : entry.computedLoudness;
    page.gain = entry.deliveredGain;
    page.limiting = row.limiting;
    page.verdict = row.verdict;
    page.status = row.status;
    page.dialogue = certificateDialogue(entry, row);
    page.dialogueMoments = entry.dialogueMoments;

    // The delivery's own series already contains the gain and is shared unchanged. The source's
    // gets the gain added, or 0 when none is recorded. With neither series the pointer stays null.
    if (entry.deliveredSeries)
        page.series = entry.deliveredSeries;
    else if (entry.series)
        page.series = std::make_shared<const LoudnessSeries>(
            shiftedSeries(*entry.series, entry.deliveredGain.value_or(0)));
    page.length = entry.length;
    // A missing or negative skip counts as 0.
    page.skipStart = std::max(0.0, settings.skipstart.value_or(0));
    page.skipEnd = std::max(0.0, settings.skipend.value_or(0));
    page.target = settings.limits.target;
    page.diff = limitOrNone(settings.limits.diff);
    page.mLimit = limitOrNone(settings.limits.m);
    page.sLimit = limitOrNone(settings.limits.s);
    page.startPosition = entry.tc;
    page.samrate = entry.samrate > 0 ? entry.samrate : 48000;
    page.measured = entry.series != nullptr;
    // The delivery's own places where it was measured: a limiter removes the
    // source's true-peak places, and they must not read as the delivery's.
    page.troubleMeasured = entry.deliveredSeries != nullptr;
    // The marks come straight from the chosen series, not from page.series. Without a source
    // series the list stays empty, even if the delivery has a series.
    if (const auto& own = page.troubleMeasured ? entry.deliveredSeries : entry.series; own && page.measured)
        page.trouble = troubleLines(*own, entry.tc, page.rate, page.samrate);
    if (page.limiting) {
        for (const LimitingPlace& place : page.limiting->places)
            page.limiterPlaces << (place.timecode.isEmpty()
                                          ? numtext::rounded(place.t, 1) + QStringLiteral(" s")
                                          : place.timecode)
                    + QStringLiteral("  ") + numtext::rounded(place.reduction, 1) + QStringLiteral(" dB");
    }
    page.program = appinfo::nameAndVersion();
    page.written = QDateTime::currentDateTime();
    return page;
}

SummaryLine summaryLine(const ClipInfo& entry, const JobRow& row)
{
    SummaryLine line;
    line.name = row.name;
    // The status is shown in place of the verdict whenever there is one.
    line.verdict = row.status.isEmpty() ? row.verdict : row.status;
    // The three values are taken together from one origin, so the entry's figures and the row's
    // are not mixed on a line.
    if (entry.sourceLoudness) {
        line.I = entry.sourceLoudness->loudnessValue;
        line.LRA = entry.sourceLoudness->loudnessRange;
        line.TP = entry.sourceLoudness->maxTruePeakLevel;
    } else {
        line.I = row.I;
        line.LRA = row.LRA;
        line.TP = row.TPmeasured;
    }
    if (!entry.dialogueFrom.isEmpty() && entry.dialogueShare)
        line.dialogue = certificateDialogue(entry, row);
    const auto& delivered = entry.deliveredLoudness ? entry.deliveredLoudness : entry.computedLoudness;
    switch (entry.delivery) {
    case DeliveryOutcome::Delivered:
        line.gain = entry.deliveredGain;
        if (delivered) {
            line.deliveredI = delivered->loudnessValue;
            line.deliveredTP = delivered->maxTruePeakLevel;
        }
        line.delivery
            = entry.deliveredLoudness ? QStringLiteral("Delivered, measured") : QStringLiteral("Delivered");
        break;
    // A kept job gets no gain and no delivered figures, as this pass rendered nothing for it.
    case DeliveryOutcome::Skipped:
        line.delivery = QStringLiteral("Kept: its files existed");
        break;
    // Takes in every other outcome. The gain is then the row's correction, and the reason is added
    // only when the row has one.
    default:
        line.gain = row.correction;
        line.delivery = QStringLiteral("Not delivered")
            + (row.notDelivered.isEmpty() ? QString() : QStringLiteral(": ") + row.notDelivered);
        break;
    }
    return line;
}

SummaryPage summaryPage(const PassSettings& settings)
{
    SummaryPage page;
    page.folder = settings.outputFolder;
    page.preset = settings.presetName;
    page.templateName = settings.templateName;
    page.format = settings.outformat;
    page.program = appinfo::nameAndVersion();
    // The time is that of building the page, not of drawing it.
    page.written = QDateTime::currentDateTime();
    return page;
}
