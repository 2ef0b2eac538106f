#pragma once

#include "engine/commandbuilder.h"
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
// Writes the record where it belongs now: beside the delivery once it has a
// target (the source's copy then goes), else beside the source. Nothing with
// test mode off.
Status saveSidecar(const Sidecar& record, bool testmodus);

// Render time: the entry's sidecar learns the gain, the expected loudness and
// the delivery's output base, and moves there.
Status sidecarAtRender(const ClipInfo& entry, const FfCommand& cmd, bool testmodus);

struct TestModeOutcome {
    QStringList passed; // deliveries within 0.1 LU: their sidecars are gone
    QStringList missed; // deliveries whose sidecar stays, "Measured" filled in
    QStringList problems; // sidecars that could not be written or deleted
};

// End of an analysis: checks deliveries against their sidecars and starts a
// sidecar for every other shown entry, in list order. Entries not shown
// (the members behind a multi-mono set's row) are passed over.
TestModeOutcome testModeCheck(const std::vector<ClipInfo*>& shown, bool testmodus);
// One text for the user about an outcome; empty when there is nothing to say.
QString testModeReport(const TestModeOutcome& outcome);
