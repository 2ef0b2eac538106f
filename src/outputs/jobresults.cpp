/*
 * Takes a snapshot of each job in the list and presents it as a text table, a JSON array, a single
 * JSON line or an exit status. jobResults copies what is needed from the clip and its table row,
 * and the functions after it read only those copies, so the outputs agree with each other. An
 * input that was not taken in travels in the same list as a result with a refusal reason, which is
 * tested before its other fields are used.
 */
#include "outputs/jobresults.h"

#include "joblist/jobrow.h"
#include "joblist/jobtable.h"
#include "measure/ebuparser.h"
#include "measure/workingrate.h"
#include "outputs/deliverreport.h"
#include "outputs/loudnessjson.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "util/numtext.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The JSON library expects its strings in UTF-8, which is what toStdString gives.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

Json placesJson(const std::vector<LimitingPlace>& places)
{
    Json out = Json::array();
    for (const LimitingPlace& place : places) {
        Json at = Json::object();
        at["timecode"] = utf8(place.timecode);
        at["seconds"] = place.t;
        at["gainReduction"] = place.reduction;
        out.push_back(at);
    }
    return out;
}

Json limitingOrNull(const std::optional<PeakLimiting>& limiting)
{
    // A job without limiting gives null, so a reader can tell it from a limiter that ran and took
    // nothing.
    if (!limiting)
        return Json();
    Json out = Json::object();
    out["maxGainReduction"] = numberOrNull(limiting->maxReduction);
    out["shareAbove1dB"] = numberOrNull(limiting->share);
    out["gainAdded"] = limiting->gainAdded;
    out["renders"] = limiting->renders;
    out["places"] = placesJson(limiting->places);
    return out;
}

// What the limiter would take, told before rendering, and why it may not.
Json forecastJson(const LimitingForecast& forecast)
{
    Json out = Json::object();
    out["maxGainReduction"] = forecast.maxReduction;
    out["shareAbove1dB"] = forecast.share;
    out["gainAdded"] = forecast.gainAdded;
    out["mostGainAdded"] = forecast.mostGainAdded;
    // Null means that nothing speaks against the limiter; a text is the reason why it may not be
    // used.
    out["refused"] = forecast.refusal.isEmpty() ? Json() : Json(utf8(forecast.refusal));
    out["places"] = placesJson(forecast.places);
    return out;
}

// One delivered WAV: its broadcast-wave loudness fields as written (null for
// unknown), or that it has no chunk for them, or why they could not be written.
Json stampJson(const LoudnessStamp& stamp)
{
    Json out = Json::object();
    out["file"] = utf8(stamp.file);
    // The loudness fields are added only for a stamp that was written, and a reason only for a
    // failed one. Any outcome besides the two tested here counts as failed.
    if (stamp.outcome == BextWrite::Written) {
        out["bext"] = "written";
        addLoudness(out, stamp.values);
    } else if (stamp.outcome == BextWrite::NoChunk) {
        out["bext"] = "none";
    } else {
        out["bext"] = "failed";
        out["reason"] = utf8(stamp.reason);
    }
    return out;
}

} // namespace

// Gives one result per row clip, in the order of the displayed list. Stem mode is read from the
// preferences because the displayed list depends on it.
std::vector<JobResult> jobResults(const JobList& todolist, const Prefs& prefs)
{
    std::vector<JobResult> results;
    const bool stemMode = prefs.flag(QStringLiteral("applytoother"));
    for (const ClipInfo* clip : rowClips(displayList(todolist, stemMode))) {
        const JobRow row = jobRow(*clip, prefs);
        JobResult r;
        r.name = row.name;
        r.path = row.path;
        r.jobPath = row.jobPath;
        // Filled only for a set; for a clip without children the list stays empty and the JSON has
        // no "members" key.
        for (const ClipInfo* member : clip->children)
            r.members.append(member->fullpath);
        r.preset = prefs.text(QStringLiteral("preset"));
        r.role = roleText(row.role);
        r.channels = row.channels;
        r.frameRate = workingRate(*clip, prefs);
        r.frameRateFallback = clip->fpsFallback;
        r.I = row.I;
        r.LRA = row.LRA;
        // TP is the true peak after the correction and TPmeasured the one before it. The table and
        // the JSON label them so, and swapping them would go unnoticed by the compiler.
        r.TP = row.TP;
        r.TPmeasured = row.TPmeasured;
        r.correction = row.correction;
        r.correctionText = correctionText(row.correction);
        r.code = row.code;
        r.sourceCode = row.sourceCode;
        r.verdict = row.verdict;
        r.status = row.status;
        r.deliver = row.deliver;
        r.analyzed = row.analyzed;
        r.delivery = row.delivery;
        r.notDelivered = row.notDelivered;
        r.outputs = row.outputs;
        r.loudness = clip->loudnessStamps;
        r.computedLoudness = clip->computedLoudness;
        // The names differ: what the clip calls deliveredLoudness is reported as the measured
        // loudness, next to the computed one.
        r.measuredLoudness = clip->deliveredLoudness;
        r.limiting = row.limiting;
        r.limitingForecast = row.limitingForecast;
        r.dialogue = row.dialogue;
        r.dialogueFrom = clip->dialogueFrom;
        r.dialogueLoudness = clip->dialogueLoudness;
        r.dialogueShare = clip->dialogueShare;
        r.dialogueStemLoudness = clip->dialogueStemLoudness;
        r.dialogueDifference = clip->dialogueDifference;
        results.push_back(r);
    }
    return results;
}

// The reason must not be empty. The table, the JSON and the exit status recognise a refused input
// by that text alone and would treat the result as an ordinary job.
JobResult refusedResult(const QString& path, const QString& reason)
{
    JobResult r;
    r.name = QFileInfo(path).completeBaseName();
    r.path = path;
    r.refused = reason;
    return r;
}

// Collects all cells first, since a column's width is known only once the last row is in, and then
// pads and joins them. Refused inputs get no row; they are listed below the table.
QString resultTable(const std::vector<JobResult>& results, bool deliver)
{
    std::vector<QStringList> rows;
    rows.push_back({QStringLiteral("Name"), QStringLiteral("Role"), QStringLiteral("Chan"),
        QStringLiteral("I"), QStringLiteral("LRA"), QStringLiteral("TP meas"), QStringLiteral("TP corr"),
        QStringLiteral("Correction"), QStringLiteral("Status")});
    // The optional columns are added here and to each row below under the same conditions and in
    // the same order. Every row thus has as many cells as the heading, on which the widths rely.
    if (deliver)
        rows.back().append(QStringLiteral("Deliver"));
    // Only where a master was measured in stem mode.
    const bool dialogue = std::any_of(
        results.begin(), results.end(), [](const JobResult& r) { return !r.dialogue.isEmpty(); });
    if (dialogue)
        rows.back().append(QStringLiteral("Dialogue"));
    QString preset;
    QString refused;
    for (const JobResult& r : results) {
        if (!r.refused.isEmpty()) {
            refused += QStringLiteral("Not taken in: ") + r.path + QStringLiteral(": ") + r.refused
                + QLatin1Char('\n');
            continue;
        }
        // One preset heads the whole table, that of the last job taken in. jobResults gives all
        // its results the same one.
        preset = r.preset;
        rows.push_back({r.name, r.role.isEmpty() ? QStringLiteral("???") : r.role,
            QString::number(r.channels), valueText(r.I), valueText(r.LRA), valueText(r.TPmeasured),
            valueText(r.TP), r.correctionText, r.status});
        if (deliver)
            rows.back().append(r.deliver);
        if (dialogue)
            rows.back().append(r.dialogue);
    }
    // One row means the heading alone. An empty result list without refusals still gives the
    // heading.
    if (rows.size() == 1 && !refused.isEmpty())
        return refused; // nothing was taken in: no table to head
    std::vector<int> widths(rows.front().size(), 0);
    for (const QStringList& row : rows) {
        // The heading takes part too, so a column is at least as wide as its title.
        for (int i = 0; i < row.size(); ++i)
            widths[size_t(i)] = std::max(widths[size_t(i)], int(row[i].size()));
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i) {
            // Names are left-aligned, everything else lines up on the right.
            const QString cell
                = i == 0 ? row[i].leftJustified(widths[0]) : row[i].rightJustified(widths[size_t(i)]);
            // Two spaces part the columns. In a column 5 wide, "-1.0" is padded to " -1.0" and
            // follows them.
            line += (i == 0 ? QString() : QStringLiteral("  ")) + cell;
        }
        // Trimming takes off the padding that an empty last cell would leave at the end of the
        // line.
        text += line.trimmed() + QLatin1Char('\n');
    }
    if (!preset.isEmpty())
        text.prepend(QStringLiteral("Preset: ") + preset + QLatin1Char('\n'));
    return text + refused;
}

namespace {

Json resultObject(const JobResult& r, bool deliver)
{
    Json job = Json::object();
    job["name"] = utf8(r.name);
    job["path"] = utf8(r.path);
    // A refused input has just its name, path and reason; it was never analysed, so a reader must
    // expect the other keys to be missing.
    if (!r.refused.isEmpty()) {
        job["refused"] = utf8(r.refused);
        return job;
    }
    if (!r.members.isEmpty()) {
        Json members = Json::array();
        for (const QString& member : r.members)
            members.push_back(utf8(member));
        job["members"] = members;
    }
    job["preset"] = utf8(r.preset);
    job["role"] = utf8(r.role);
    job["channels"] = r.channels;
    job["frameRate"] = utf8(r.frameRate);
    job["frameRateFallback"] = r.frameRateFallback;
    job["I"] = numberOrNull(r.I);
    job["LRA"] = numberOrNull(r.LRA);
    job["truePeakMeasured"] = numberOrNull(r.TPmeasured);
    job["truePeakAfterCorrection"] = numberOrNull(r.TP);
    job["correction"] = numberOrNull(r.correction);
    job["code"] = r.code;
    job["sourceCode"] = r.sourceCode;
    job["verdict"] = utf8(r.verdict);
    // Either code is enough: a fatal source error marks the job even when its own verdict is not
    // fatal.
    job["fatal"] = verdict::isFatal(r.code) || verdict::isFatal(r.sourceCode);
    job["status"] = utf8(r.status);
    // Unlike the values that become null, this key is left out when there is no forecast, as are
    // the dialogue keys for a job without dialogue text.
    if (r.limitingForecast)
        job["limitingForecast"] = forecastJson(*r.limitingForecast);
    if (!r.dialogue.isEmpty()) {
        job["dialogue"] = utf8(r.dialogue);
        job["dialogueFrom"] = r.dialogueFrom.isEmpty() ? Json() : Json(utf8(r.dialogueFrom));
        // Computed values: to the hundredth of a LU, the share to a tenth of a per cent.
        auto rounded = [](const std::optional<double>& value, int decimals) {
            // A missing value stays missing and becomes null, not 0.
            return value ? std::optional<double>(numtext::roundTo(*value, decimals)) : std::nullopt;
        };
        job["dialogueLoudness"] = numberOrNull(rounded(r.dialogueLoudness, 2));
        // Three decimals of a fraction: 0.42371 becomes 0.424, which is 42.4 per cent.
        job["dialogueShare"] = numberOrNull(rounded(r.dialogueShare, 3));
        job["dialogueStemLoudness"] = numberOrNull(rounded(r.dialogueStemLoudness, 2));
        job["dialogueDifference"] = numberOrNull(rounded(r.dialogueDifference, 2));
    }
    if (deliver) {
        job["deliver"] = utf8(r.deliver);
        job["skipped"] = r.delivery == DeliveryOutcome::Skipped;
        if (!r.notDelivered.isEmpty())
            job["notDelivered"] = utf8(r.notDelivered);
        // Present even when nothing was written, then as an empty array.
        Json files = Json::array();
        for (const QString& file : r.outputs)
            files.push_back(utf8(file));
        job["outputs"] = files;
        Json loudness = Json::array();
        for (const LoudnessStamp& stamp : r.loudness)
            loudness.push_back(stampJson(stamp));
        job["outputLoudness"] = loudness;
        // What the delivery was to measure (null for a job never measured) and
        // what it did (null unless verified).
        job["computedLoudness"] = loudnessOrNull(r.computedLoudness);
        job["measuredLoudness"] = loudnessOrNull(r.measuredLoudness);
        job["limiting"] = limitingOrNull(r.limiting);
    }
    return job;
}

} // namespace

QByteArray resultJson(const std::vector<JobResult>& results, bool deliver)
{
    Json jobs = Json::array();
    for (const JobResult& r : results)
        jobs.push_back(resultObject(r, deliver));
    // Text that isn't valid UTF-8 is replaced by the replacement character; the library's default
    // would throw and lose the whole output. Characters outside ASCII are written as they are. No
    // results give an empty array.
    return QByteArray::fromStdString(jobs.dump(4, ' ', false, Json::error_handler_t::replace)) + '\n';
}

// Always includes the delivery keys. The indent of -1 puts the object on one line, and line breaks
// inside strings are escaped, so a reader can split the output at each newline.
QByteArray resultJsonLine(const JobResult& result, const QString& state)
{
    Json job = resultObject(result, true);
    job["state"] = utf8(state);
    return QByteArray::fromStdString(job.dump(-1, ' ', false, Json::error_handler_t::replace)) + '\n';
}

int exitStatusOf(const std::vector<JobResult>& results, PassEnd end)
{
    // How the pass ended comes first: a refused pass gives 2 and any other end but Done gives 1,
    // whatever the jobs say.
    if (end == PassEnd::Refused)
        return 2;
    if (end != PassEnd::Done)
        return 1;
    // One bad job is enough for 1. A job skipped because its files existed is not bad for that
    // reason, but it still counts if it was not analysed or has a fatal code. An empty list after
    // a finished pass gives 0.
    const bool anyBad = std::any_of(results.begin(), results.end(), [](const JobResult& r) {
        return !r.refused.isEmpty() || verdict::isFatal(r.code) || verdict::isFatal(r.sourceCode)
            || !r.analyzed || r.delivery == DeliveryOutcome::Refused || r.delivery == DeliveryOutcome::Failed
            || r.delivery == DeliveryOutcome::Stopped || r.delivery == DeliveryOutcome::NotReached;
    });
    return anyBad ? 1 : 0;
}
