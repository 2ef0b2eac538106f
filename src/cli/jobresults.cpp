/*
 * Copies the state of the job list after a pass into plain records and reports them three ways: as
 * a padded text table, as JSON and as a process exit status. jobResults has to run first; it
 * gathers what the clips, the preferences and the disk say about each row. The other functions
 * work on those records alone, so a render found missing there counts as failed in all three
 * reports.
 */
#include "cli/jobresults.h"

#include "engine/ebuparser.h"
#include "joblist/jobtable.h"
#include "settings/prefs.h"
#include "util/numtext.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

Json numberOrNull(const std::optional<double>& value)
{
    // JSON has no infinity: a silent file's -inf reads as null.
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

} // namespace

std::vector<JobResult> jobResults(const JobList& todolist, const Prefs& prefs, const RenderOutputs& outputs)
{
    std::vector<JobResult> results;
    const bool stemMode = prefs.flag(QStringLiteral("applytoother"));
    for (const ClipInfo* clip : rowClips(displayList(todolist, stemMode))) {
        const auto cells = rowTexts(*clip, prefs);
        JobResult r;
        r.name = cells[ColFilename];
        r.path = clip->fullpath;
        r.role = roleText(clip->isStemMaster);
        r.channels = cells[ColChan].toInt();
        // Loudness, like the correction below, is read back from the text of its table cell, so it
        // has the precision shown there; LRA and TP come straight from the clip.
        r.I = numtext::toNumber(cells[ColLoudness]);
        r.LRA = clip->LRA;
        r.TP = clip->TP;
        r.correctionText = cells[ColCorrection];
        r.correction = numtext::toNumber(r.correctionText);
        r.code = clip->FatalError;
        r.sourceCode = clip->SourceError;
        // SourceError, when set, supplies the wording ahead of FatalError; both codes stay in the
        // record.
        r.verdict = getError(clip->SourceError != 0 ? clip->SourceError : clip->FatalError).trimmed();
        r.status = cells[ColStatus];
        r.deliver = cells[ColDeliver];
        r.analyzed = clip->analyze_done;
        // A file that was started but is not on disk as a regular file counts as a failed render.
        // With two started and one present, outputs holds one path and renderFailed is still true.
        // A clip without an entry here gets neither.
        const auto started = outputs.find(clip);
        if (started != outputs.end()) {
            for (const QString& file : started.value()) {
                if (QFileInfo(file).isFile())
                    r.outputs.append(file);
                else
                    r.renderFailed = true;
            }
        }
        results.push_back(r);
    }
    return results;
}

QString resultTable(const std::vector<JobResult>& results, bool deliver)
{
    std::vector<QStringList> rows;
    rows.push_back({QStringLiteral("Name"), QStringLiteral("Role"), QStringLiteral("Chan"),
        QStringLiteral("I"), QStringLiteral("LRA"), QStringLiteral("TP"), QStringLiteral("Correction"),
        QStringLiteral("Status")});
    if (deliver)
        rows.back().append(QStringLiteral("Deliver"));
    for (const JobResult& r : results) {
        rows.push_back(
            {r.name, r.role.isEmpty() ? QStringLiteral("???") : r.role, QString::number(r.channels),
                valueText(r.I), valueText(r.LRA), valueText(r.TP), r.correctionText, r.status});
        if (deliver)
            rows.back().append(r.renderFailed ? QStringLiteral("Failed") : r.deliver);
    }
    // Each width is the longest cell of its column, header included: with the names "mix.wav" and
    // "a.wav" the first is 7, so "Name" is padded by three blanks. The vector is sized from the
    // header, so no row may have more cells than it; that is why both places add the ninth cell
    // under the same condition.
    std::vector<int> widths(rows.front().size(), 0);
    for (const QStringList& row : rows) {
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
            line += (i == 0 ? QString() : QStringLiteral("  ")) + cell;
        }
        text += line.trimmed() + QLatin1Char('\n');
    }
    return text;
}

QByteArray resultJson(const std::vector<JobResult>& results, bool deliver)
{
    Json jobs = Json::array();
    for (const JobResult& r : results) {
        Json job = Json::object();
        job["name"] = utf8(r.name);
        job["path"] = utf8(r.path);
        job["role"] = utf8(r.role);
        job["channels"] = r.channels;
        job["I"] = numberOrNull(r.I);
        job["LRA"] = numberOrNull(r.LRA);
        job["TP"] = numberOrNull(r.TP);
        job["correction"] = numberOrNull(r.correction);
        job["code"] = r.code;
        job["sourceCode"] = r.sourceCode;
        job["verdict"] = utf8(r.verdict);
        job["fatal"] = isFatal(r.code) || isFatal(r.sourceCode);
        job["status"] = utf8(r.status);
        if (deliver) {
            job["deliver"] = utf8(r.renderFailed ? QStringLiteral("Failed") : r.deliver);
            Json files = Json::array();
            for (const QString& file : r.outputs)
                files.push_back(utf8(file));
            job["outputs"] = files;
        }
        jobs.push_back(job);
    }
    // Non-ASCII text stays UTF-8, and bytes that are not valid UTF-8 are replaced instead of
    // making dump throw.
    return QByteArray::fromStdString(jobs.dump(4, ' ', false, Json::error_handler_t::replace)) + '\n';
}

// Looks at the jobs only after PassEnd::Done. One bad job among ten is enough for 1; an empty list
// gives 0.
int exitStatusOf(const std::vector<JobResult>& results, PassEnd end)
{
    if (end == PassEnd::Refused)
        return 2;
    if (end != PassEnd::Done)
        return 1;
    const bool anyBad = std::any_of(results.begin(), results.end(), [](const JobResult& r) {
        return isFatal(r.code) || isFatal(r.sourceCode) || !r.analyzed || r.renderFailed;
    });
    return anyBad ? 1 : 0;
}
