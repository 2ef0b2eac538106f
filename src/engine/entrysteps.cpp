/*
 * Carries out what has to happen to one entry when its ffmpeg run starts, ends, is skipped or is
 * stopped. Results go into the ClipInfo, messages to the PassHost, and each render outcome to the
 * PassReport as one block. The caller takes stampOutputs before a render starts and hands the
 * stamps back to renderEnded or renderStopped, which use them to remove what an unsuccessful run
 * wrote. It keeps no state of its own per entry.
 */
#include "engine/entrysteps.h"

#include "engine/archive.h"
#include "engine/deliveryloudness.h"
#include "engine/ebuparser.h"
#include "engine/loudnessseries.h"
#include "engine/testmode.h"
#include "engine/workingrate.h"
#include "joblist/jobtable.h"
#include "media/movchan.h"
#include "media/wavstamp.h"
#include "util/numtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One line per frame, tab separated. The peak heading stands for as many columns as the row has
// values in tpk.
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
    // The way the process ended is checked first, because an exit code means nothing after a
    // crash.
    if (status != QProcess::NormalExit)
        return QStringLiteral("ffmpeg crashed or was killed");
    return QStringLiteral("ffmpeg exit code %1").arg(exitCode);
}

} // namespace

OutputStamps stampOutputs(const QStringList& outputs)
{
    OutputStamps stamps;
    // Must run before ffmpeg is started: a missing file is recorded as well, and that is how a
    // newly made one is recognized later.
    for (const QString& output : outputs) {
        const QFileInfo info(output);
        stamps.insert(output, OutputStamp {info.exists(), info.size(), info.lastModified()});
    }
    return stamps;
}

void removeTouchedOutputs(const OutputStamps& before)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QFileInfo now(it.key());
        if (!now.exists())
            continue;
        const OutputStamp& was = it.value();
        // A file that was there before and has the same size and time is kept. One that is new, or
        // whose size or time differs, goes: it no longer holds what it held before the run.
        if (!was.exists || now.size() != was.size || now.lastModified() != was.modified)
            QFile::remove(it.key());
    }
}

EntrySteps::EntrySteps(PassHost& host, const PassSettings& settings, PassReport& report)
    : m_host(host)
    , m_settings(settings)
    , m_report(report)
{
}

// Returns false when the run itself failed and the entry stays unmeasured, true once it is
// measured, even if the evaluation failed. The reader is finished first, as its text and rows are
// read on both paths.
bool EntrySteps::analysisEnded(
    ClipInfo& entry, const FfCommand& cmd, LogReader& reader, int exitCode, QProcess::ExitStatus status)
{
    reader.finish();
    if (exitCode != 0 || status != QProcess::NormalExit) {
        // The entry keeps its unmeasured state; the user may fix and analyze again.
        QString detail = entry.fullpath;
        const QStringList& lines = reader.analyzetext();
        // Searched from the end, since the last line that is not blank is the one shown to the
        // user.
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (!it->trimmed().isEmpty()) {
                detail += QStringLiteral("\n") + it->trimmed();
                break;
            }
        }
        m_host.warn(QStringLiteral("Something went wrong...\n") + detail);
        return false;
    }

    AnalysisSummary summary;
    summary.fn_in = cmd.fnIn;
    summary.tc = entry.tc;
    summary.numchan = entry.numchan;
    readSummary(reader.analyzetext(), summary);
    const EbuParser parser(
        reader.testlist(), m_settings, summary, workingRate(entry, m_settings.colorsystem), entry.samrate);
    entry.I = parser.status.I;
    entry.LRA = parser.status.LRA;
    entry.thresh = parser.status.thresh;
    entry.TP = parser.status.TP;
    entry.offset = parser.status.offset;
    entry.FatalError = parser.status.FatalError;
    entry.sourceLoudness = measuredLoudness(summary, reader.testlist());
    entry.series
        = std::make_shared<const LoudnessSeries>(LoudnessSeries::fromRows(reader.testlist(), parser.marks));
    if (!parser.ok()) {
        // Overrides the code copied from the parser above, so this has to come after that copy.
        // The raw rows are saved next to the source for diagnosis, and a failure to save them
        // joins the same warning.
        entry.FatalError = verdict::BeyondCorrection;
        QString trouble = QStringLiteral("TROUBLE\n") + summary.fn_in + QStringLiteral(": ") + parser.error();
        const Status kept
            = savefile(summary.fn_in + QStringLiteral("_ERROR.txt"), rowsText(reader.testlist()));
        if (!kept)
            trouble += QStringLiteral("\n") + kept.error();
        m_host.warn(trouble);
    } else if (const Status written = parser.writeFiles(); !written) {
        // The verdict stands; only the files next to the source are missing.
        m_host.warn(written.error()
            + QStringLiteral("\nThe verdict is in the job table; make the folder writable to get the log and "
                             "marker files."));
    }
    // Set after a failed evaluation too: the measurement was made, and the code says what came of
    // it.
    entry.analyze_done = true;
    m_host.redraw();

    if (m_settings.openreport && m_settings.exportTxt) {
        const int code = entry.FatalError;
        // With onlyfatal off the log is opened for any verdict; with it on, for fatal and
        // correctable ones.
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
    entry.loudnessStamps.clear();
    makeOutputFolder(cmd);
    m_host.renderStarting(entry, cmd.outputs);
}

void EntrySteps::renderSkipped(ClipInfo& entry, const FfCommand& cmd)
{
    // Kept as it is: no ffmpeg, no gain, no archive of the old output.
    entry.loudnessStamps.clear();
    entry.render_done = RenderState::Skipped;
    entry.delivery = DeliveryOutcome::Skipped;
    entry.deliveryReason.clear();
    // Reported as delivered, because a file for this entry does exist; the skipped line tells that
    // this pass did not make it.
    reportEntry(entry, true, skippedLine());
    if (const Status moved = sidecarAtRender(entry, cmd, m_settings.testmodus); !moved)
        m_host.warn(moved.error());
}

// Takes an ended run to one of three outcomes. A kept existing output is handled before the exit
// code is looked at, so that code cannot turn a skip into a failure. After success, trouble with
// channel marks, loudness fields, zipping or the sidecar is reported but leaves the outcome
// Delivered.
DeliveryOutcome EntrySteps::renderEnded(ClipInfo& entry, const FfCommand& cmd, const OutputStamps& before,
    int exitCode, QProcess::ExitStatus status, bool keptExisting)
{
    if (keptExisting) {
        // ffmpeg may have made the outputs it opened before it asked.
        removeTouchedOutputs(before);
        renderSkipped(entry, cmd);
        return DeliveryOutcome::Skipped;
    }
    // Set for a failed run as well; the delivery field is what tells failure from success.
    entry.render_done = RenderState::Done;
    if (exitCode != 0 || status != QProcess::NormalExit) {
        removeTouchedOutputs(before);
        entry.delivery = DeliveryOutcome::Failed;
        entry.deliveryReason
            = QStringLiteral("Render failed (") + ffmpegFailureText(exitCode, status) + QLatin1Char(')');
        reportEntry(entry, false,
            QLatin1Char('\n') + entry.deliveryReason + QStringLiteral("; nothing was delivered."));
        return DeliveryOutcome::Failed;
    }

    QString lines = cmd.gainReportLine;
    // ffmpeg 5.1 always writes the speakers of the standard order.
    if (cmd.reordered) {
        for (const QString& output : cmd.outputs) {
            const Status cleared = output.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)
                ? markChannelsInOrder(output, cmd.channels)
                : clearChannelMask(output);
            if (!cleared)
                lines += QStringLiteral("\nThe channel order of %1 could not be marked as unspecified: %2")
                             .arg(QDir::toNativeSeparators(output), cleared.error());
        }
    }
    // Last: the fields state the file as it now stands.
    const auto& source = entry.sourceLoudness;
    // The measurement was taken from the source, so it is shifted by the gain the render applied.
    // Without a measurement, empty values are passed on.
    entry.loudnessStamps = stampLoudness(cmd.outputs, source ? source->shifted(cmd.gain) : BextLoudness());
    lines += loudnessReportText(entry.loudnessStamps);
    // Zipping follows the two edits to the outputs, so it finds them in their final state.
    if (!cmd.zipTarget.isEmpty()) {
        m_host.info(QStringLiteral("zipping ") + cmd.zipTarget);
        m_host.flushUi();
        const auto zipped = zipfolder(cmd.zipTarget);
        if (!zipped) {
            m_host.info(QStringLiteral("ERROR zipping ") + cmd.zipTarget);
            lines += QStringLiteral("\nERROR zipping: ") + zipped.error();
        }
    }
    entry.delivery = DeliveryOutcome::Delivered;
    entry.deliveryReason.clear();
    reportEntry(entry, true, lines);
    if (const Status moved = sidecarAtRender(entry, cmd, m_settings.testmodus); !moved)
        m_host.warn(moved.error());
    return DeliveryOutcome::Delivered;
}

// No stamps are needed here: ffmpeg never ran, so there is nothing to remove.
void EntrySteps::renderNotStarted(ClipInfo& entry, const QString& reason)
{
    entry.delivery = DeliveryOutcome::Failed;
    entry.deliveryReason = QStringLiteral("ffmpeg could not be started: ") + reason;
    reportEntry(entry, false, QStringLiteral("\nNot rendered: ffmpeg could not be started."));
}

// The render_done mark is left as it was; the stop is recorded in the delivery field and its
// reason.
void EntrySteps::renderStopped(ClipInfo& entry, const FfCommand& cmd, const OutputStamps& before)
{
    (void)cmd;
    removeTouchedOutputs(before);
    entry.loudnessStamps.clear();
    entry.delivery = DeliveryOutcome::Stopped;
    entry.deliveryReason = QStringLiteral("Stopped before its delivery was complete");
    reportEntry(
        entry, false, QLatin1Char('\n') + entry.deliveryReason + QStringLiteral("; nothing was delivered."));
}

void EntrySteps::reportEntry(const ClipInfo& entry, bool delivered, const QString& lines)
{
    // Head and lines go out in one append, so an entry's outcome is not separated from its path.
    m_report.append(reportHead(entry, delivered) + lines);
}
