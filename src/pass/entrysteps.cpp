/*
 * Turns the end of each ffmpeg run into the state of a job entry. Measurements become loudness
 * figures, a series and a verdict; renders become a delivery that is checked, stamped, synced and
 * only then renamed from its hidden work files to its final names. The ClipInfo carries the
 * results between the steps: analysisEnded leaves the source loudness and series that renderEnded
 * later compares the delivery with. renderStarting must come before a render's end, as it clears
 * what the last delivery left. Each way a delivery can end sets the entry's outcome and adds its
 * text to the run's report.
 */
#include "pass/entrysteps.h"

#include "joblist/jobtable.h"
#include "measure/deliveryloudness.h"
#include "measure/dialoguegate.h"
#include "measure/ebuparser.h"
#include "measure/loudnessseries.h"
#include "measure/outputclash.h"
#include "measure/peaklimiting.h"
#include "measure/workingrate.h"
#include "media/movchan.h"
#include "media/wavstamp.h"
#include "outputs/archive.h"
#include "pass/passwalk.h"
#include "pass/testmode.h"
#include "util/numtext.h"
#include "util/writeguard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

QString rowsText(const std::vector<FrameRow>& rows)
{
    QString text = QStringLiteral("t\tM\tS\tFTPK per channel\n");
    for (const FrameRow& row : rows) {
        text += numtext::shortest(row.t) + QLatin1Char('\t') + numtext::shortest(row.M) + QLatin1Char('\t')
            + numtext::shortest(row.S);
        for (double peak : row.tpk)
            text += QLatin1Char('\t') + numtext::shortest(peak);
        text += QLatin1Char('\n');
    }
    return text;
}

QString ffmpegFailureText(int exitCode, QProcess::ExitStatus status)
{
    if (status != QProcess::NormalExit)
        return QStringLiteral("ffmpeg crashed or was killed");
    return QStringLiteral("ffmpeg exit code %1").arg(exitCode);
}

// ": " and what ffmpeg said, the hidden work files named by the deliveries
// they stand for; "" when it said nothing.
QString ffmpegReason(const QString& said, const FfCommand& cmd)
{
    if (said.isEmpty())
        return {};
    QString line = said;
    // The partials and outputs run parallel, so one index pairs a work file with its delivery; the
    // shorter list ends the loop.
    for (qsizetype i = 0; i < cmd.partials.size() && i < cmd.outputs.size(); ++i)
        line.replace(cmd.partials[i], cmd.outputs[i]);
    return QStringLiteral(": ") + line;
}

// The summary ffmpeg printed at the end of a measurement of the entry.
AnalysisSummary summaryOf(const ClipInfo& entry, const FfCommand& cmd, const LogReader& reader)
{
    // Callers finish the reader first, so the text read here is complete.
    AnalysisSummary summary;
    summary.fn_in = cmd.fnIn;
    summary.tc = entry.tc;
    summary.numchan = entry.numchan;
    readSummary(reader.analyzetext(), summary);
    return summary;
}

// What a render pass found out about an entry's last delivery: it starts afresh.
void forgetDelivery(ClipInfo& entry)
{
    // The outcome, its reason and the delivered files are not touched here; the step that settles
    // the delivery sets them.
    entry.loudnessStamps.clear();
    entry.computedLoudness.reset();
    entry.deliveredLoudness.reset();
    entry.deliveredSeries.reset();
    entry.deliveredGain.reset();
    entry.limiting.reset();
}

} // namespace

void removeFiles(const QStringList& files)
{
    // A file that is already gone is no trouble: the result of the removal is not looked at, so a
    // list may name work files that were moved away.
    for (const QString& file : files)
        QFile::remove(file);
}

QStringList removeLeftoverPartials(const QString& folder, const QSet<QString>* only)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    // The work files are hidden, so without QDir::Hidden the walk would pass them by. Symbolic
    // links are left out, so no link is taken for a leftover.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The removal comes last in the condition, so a file is tried only when its name and the
        // optional set allow it, and listed only when it is really gone. A null set admits every
        // partial name.
        if (isPartialName(it.fileName()) && (!only || only->contains(outputPathKey(path)))
            && QFile::remove(path))
            removed << path;
    }
    return removed;
}

EntrySteps::EntrySteps(PassHost& host, const PassSettings& settings, PassReport& report)
    : m_host(host)
    , m_settings(settings)
    , m_report(report)
{
}

bool EntrySteps::measureFailed(
    const ClipInfo& entry, const LogReader& reader, int exitCode, QProcess::ExitStatus status)
{
    if (exitCode == 0 && status == QProcess::NormalExit)
        return false;
    // The entry keeps its unmeasured state; the user may fix and analyze again.
    QString detail = entry.fullpath;
    const QStringList& lines = reader.analyzetext();
    // Searched from the end, because the last line that is not blank is the one shown as the
    // reason; with none, the warning names just the file.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty()) {
            detail += QStringLiteral("\n") + it->trimmed();
            break;
        }
    }
    m_host.warn(QStringLiteral("Something went wrong...\n") + detail);
    return true;
}

bool EntrySteps::dialogueStemEnded(
    ClipInfo& stem, LogReader& reader, int exitCode, QProcess::ExitStatus status)
{
    reader.finish();
    if (measureFailed(stem, reader, exitCode, status))
        return false;
    // Only the series is kept, with no verdict for the stem. analysisEnded gates another entry by
    // it, so the stem has to be measured before that entry's analysis ends.
    stem.dialogueSeries = std::make_shared<const LoudnessSeries>(LoudnessSeries::fromRows(reader.testlist()));
    stem.dialogueMeasured = true;
    return true;
}

bool EntrySteps::analysisEnded(ClipInfo& entry, const FfCommand& cmd, LogReader& reader, int exitCode,
    QProcess::ExitStatus status, const ClipInfo* dialogueStem)
{
    reader.finish();
    if (measureFailed(entry, reader, exitCode, status))
        return false;

    const AnalysisSummary summary = summaryOf(entry, cmd, reader);
    LoudnessSeries series = LoudnessSeries::fromRows(reader.testlist());
    // A preset that targets dialogue judges and corrects by the dialogue-gated
    // loudness; without one to take, the job is refused.
    AnalysisSummary judged = summary;
    bool noDialogue = false;
    // Only the copy in judged gets the dialogue loudness. The plain summary stays as measured,
    // because the entry's sourceLoudness is taken from it and later compared with the delivery's
    // own plain measurement.
    if (m_settings.limits.dialogue) {
        std::optional<double> dialogue;
        if (dialogueStem && dialogueStem->dialogueSeries)
            dialogue = dialogueGate(series, *dialogueStem->dialogueSeries).loudness;
        noDialogue = !dialogue;
        if (dialogue)
            judged.loudness = dialogue;
    }
    const EbuParser parser(
        reader.testlist(), m_settings, judged, workingRate(entry, m_settings.colorsystem), entry.samrate);
    entry.I = parser.status.I;
    entry.LRA = parser.status.LRA;
    entry.thresh = parser.status.thresh;
    entry.TP = parser.status.TP;
    entry.offset = parser.status.offset;
    entry.FatalError = parser.status.FatalError;
    entry.peakOnly = parser.status.peakOnly;
    entry.sourceLoudness = measuredLoudness(summary, reader.testlist());
    // The marks have to be in before the series is moved into the entry, where it is shared as
    // const.
    series.marks = parser.marks;
    entry.series = std::make_shared<const LoudnessSeries>(std::move(series));
    settlePeakLimiting(entry, limitingRule(m_settings));
    // Set after the parser's verdict and the limiting rule, so that neither can replace it. The
    // parser's own failure comes later still and wins over both.
    if (noDialogue) {
        entry.FatalError = verdict::NoDialogue;
        entry.peakOnly = false;
    }
    if (!parser.ok()) {
        entry.FatalError = verdict::BeyondCorrection;
        QString trouble = QStringLiteral("TROUBLE\n") + summary.fn_in + QStringLiteral(": ") + parser.error();
        const QString errorFile = summary.fn_in + QStringLiteral("_ERROR.txt");
        // The name is derived from the source's, so it is first checked against the run's sources;
        // the rows are saved only if it is none of them. A failure of either step is added to the
        // warning and does not stop the analysis.
        Status kept = notASource(errorFile, m_settings.sources);
        if (kept)
            kept = savefile(errorFile, rowsText(reader.testlist()));
        if (!kept)
            trouble += QStringLiteral("\n") + kept.error();
        m_host.warn(trouble);
    } else if (const Status written = parser.writeFiles(&m_settings.sources); !written) {
        // The verdict stands; only the files next to the source are missing.
        m_host.warn(written.error()
            + QStringLiteral("\nThe verdict is in the job table; make the folder writable to get the log and "
                             "marker files."));
    }
    // Reached with a BeyondCorrection verdict or unwritten side files too: the entry counts as
    // analyzed once ffmpeg itself ended well.
    entry.analyze_done = true;
    m_host.redraw();

    if (m_settings.openreport && m_settings.exportTxt) {
        const int code = entry.FatalError;
        // With onlyfatal set, a report opens for a fatal verdict or a correctable one and stays
        // closed for the others.
        if (!m_settings.onlyfatal || verdict::isFatal(code) || code == verdict::Correctable)
            m_host.openFile(logFilePath(summary.fn_in));
    }
    return true;
}

void EntrySteps::analysisPassEnded(const JobList& todolist)
{
    if (!m_settings.testmodus)
        return;
    m_host.testModeChecked(testModeCheck(displayList(todolist, m_settings.applytoother), true));
}

void EntrySteps::renderStarting(ClipInfo& entry, const FfCommand& cmd)
{
    // Cleared before ffmpeg runs, so a render that fails or is stopped leaves no figures of the
    // previous delivery behind.
    forgetDelivery(entry);
    makeOutputFolder(cmd);
    m_host.renderStarting(entry, cmd.outputs);
}

void EntrySteps::renderSkipped(ClipInfo& entry, const FfCommand& cmd)
{
    // Kept as it is: no ffmpeg, no gain, no archive of the old output.
    forgetDelivery(entry);
    // renderEnded also ends here when outputs turned up during its render. By then the entry holds
    // the gain and stamps of the discarded work files, which is why they are forgotten first: they
    // do not describe the kept files.
    entry.delivered = cmd.outputs;
    entry.render_done = RenderState::Skipped;
    entry.delivery = DeliveryOutcome::Skipped;
    entry.deliveryReason.clear();
    reportEntry(entry, true, skippedLine() + filesLine(QStringLiteral("Kept"), cmd.outputs));
    if (const Status moved = sidecarAtRender(entry, cmd, m_settings.testmodus); !moved)
        m_host.warn(moved.error());
}

Result<BextLoudness> EntrySteps::verified(
    ClipInfo& entry, const FfCommand& cmd, const DeliveryCheckRun& check, const BextLoudness& computed)
{
    check.reader->finish();
    if (check.startFailure)
        return Result<BextLoudness>::failure(
            QStringLiteral("The delivery could not be measured (ffmpeg could not be started: %1)")
                .arg(*check.startFailure));
    if (check.exitCode != 0 || check.status != QProcess::NormalExit)
        return Result<BextLoudness>::failure(QStringLiteral("The delivery could not be measured (")
            + ffmpegFailureText(check.exitCode, check.status) + QLatin1Char(')')
            + ffmpegReason(
                ffmpegErrorLine(check.reader->analyzetext().join(QLatin1Char('\n')).toUtf8()), cmd));
    const AnalysisSummary summary = summaryOf(entry, cmd, *check.reader);
    const BextLoudness measured = measuredLoudness(summary, check.reader->testlist());
    // Stored before the verification can fail, because limiterRefusal needs the measured loudness
    // of a delivery that missed its target.
    entry.deliveredLoudness = measured;

    // What was to be delivered: the source's own loudness moved by the gain,
    // its peak under the preset's limit where the preset judged it. The verdict
    // judges frame peaks after the full correction, so a file kept at its level
    // may rightly peak as high as its source does.
    const bool judged = entry.sourceLoudness && entry.isStemMaster != Role::Stem
        && entry.FatalError != verdict::ExceptionRule && entry.FatalError != verdict::OrphanPolicy;
    // Its trouble places are its own, judged as its source was: a limiter
    // takes away the source's true-peak places.
    std::vector<TroubleMark> marks;
    if (judged || cmd.limited) {
        const auto own = evaluate(check.reader->testlist(), summary, m_settings.limits,
            workingRate(entry, m_settings.colorsystem), entry.samrate);
        if (own)
            marks = own->marks;
    }
    entry.deliveredSeries = std::make_shared<const LoudnessSeries>(
        LoudnessSeries::fromRows(check.reader->testlist(), std::move(marks)));
    // A limited file must meet the preset's peak exactly as set. A judged one may go up to its
    // computed peak plus 0.1 if that is higher: with a preset limit of -1 and a computed peak of
    // -0.5 the limit is -0.4, while a computed peak of -3 leaves it at -1. Otherwise no peak limit
    // is handed on.
    std::optional<double> limit;
    if (cmd.limited) {
        limit = m_settings.limits.tp; // what the limiter is there for, stems included
    } else if (judged) {
        limit = m_settings.limits.tp;
        if (computed.maxTruePeakLevel)
            limit = std::max(*limit, *computed.maxTruePeakLevel + 0.1);
    }
    if (const auto problem = verificationProblem(measured, computed.loudnessValue, limit))
        return Result<BextLoudness>::failure(QStringLiteral("Verification failed: ") + *problem);
    return measured;
}

DeliveryOutcome EntrySteps::renderEnded(ClipInfo& entry, const FfCommand& cmd, int exitCode,
    QProcess::ExitStatus status, const DeliveryCheckRun* check, const QString& ffmpegSaid)
{
    // Done means that the render has ended, not that it worked; the delivery outcome tells the two
    // apart.
    entry.render_done = RenderState::Done;
    if (exitCode != 0 || status != QProcess::NormalExit) {
        removeFiles(cmd.partials);
        return notDelivered(entry, DeliveryOutcome::Failed,
            QStringLiteral("Render failed (") + ffmpegFailureText(exitCode, status)
                + QLatin1Char(')')
                // A killed ffmpeg said nothing about why: its last line is progress.
                + (status == QProcess::NormalExit ? ffmpegReason(ffmpegSaid, cmd) : QString()));
    }
    m_host.checkpoint("rendered");
    const auto& source = entry.sourceLoudness;
    // Shifted by cmd.gain alone. gainAdded only makes up for what the limiter takes away, so it
    // does not move the target: a source at -24 with a gain of 6 and 0.5 added should still
    // measure -18, though deliveredGain is 6.5.
    const BextLoudness computed = source ? source->shifted(cmd.gain) : BextLoudness();
    if (source)
        entry.computedLoudness = computed;
    entry.deliveredGain = cmd.gain + cmd.gainAdded;
    std::optional<BextLoudness> measured;
    if (check) {
        Result<BextLoudness> result = verified(entry, cmd, *check, computed);
        // Asked before the plain result, so a miss caused by the limiter is refused with that
        // cause and not reported as a failed verification. It can also refuse a delivery that
        // verified well, when the limiting is over budget.
        if (const auto refusal = limiterRefusal(entry, cmd, *check, result)) {
            removeFiles(cmd.partials);
            return notDelivered(entry, DeliveryOutcome::Refused, *refusal);
        }
        if (!result) {
            removeFiles(cmd.partials);
            return notDelivered(entry, DeliveryOutcome::Failed, result.error());
        }
        measured = *result;
        if (cmd.limited)
            entry.limiting = limitingFor(entry, cmd, *check);
    }

    // Everything happens to the hidden files; their names change last.
    QString lines = cmd.gainReportLine;
    if (entry.limiting)
        lines += limitingReportText(*entry.limiting);
    // ffmpeg 5.1 always writes the speakers of the standard order.
    if (cmd.reordered) {
        for (qsizetype i = 0; i < cmd.partials.size(); ++i) {
            const QString& partial = cmd.partials[i];
            // The two container kinds state their channel order in different places, so each has
            // its own way of marking. A failure here only adds a line to the report and the
            // delivery goes on.
            const Status cleared = partial.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)
                ? markChannelsInOrder(partial, cmd.channels)
                : clearChannelMask(partial);
            if (!cleared)
                lines += QStringLiteral("\nThe channel order of %1 could not be marked as unspecified: %2")
                             .arg(QDir::toNativeSeparators(cmd.outputs[i]), cleared.error());
        }
    }
    // Last: the fields state the file as it now stands, as measured where it was.
    entry.loudnessStamps = stampLoudness(cmd.partials, measured ? *measured : computed);
    // The stamps name the hidden files they were written to. The same position in outputs gives
    // the delivery's name, which is the one the report has to show.
    for (LoudnessStamp& stamp : entry.loudnessStamps)
        stamp.file = cmd.outputs[cmd.partials.indexOf(stamp.file)];
    lines += loudnessReportText(entry.loudnessStamps);
    if (measured) {
        lines += QStringLiteral("\nMeasured after delivery: ") + loudnessValuesText(*measured);
        if (source)
            lines += QStringLiteral("\nComputed from the source: ") + loudnessValuesText(computed);
    }
    // Synced after the last change to the contents and before the first rename, so a final name
    // does not appear while its data may still be unwritten. One failure gives up the whole set.
    for (const QString& partial : cmd.partials) {
        if (const Status synced = syncToDisk(partial); !synced) {
            removeFiles(cmd.partials);
            return notDelivered(entry, DeliveryOutcome::Failed, synced.error());
        }
    }
    m_host.checkpoint("stamped");

    // Outputs that appeared while it rendered are kept, as any existing are.
    if (keepsExisting(cmd, m_settings)) {
        removeFiles(cmd.partials);
        renderSkipped(entry, cmd);
        return DeliveryOutcome::Skipped;
    }
    for (qsizetype i = 0; i < cmd.partials.size(); ++i) {
        if (const Status moved = moveIntoPlace(cmd.partials[i], cmd.outputs[i]); !moved) {
            // A set is delivered whole or not at all.
            removeFiles(cmd.partials);
            // Outputs before i are already in place and are taken back: a failure at i = 2 removes
            // outputs 0 and 1. Output i itself is left alone, since this run did not put it there.
            removeFiles(cmd.outputs.mid(0, i));
            return notDelivered(entry, DeliveryOutcome::Failed, moved.error());
        }
        if (i == 0 && cmd.partials.size() > 1)
            m_host.checkpoint("moved-first");
    }

    if (!cmd.zipTarget.isEmpty()) {
        m_host.info(QStringLiteral("zipping ") + cmd.zipTarget);
        m_host.flushUi();
        // The files already stand under their final names, so a failed archive is reported but
        // does not undo the delivery.
        const auto zipped = zipfolder(cmd.zipTarget);
        if (!zipped) {
            m_host.info(QStringLiteral("ERROR zipping ") + cmd.zipTarget);
            lines += QStringLiteral("\nERROR zipping: ") + zipped.error();
        }
    }
    entry.delivery = DeliveryOutcome::Delivered;
    entry.deliveryReason.clear();
    entry.delivered = cmd.outputs;
    reportEntry(entry, true, lines + filesLine(QStringLiteral("Delivered"), cmd.outputs));
    if (const Status moved = sidecarAtRender(entry, cmd, m_settings.testmodus); !moved)
        m_host.warn(moved.error());
    return DeliveryOutcome::Delivered;
}

std::optional<double> EntrySteps::gainAddedForLoudness(
    const ClipInfo& entry, const FfCommand& cmd, LogReader& reader, std::vector<LimiterTry>& tries)
{
    // Without a source loudness there is no target to reach, and without a measured one nothing to
    // compare, so no gain is proposed in either case.
    if (!entry.sourceLoudness || !entry.sourceLoudness->loudnessValue)
        return std::nullopt;
    reader.finish();
    const AnalysisSummary summary = summaryOf(entry, cmd, reader);
    if (!summary.loudness)
        return std::nullopt;
    // Each call adds its render to the caller's list, so the same vector has to be passed for all
    // renders of one entry. The target is the source's loudness plus cmd.gain: -30 with a gain of
    // 6 aims at -24, whatever was added for the limiter.
    tries.push_back({cmd.gainAdded, *summary.loudness});
    return limiterGainAdded(
        tries, *entry.sourceLoudness->loudnessValue + cmd.gain, mostGainAdded(m_settings.limits, cmd.gain));
}

void EntrySteps::renderNotStarted(ClipInfo& entry, const FfCommand& cmd, const QString& reason)
{
    removeFiles(cmd.partials);
    notDelivered(entry, DeliveryOutcome::Failed, QStringLiteral("ffmpeg could not be started: ") + reason);
}

void EntrySteps::renderStopped(ClipInfo& entry, const FfCommand& cmd)
{
    removeFiles(cmd.partials);
    notDelivered(entry, DeliveryOutcome::Stopped, QStringLiteral("Stopped before its delivery was complete"));
}

void EntrySteps::sourceChangedSinceMeasured(ClipInfo& entry, const FfCommand* cmd)
{
    // A null command means that there are no work files to remove.
    if (cmd)
        removeFiles(cmd->partials);
    entry.render_done = RenderState::Done;
    QStringList changed;
    const std::vector<SourceStamp> now = sourceStamps(entry);
    for (size_t i = 0; i < now.size(); ++i) {
        // Stamps are compared by position. A source with no stamp from the measurement counts as
        // changed: with one stamp kept and two sources now, the second is named.
        if (i >= entry.measuredFrom.size() || !(now[i] == entry.measuredFrom[i]))
            changed << QDir::toNativeSeparators(now[i].path);
    }
    notDelivered(entry, DeliveryOutcome::Refused,
        QStringLiteral("Its source %1 changed since it was measured: analyze it again")
            .arg(changed.join(QStringLiteral(", "))));
}

void EntrySteps::notReached(ClipInfo& entry, const QString& reason)
{
    notDelivered(entry, DeliveryOutcome::NotReached, reason);
}

std::optional<QString> EntrySteps::limiterRefusal(const ClipInfo& entry, const FfCommand& cmd,
    const DeliveryCheckRun& check, const Result<BextLoudness>& verdict)
{
    // A check that did not run to its end has no usable rows, so the limiter is not judged by it
    // and the check's own failure stands.
    if (!cmd.limited || check.startFailure || check.exitCode != 0 || check.status != QProcess::NormalExit)
        return std::nullopt;
    if (const auto over = limitingOverBudget(limitingFor(entry, cmd, check), m_settings.budget))
        return over;
    // Short of its loudness with all the gain the limiter may add: the cap
    // is named, not only the miss.
    const double most = mostGainAdded(m_settings.limits, cmd.gain);
    const auto& source = entry.sourceLoudness;
    const auto& delivered = entry.deliveredLoudness;
    // The cap is named only if verification failed and the gain added had reached it, give or take
    // 0.005: with a cap of 3, 2.996 counts as reached and 2.99 does not. deliveredLoudness comes
    // from verified, which must have run before.
    if (verdict || cmd.gainAdded < most - 0.005 || !source || !source->loudnessValue || !delivered
        || !delivered->loudnessValue)
        return std::nullopt;
    const double missed = *source->loudnessValue + cmd.gain - *delivered->loudnessValue;
    // With a target of -24, a delivery at -24.3 misses by 0.3 and is refused here. One at -24.05,
    // or one that is too loud, failed for another reason, which the caller then reports.
    if (missed <= 0.1)
        return std::nullopt;
    return QStringLiteral("The limiter took so much loudness that making it up would need more than %1 dB of "
                          "gain before it, the most it may add (with it the delivery measures %2 LUFS, %3 LU "
                          "under the target)")
        .arg(numtext::rounded(most, 1), numtext::rounded(*delivered->loudnessValue, 1),
            numtext::rounded(missed, 1));
}

PeakLimiting EntrySteps::limitingFor(
    const ClipInfo& entry, const FfCommand& cmd, const DeliveryCheckRun& check)
{
    PeakLimiting limiting;
    const QString rate = workingRate(entry, m_settings.colorsystem);
    // Without a valid clock or a source series the limiting keeps its default figures, and just
    // the two fields below are filled in.
    if (const auto clock = PlaceClock::make(entry.tc, rate, entry.samrate); clock && entry.series)
        limiting = limitingOf(
            *entry.series, check.reader->testlist(), cmd.gain + cmd.gainAdded, cmd.ceiling, *clock);
    // Set after limitingOf, whose result replaces the whole object.
    limiting.gainAdded = cmd.gainAdded;
    limiting.renders = check.renders;
    return limiting;
}

DeliveryOutcome EntrySteps::notDelivered(ClipInfo& entry, DeliveryOutcome outcome, const QString& reason)
{
    // Touches no files, so callers that have work files remove them first. The computed and
    // measured loudness stay in the entry, and the outcome is handed back so that renderEnded can
    // return it directly.
    entry.loudnessStamps.clear();
    entry.limiting.reset();
    entry.deliveredSeries.reset();
    entry.deliveredGain.reset();
    entry.delivered.clear();
    entry.delivery = outcome;
    entry.deliveryReason = reason;
    reportEntry(entry, false, QLatin1Char('\n') + reason + QStringLiteral("; nothing was delivered."));
    return outcome;
}

void EntrySteps::reportEntry(const ClipInfo& entry, bool delivered, const QString& lines)
{
    // Nothing is put between the head and the lines, so the text has to bring its own line break,
    // as notDelivered does.
    m_report.add(entry, reportHead(entry, delivered) + lines);
}
