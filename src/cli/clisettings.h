#pragma once

#include "cli/clioptions.h"
#include "util/result.h"

#include <QString>
#include <QStringList>

class Prefs;

// The project frame rates the settings know, without "0" (same as source).
const QStringList& projectFrameRates();

// Makes a preset current as picking it in the window does: its file becomes
// presetDict and its name preset. On failure the current preset stays.
Status selectPreset(Prefs& prefs, const QString& name);

// Applies the choices of a run in the order --template, --preset, --format,
// --fps. A name the settings do not hold fails with the names they do hold.
Status applyChoices(const CliOptions& options, Prefs& prefs);
