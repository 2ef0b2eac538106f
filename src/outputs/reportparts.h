#pragma once

#include "outputs/shardplan.h"
#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <unordered_map>
#include <utility>
#include <vector>

// A delivery report's text: its head lines, the blocks in order and the lines
// of the files not taken in.
QString deliverReportText(const QString& head, const QStringList& blocks, const QString& tail);

// Where each entry's block stands in a run's report: the table's rows first, as
// shown, then any other entry of the list in list order.
std::unordered_map<const ClipInfo*, size_t> reportPositions(
    const std::vector<ClipInfo*>& rows, const JobList& todolist);

// What one shard adds to the report of the whole run.
struct ReportPart {
    ShardChoice shard;
    QString plan; // planFingerprint of the run
    QString head;
    QString tail;
    std::vector<std::pair<size_t, QString>> blocks; // place in the whole report, block
};

// "DeliverReport.part-2-of-3.txt": the report a shard keeps while it runs.
QString reportPartTextName(const ShardChoice& shard);

// Removes the shard's part of an earlier run, so a shard that is cut short
// leaves none a merge would take for this run's.
void removeReportPart(const QString& outputFolder, const ShardChoice& shard);

// Writes the part beside the deliveries, whole or not at all.
Status writeReportPart(const QString& outputFolder, const ReportPart& part);

// A part's bytes, checked: its fields and their types, its shard within
// kMaxShards, its block count and its digest. The reason follows the part's name.
Result<ReportPart> parseReportPart(const QByteArray& bytes);

// Joins the parts in the folder into one DeliverReport.txt, as one run writes
// it, and removes them. Refused, with every reason and nothing written or
// removed, while a shard's part is missing, changed, doubled or misnamed, or
// the parts are of different runs. Returns the report's path.
Result<QString> mergeReportParts(const QString& outputFolder);
