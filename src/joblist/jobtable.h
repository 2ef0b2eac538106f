#pragma once

#include "joblist/joblist.h"
#include "media/verdict.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class Prefs;

// The display list: with stem mode each displayed master followed by its stems,
// then every record that is neither; otherwise the job list in (folder, start,
// base name, file name) order. May hold a record twice.
std::vector<ClipInfo*> displayList(const JobList& todolist, bool stemMode);

// The records that get a row, in row order: the displayed ones of the display list.
std::vector<ClipInfo*> rowClips(const std::vector<ClipInfo*>& todolist2);

// The rate a row shows: the project rate, or at "Same as Source" the rate from
// the file name or from the stream (by "Get FPS from filename").
QString tableRate(const ClipInfo& clip, const Prefs& prefs);

enum Column {
    ColFilename,
    ColTc,
    ColDuration,
    ColFps,
    ColChan,
    ColKind,
    ColLoudness,
    ColCorrection,
    ColInputMapping,
    ColOutputMapping,
    ColStatus,
    ColDeliver,
    ColumnCount
};

// The twelve cells of a clip's row (rendered from its JobRow).
std::array<QString, ColumnCount> rowTexts(const ClipInfo& clip, const Prefs& prefs);

// Single cells, also used by rowTexts.
QString tcCell(const ClipInfo& clip, const QString& rate);
QString durationCell(const ClipInfo& clip);
QString correctionCell(const std::optional<double>& target, const std::optional<double>& loudness);
// Target minus loudness to one decimal; nullopt when either is missing or not finite.
std::optional<double> correctionValue(const std::optional<double>& target, const std::optional<double>& loudness);
// The correction as the table shows it: "+1.5", "0.0", "-2.0", "" without one.
QString correctionText(const std::optional<double>& correction);
QString statusCell(int fatalError);
QString deliverCell(const ClipInfo& clip);

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Row background by role and fatal codes; nullopt keeps the palette's colours.
std::optional<Rgb> rowColour(const ClipInfo& clip);

using verdict::isFatal;

// The text of the details box for a clip (every line ends in a line feed).
QString clipDetails(const ClipInfo& clip);

// Clears measurement results; false when the list is empty (nothing to tell).
bool resetMeasurements(JobList& todolist, const Prefs& prefs);

// A measured value as the table and the details box show it ("NA" when absent).
QString valueText(const std::optional<double>& value);
