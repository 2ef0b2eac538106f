#pragma once

#include "settings/prefs.h"

#include <QString>
#include <QStringList>
#include <optional>

// File and folder helpers of the settings store.
namespace prefsfiles {

// Absolute, cleaned, with symbolic links resolved as far as the path exists.
QString resolvedPath(const QString& path);

// The names (without ".json") of the regular files ending in ".json" in a
// folder, in the order the folder listing returns them.
QStringList jsonNames(const QString& folder);

// A template, preset or mapping name that can only name a file inside its
// folder: not empty, not "." or "..", no path separator.
bool isValidName(const QString& name);

// Why a text cannot be part of a file name on the systems Tonvale runs on: a
// path separator, "..", a control character or one Windows refuses.
std::optional<QString> characterProblem(const QString& part);

// Why a name the user typed cannot become a settings file name on any of the
// systems Tonvale runs on (a path separator, "..", a character Windows refuses,
// a reserved device name, a leading point or blank, too long); nullopt when it can.
// The one rule for the names of presets, templates and mappings.
std::optional<QString> fileNameProblem(const QString& name);

// readSettingsFile with the kind of file ("preset file") in its reasons.
Result<Json> readSettingsFileOf(const QString& path, const QString& kind);

} // namespace prefsfiles
