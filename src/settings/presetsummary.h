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

// The six lines the main window shows for a delivery preset record, each value
// as stored; "No setting loaded" when one of the six keys is missing or holds
// neither text nor a number.
QString presetSummary(const Json& presetDict);
