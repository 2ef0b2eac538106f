/*
 * Builds what the job table shows for a record. jobRow derives values, verdict and mappings from
 * the clip and the settings, jobRows does so for the records displayList and rowClips select, and
 * rowTexts turns a finished row into cell texts. Inside jobRow the order matters, since later
 * steps replace the peak, correction and status set by earlier ones.
 */
#include "joblist/jobrow.h"

#include "joblist/dialoguestems.h"
#include "measure/ebuparser.h"
#include "outputs/deliverreport.h"
#include "settings/outputformat.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "util/numtext.h"

#include <cmath>

namespace {

// Stands in when a record has no mapping name, as with a mono file, whose single channel is not a
// set size in the grouping.
QString fallbackMapping(int channels)
{
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    return QStringLiteral("Same as Source");
}

std::optional<double> targetLoudness(const Prefs& prefs)
{
    return presetNumber(prefs.get(QStringLiteral("presetDict")), "DB");
}

} // namespace

JobRow jobRow(const ClipInfo& clip, const Prefs& prefs)
{
    JobRow row;
    row.name = clip.displayName();
    row.path = clip.fullpath;
    row.jobPath = clip.jobPath();
    row.role = clip.isStemMaster;
    row.fps = tableRate(clip, prefs);
    row.tc = tcCell(clip, row.fps);
    row.duration = durationCell(clip);
    row.channels = clip.numchan;
    // Sums the members, the head among them, so a set of six mono files shows 6 and not the head's
    // own 1.
    if (!clip.children.empty()) {
        row.channels = 0;
        for (const ClipInfo* member : clip.children)
            row.channels += member->numchan;
    }
    // An unmeasured record leaves the loudness cell without a value, even if the clip still holds
    // an older one.
    if (clip.FatalError != verdict::NotMeasured)
        row.I = clip.I;
    row.LRA = clip.LRA;
    row.TP = clip.TP;
    row.correction = correctionValue(targetLoudness(prefs), clip.I);
    // The evaluation keeps the highest corrected peak minus the correction
    // (I minus target) as its offset: the measured peak is twice that back.
    if (clip.offset && clip.I && std::isfinite(*clip.offset) && std::isfinite(*clip.I)) {
        // With a target of -23, a loudness of -26 and a measured peak of -5, d is -3, the
        // corrected peak -2 and the offset -2 + 3 = 1; 1 + 2 * -3 gives -5 again.
        const double d = *clip.I - presetTarget(prefs.get(QStringLiteral("presetDict")));
        row.TPmeasured = numtext::roundTo(*clip.offset + 2 * d, 1);
    }
    // Within tolerance the level is kept: no gain, the peak as measured.
    if (verdict::keepsLevel(clip.FatalError) && row.correction) {
        // Needs TPmeasured from the step above. If that could not be worked out, the row's peak is
        // left without a value too.
        row.correction = 0.0;
        row.TP = row.TPmeasured;
    }
    row.code = clip.FatalError;
    row.sourceCode = clip.SourceError;
    // A problem with the source takes precedence over the measured verdict.
    row.verdict
        = getError(clip.SourceError != verdict::Conform ? clip.SourceError : clip.FatalError).trimmed();
    if (clip.incomplete)
        row.verdict += QLatin1Char(' ') + incompleteSetText(*clip.incomplete);
    if (const QString limiting = limitingRefusalOf(clip); !limiting.isEmpty())
        row.verdict += QLatin1Char(' ') + limiting;
    row.limitingForecast = clip.limitingForecast;
    row.fatal = verdict::isFatal(clip.FatalError) || verdict::isFatal(clip.SourceError);
    row.status = statusCell(clip.FatalError);
    row.deliver = deliverCell(clip);
    row.analyzed = clip.analyze_done;
    row.inputMapping = clip.inputmapping.isEmpty() ? fallbackMapping(clip.numchan) : clip.inputmapping;
    // Grouping stores the multi-mono name first and the poly name second, so the output format
    // picks the half to show.
    const QString& out
        = outputFormat(prefs).multiMono() ? clip.outputmapping.first : clip.outputmapping.second;
    row.outputMapping = out.isEmpty() ? fallbackMapping(clip.numchan) : out;
    row.colour = rowColour(clip);
    row.delivery = clip.delivery;
    row.notDelivered = clip.deliveryReason;
    // A stored delivery reason wins. Otherwise a source refusal is explained here even before any
    // delivery was tried.
    if (row.notDelivered.isEmpty() && clip.delivery == DeliveryOutcome::None
        && verdict::isFatal(clip.SourceError))
        row.notDelivered = refusalReason(clip);
    row.outputs = clip.delivered;
    if (prefs.flag(QStringLiteral("applytoother")))
        row.dialogue = dialogueText(clip);
    // Only while the verdict it was delivered under stands.
    if (clip.delivery == DeliveryOutcome::Delivered && clip.limiting
        && clip.FatalError == verdict::PeakLimited) {
        row.limiting = clip.limiting;
        // Replaces the text from statusCell; a largest reduction of 2.34 reads "Limited 2.3 dB".
        row.status = QStringLiteral("Limited");
        if (clip.limiting->maxReduction)
            row.status += QLatin1Char(' ') + numtext::rounded(*clip.limiting->maxReduction, 1)
                + QStringLiteral(" dB");
    }
    return row;
}

std::vector<JobRow> jobRows(const JobList& todolist, const Prefs& prefs)
{
    std::vector<JobRow> rows;
    const bool stemMode = prefs.flag(QStringLiteral("applytoother"));
    for (const ClipInfo* clip : rowClips(displayList(todolist, stemMode)))
        rows.push_back(jobRow(*clip, prefs));
    return rows;
}

std::array<QString, ColumnCount> rowTexts(const JobRow& row)
{
    const QString kind = roleText(row.role);
    std::array<QString, ColumnCount> cells;
    cells[ColFilename] = row.name;
    cells[ColTc] = row.tc;
    cells[ColDuration] = row.duration;
    cells[ColFps] = row.fps;
    cells[ColChan] = QString::number(row.channels);
    cells[ColKind] = kind.isEmpty() ? QStringLiteral("???") : kind;
    cells[ColLoudness] = valueText(row.I);
    cells[ColCorrection] = correctionText(row.correction);
    cells[ColInputMapping] = row.inputMapping;
    cells[ColOutputMapping] = row.outputMapping;
    cells[ColStatus] = row.status;
    cells[ColDeliver] = row.deliver;
    return cells;
}

std::array<QString, ColumnCount> rowTexts(const ClipInfo& clip, const Prefs& prefs)
{
    return rowTexts(jobRow(clip, prefs));
}
