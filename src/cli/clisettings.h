#pragma once

#include "cli/clioptions.h"
#include "util/result.h"

#include <QString>
#include <QStringList>

class Prefs;

// Applies the choices of a run in the order --template, --preset, --format,
// --fps. A name the settings do not hold fails with the names they do hold.
Status applyChoices(const CliOptions& options, Prefs& prefs);
