#pragma once

#include "settings/prefs.h"

#include <QString>
#include <optional>

// The one reader of delivery preset values. Presets store text ("-24"), but a
// preset written by hand or by another tool may hold a JSON number ("DB": -16);
// both read the same everywhere.

// A value as text: a text as stored, a whole JSON number as written ("-16"),
// any other number in its shortest form; nullopt when absent or neither.
std::optional<QString> presetText(const Json& preset, const char* key);
// A value as a number: a text read as a number, a JSON number as it is;
// nullopt when absent, empty or unreadable.
std::optional<double> presetNumber(const Json& preset, const char* key);
// The target loudness (DB) in LUFS; -23 when the preset names none that reads.
double presetTarget(const Json& preset);

// A preset's values as numbers, read once. A limit the preset leaves empty is
// 100 (never reached); the texts are kept where the log shows them as stored.
struct PresetLimits {
    double target = -23.0; // DB
    double m = 100;
    double s = 100;
    double lra = 100;
    double tp = 100;
    double diff = 100; // the +/- tolerance
    double silence = -200;
    std::optional<double> maxcorrection;
    QString maxcorrectionText;
    bool warnMono = false;
    // "measure": "dialogue": the target is the dialogue-gated loudness, and a
    // master without a dialogue stem is refused. Absent: the programme's.
    bool dialogue = false;
};

// The optional preset key that names what the target measures, and its one value.
inline constexpr const char* kPresetMeasure = "measure";
inline constexpr const char* kMeasureDialogue = "dialogue";
PresetLimits presetLimits(const Json& preset);

// A limit of 100 or more (the log's "NA") is no limit: nullopt.
std::optional<double> limitOrNone(double value);

// The six lines the main window shows for a delivery preset record, each value
// as stored; "No setting loaded" when one of the six keys is missing or holds
// neither text nor a number.
QString presetSummary(const Json& presetDict);
