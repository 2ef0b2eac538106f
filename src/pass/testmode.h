#pragma once

#include "joblist/joblist.h"
#include "measure/commandbuilder.h"
#include "media/clipinfo.h"
#include "util/result.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// Test mode: a JSON sidecar beside each measured source records what its
// delivery should measure; it moves beside the delivery when rendered and is
// deleted once the delivery measures within 0.1 LU of that.
using Sidecar = nlohmann::ordered_json;

struct SidecarPaths {
    QString source;
    QString target; // "NA.json" before a render
};

// A fresh record for an entry: "fullpath", "target", "groupname",
// "Source_Integrated", "GainChange", "Measured", "Expected".
Sidecar newSidecar(const ClipInfo& entry);
SidecarPaths getSidecarPathnames(const Sidecar& record);
// The sidecar that belongs to a file: "<path without extension>.json", else
// the group's, named by what stands before the last "." of the file name
// (Mix.L.wav -> Mix.json). nullopt when there is none or it cannot be read.
std::optional<Sidecar> openSidecar(const QString& path);

// A sidecar and the file it was read from.
struct OpenedSidecar {
    Sidecar record;
    QString path;
};
std::optional<OpenedSidecar> openSidecarFile(const QString& path);

// Where an entry's own sidecar lives: beside it, named after it or its set.
QString sidecarSourcePath(const ClipInfo& entry);

enum class SidecarKind {
    OfSource, // beside the entry, naming it
    OfDelivery, // the entry is the delivery it names, read from beside it
    Foreign, // names other files: never followed, written or removed
};
SidecarKind sidecarKind(const OpenedSidecar& sidecar, const ClipInfo& entry);

// Whether an entry is a delivery with a sidecar to check: in test mode it is
// measured on its own, whatever its name would make it (a stem included).
bool measuresOnItsOwn(const ClipInfo& entry);
// Makes every shown delivery with a sidecar a master to be measured; returns how many changed.
int measureDeliveriesOnTheirOwn(JobList& todolist);
// Writes the record where it belongs now: beside the delivery once it has a
// target (the source's copy then goes), else beside the source. Nothing with
// test mode off.
Status saveSidecar(const Sidecar& record, bool testmodus);

// Render time: the entry's sidecar learns the gain, the expected loudness (its
// own measured loudness plus the gain) and the delivery's output base, and
// moves there. The paths come from the entry and the command alone.
Status sidecarAtRender(const ClipInfo& entry, const FfCommand& cmd, bool testmodus);

struct TestModeOutcome {
    QStringList passed; // deliveries within 0.1 LU: their sidecars are gone
    QStringList missed; // deliveries whose sidecar stays, "Measured" filled in
    QStringList unchecked; // deliveries without an expected loudness; the sidecar stays the same way
    QStringList problems; // sidecars that could not be written or deleted
};

// End of an analysis: checks deliveries against their sidecars and starts a
// sidecar for every other shown entry, in list order. Entries not shown
// (the members behind a multi-mono set's row) are passed over.
TestModeOutcome testModeCheck(const std::vector<ClipInfo*>& shown, bool testmodus);
// One text for the user about an outcome; empty when there is nothing to say.
QString testModeReport(const TestModeOutcome& outcome);
