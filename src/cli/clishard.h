#pragma once

#include "outputs/jobresults.h"
#include "outputs/reportparts.h"
#include "outputs/shardplan.h"

#include <QTextStream>

// The units of a run, as `plan` prints them: one line per unit (or JSON), then
// the files not taken in.
void printPlan(const RunPlan& plan, const QString& outputFolder, const std::vector<JobResult>& refused,
    bool json, QTextStream& out);

// `report merge OUT`: joins the shards' parts into one DeliverReport.txt.
int mergeReports(const QString& outputFolder, bool quiet, QTextStream& out, QTextStream& err);
