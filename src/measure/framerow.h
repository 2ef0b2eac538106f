#pragma once

#include "media/clipinfo.h"

#include <QString>
#include <optional>
#include <vector>

// One ebur128 frame line: time (plus the skip-start offset), momentary and
// short-term loudness in LUFS, then the frame true peak of each channel in dBFS.
struct FrameRow {
    double t = 0;
    double M = 0;
    double S = 0;
    std::vector<double> tpk;
};

// What one analysis run leaves for the evaluation.
struct AnalysisSummary {
    QString fn_in; // input path; a multi-mono set: folder joined with group name
    ClipStart tc = qint64(-1); // the entry's start
    int numchan = 0;
    std::optional<double> loudness; // I
    std::optional<double> lra; // LRA
    std::optional<double> tp; // Peak
};
