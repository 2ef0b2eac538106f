#pragma once

#include "joblist/joblist.h"
#include "settings/limitingbudget.h"
#include "settings/outputformat.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "util/fileidentity.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>

// The channel mappings that stand for one entry while its commands are built:
// the input mapping names its set's files, the output mapping its mono outputs.
struct EntryMappings {
    std::shared_ptr<const Json> in; // never null: an empty object when none loaded
    std::shared_ptr<const Json> out;
};

// Everything a pass reads from the settings, taken once when it starts. The
// walk, the commands, the verdicts, the report and test mode read this and
// nothing else, so what the user changes meanwhile waits for the next pass.
struct PassSettings {
    QString ffmpeg;
    QString presetName;
    QString templateName;
    Json preset; // the record, for texts shown as stored
    PresetLimits limits;
    OutputFormat format;
    QString outformat; // the format's text
    QString outputFolder; // lastloc
    QString inputFolder; // lastinputloc
    QString colorsystem; // project rate; "0": each entry's own
    std::optional<double> skipstart; // nullopt: empty or unreadable
    std::optional<double> skipend;
    std::optional<double> latency; // samples, nullopt when it reads as no number
    // The list's files, every member of a set: nothing the pass writes may be one.
    FileIdentities sources;
    bool skipexisting = true;
    // Outputs (outputPathKey) this pass replaces though skipexisting keeps
    // others: what an earlier delivery of the same job wrote.
    QSet<QString> replaceable;
    bool stereoalwayspoly = true;
    bool addmappingname = true;
    bool placeinsub = true;
    bool retainSub = false;
    bool zip = false;
    bool exportTxt = true;
    bool exportLocators = false;
    bool openreport = true;
    bool onlyfatal = true;
    bool testmodus = false;
    bool applytoother = false;
    // Every delivery is measured before it takes its name; one that is not
    // what it was to be is not delivered. Absent from a template: off.
    bool verifydeliveries = false;
    // An entry held back by its corrected true peak alone is delivered
    // through a true-peak limiter, and always verified. Absent: off.
    bool limittruepeak = false;
    // How much that limiter may take; a job that would need more is refused.
    LimitingBudget budget;
    // A loudness certificate (PDF) beside every delivery and a summary of
    // the pass beside its report. Absent: off.
    bool certificate = false;
    Json polymapdict; // the layout table
    // The working mappings for each entry of the list, as the walk would load
    // them visiting the list in order: an entry that names mappings which load
    // gets them, any other keeps those of the entry before it.
    std::unordered_map<const ClipInfo*, EntryMappings> mappings;
    EntryMappings initialMappings; // before the first entry that names one

    // The mappings for an entry; those in force before the list for one the
    // pass did not see.
    const EntryMappings& mappingsFor(const ClipInfo& entry) const;
};

// Reads the settings into a frozen view; each mapping file the list names is
// read once. The list is only read.
PassSettings freezePassSettings(const Prefs& prefs, const JobList& todolist);

// The same for a single entry, with the working mappings as the settings hold
// them now (for the builders' callers outside a pass: tests, benchmarks).
PassSettings currentPassSettings(const Prefs& prefs);
