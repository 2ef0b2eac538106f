/*
 * Writes the answers of the plan and report merge commands. printPlan shows a finished plan either
 * as one JSON document or as lines of text, and mergeReports leaves the joining to
 * mergeReportParts and turns its outcome into messages and an exit status.
 */
#include "cli/clishard.h"

#include <QDir>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

} // namespace

void printPlan(const RunPlan& plan, const QString& outputFolder, const std::vector<JobResult>& refused,
    bool json, QTextStream& out)
{
    const QDir root(plan.root);
    const QDir output(outputFolder);
    if (json) {
        Json units = Json::array();
        // Units are numbered from 1, in JSON as in the text.
        for (size_t i = 0; i < plan.units.size(); ++i) {
            const PlanUnit& unit = plan.units[i];
            Json files = Json::array();
            // Input paths go out as the plan holds them, with the root given once beside the
            // units; outputs are made relative to the output folder.
            for (const QString& file : unit.files)
                files.push_back(file.toStdString());
            Json outputs = Json::array();
            for (const QString& file : unit.outputs)
                outputs.push_back(output.relativeFilePath(file).toStdString());
            units.push_back(Json {
                {"unit", i + 1}, {"id", unit.id.toStdString()}, {"files", files}, {"outputs", outputs}});
        }
        Json notTakenIn = Json::array();
        for (const JobResult& r : refused)
            notTakenIn.push_back(Json {{"path", r.path.toStdString()}, {"reason", r.refused.toStdString()}});
        const Json data {{"plan", planFingerprint(plan).toStdString()}, {"root", plan.root.toStdString()},
            {"units", units}, {"notTakenIn", notTakenIn}};
        // With the replace handler, text that is not valid UTF-8 gets a replacement character; the
        // default handler would throw.
        out << QString::fromStdString(data.dump(4, ' ', false, Json::error_handler_t::replace)) << '\n';
        // The refused files are already inside the JSON, and further lines would make it
        // unreadable to a parser.
        return;
    }
    for (size_t i = 0; i < plan.units.size(); ++i) {
        const PlanUnit& unit = plan.units[i];
        QStringList files;
        for (const QString& file : unit.files)
            files << QDir::toNativeSeparators(root.relativeFilePath(file));
        QStringList outputs;
        for (const QString& file : unit.outputs)
            outputs << QDir::toNativeSeparators(output.relativeFilePath(file));
        // A unit with two inputs and no outputs reads: 1  id  a.wav, b.wav  ->  (nothing).
        out << i + 1 << "  " << unit.id << "  " << files.join(QStringLiteral(", ")) << "  ->  "
            << (outputs.isEmpty() ? QStringLiteral("(nothing)") : outputs.join(QStringLiteral(", "))) << '\n';
    }
    for (const JobResult& r : refused)
        out << "Not taken in: " << r.path << ": " << r.refused << '\n';
}

int mergeReports(const QString& outputFolder, bool quiet, QTextStream& out, QTextStream& err)
{
    // A relative folder is resolved against the current directory.
    const Result<QString> merged = mergeReportParts(QDir::cleanPath(QDir(outputFolder).absolutePath()));
    if (!merged) {
        err << "tonvale-cli: " << merged.error() << '\n';
        err.flush();
        return 1;
    }
    // The note goes to the error stream, so that out carries the path alone and a script can read
    // it; quiet drops only the note.
    if (!quiet)
        err << "The shards' parts are joined in " << QDir::toNativeSeparators(*merged) << '\n';
    out << QDir::toNativeSeparators(*merged) << '\n';
    out.flush();
    err.flush();
    return 0;
}
