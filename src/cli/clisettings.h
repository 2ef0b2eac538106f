#pragma once

#include "cli/clioptions.h"
#include "util/result.h"

#include <QString>
#include <QStringList>

class Prefs;

// Applies the choices of a run in the order --template, --preset, --format,
// the template options, --fps. A name the settings do not hold fails with the
// names they do hold.
// `replacedRate`: the template's project rate when --fps set it aside, else empty.
Status applyChoices(const CliOptions& options, Prefs& prefs, QString* replacedRate = nullptr);

// The one of `names` meant by `given`: itself, else the only name that differs
// from it in case alone; else why none is.
Result<QString> matchName(const QString& kind, const QString& given, const QStringList& names);
