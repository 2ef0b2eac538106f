#pragma once

#include "measure/framerow.h"
#include "measure/loudnessseries.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "timecode/timecode.h"
#include "util/fileidentity.h"
#include "util/result.h"

#include <QString>
#include <optional>
#include <vector>

// The verdict of one measured entry; nullopt reads "NA".
struct EvalStatus {
    std::optional<double> I;
    std::optional<double> LRA;
    std::optional<double> TP;
    std::optional<double> offset;
    QString thresh = QStringLiteral("????");
    int FatalError = 0;
    // PeakTrouble from true peaks after the correction alone (no clipping, no
    // other limit): a true-peak limiter can deliver it.
    bool peakOnly = false;
};

struct Evaluation {
    EvalStatus status;
    QString logText;
    QString markerText;
    std::vector<TroubleMark> marks; // the places of markerText's trouble lines
    QString logPath; // fn_in without its extension + "_Logfile.txt"
    QString markerPath; // fn_in without its extension + "_Markers.txt"
};

// The timecode of a place at a frame row's time, as the log and the marker
// list write it: from the entry's start, at its working rate.
class PlaceClock {
public:
    static Result<PlaceClock> make(const ClipStart& start, const QString& workingRate, int samrate);
    std::optional<Timecode> at(double seconds) const;

private:
    QString m_rate;
    double m_offset = 0; // frames
};

// Pure: judges the frame rows and the summary against a delivery preset and makes
// the log and marker texts. Fails (with a reason) when a summary value is missing.
Result<Evaluation> evaluate(const std::vector<FrameRow>& rows, const AnalysisSummary& summary,
    const PresetLimits& limits, const QString& workingRate, int samrate);
Result<Evaluation> evaluate(const std::vector<FrameRow>& rows, const AnalysisSummary& summary,
    const Json& preset, const QString& workingRate, int samrate);

struct PassSettings;

// Runs the evaluation with the pass's preset. Writing the log and the marker
// list is a step of its own, so that its failure can be told.
class EbuParser {
public:
    EbuParser(const std::vector<FrameRow>& rows, const PassSettings& settings, const AnalysisSummary& summary,
        const QString& workingRate, int samrate);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Writes the marker list and the log next to the source as exportLocators /
    // exportTxt ask; nothing to do after a failed evaluation. Both are tried.
    // None of them over a file of `sources` (a link beside a source may lead to one).
    [[nodiscard]] Status writeFiles(const FileIdentities* sources = nullptr) const;

    EvalStatus status;
    std::vector<TroubleMark> marks;

private:
    QString m_error;
    std::optional<Evaluation> m_evaluation;
    bool m_exportLocators = false;
    bool m_exportTxt = false;
};

// Where the log of the source fn_in goes: fn_in without its media extension
// (a set's name keeps its dots) + "_Logfile.txt".
QString logFilePath(const QString& fnIn);

// The report text of a verdict code.
QString getError(int code);

// Writes text as UTF-8, replacing the file.
[[nodiscard]] Status savefile(const QString& path, const QString& text);
