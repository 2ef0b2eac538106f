#pragma once

#include "settings/prefs.h"
#include "util/result.h"

#include <QString>

// Makes a preset current, as picking it in the window or naming it on the
// command line does: its record becomes presetDict and its name preset.
void applyPreset(Prefs& prefs, const QString& name, const Json& record);
// Reads the preset's file first; on failure the current preset stays.
Status selectPreset(Prefs& prefs, const QString& name);
