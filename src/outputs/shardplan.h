#pragma once

#include "joblist/joblist.h"

#include <QString>
#include <QStringList>
#include <vector>

struct PassSettings;

// What one delivery run must keep together: a master with its stems (they take
// its gain), a multi-mono set with its members, and jobs whose deliveries would
// take one name (a run refuses the later ones, so they must meet in one shard
// to be refused alike).
struct PlanUnit {
    QString id; // stable: from the sources' paths below the folder they share
    std::vector<ClipInfo*> entries; // in list order, set members included
    QStringList files; // its source files, in list order
    QStringList outputs; // the deliveries it would write
};

struct RunPlan {
    QString root; // the folder every source lies in
    std::vector<PlanUnit> units; // in list order of their first entry
};

// The units of a run over the grouped job list, as a delivery with these
// settings would write them.
RunPlan planRun(const JobList& todolist, const PassSettings& settings);

// "K/N": shard K of N, 1 <= K <= N <= kMaxShards; nullopt when the text is no such pair.
constexpr int kMaxShards = 10000;
struct ShardChoice {
    int k = 1;
    int n = 1;
};
std::optional<ShardChoice> parseShard(const QString& text);

// A unit's shard follows from its id alone (the id as a hexadecimal number,
// modulo n, plus 1): machines that list the files in another order, or take
// in a file another refused, still never deliver one unit twice.
bool inShard(const PlanUnit& unit, const ShardChoice& shard);

// The plan's units, in order, as one value: parts of one plan agree on it.
QString planFingerprint(const RunPlan& plan);

// Leaves in the list only the units of the shard.
void keepShard(JobList& todolist, const RunPlan& plan, const ShardChoice& shard);
