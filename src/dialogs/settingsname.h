#pragma once

#include <QString>
#include <optional>

class DialogHost;

// Presets, templates and mappings are saved under names the user gives; these
// are the checks every route to such a save takes.
struct SettingsKind {
    QString what; // "preset"
    QString folder; // the only folder files of this kind are read from
    QString example; // a plain name to suggest: "My preset"
};

// The name to save under, from a name the user typed: checked against the name
// rule, and, when a file of that name exists in any case (some file systems
// fold it), asked whether to replace it, which keeps that file's own name;
// `own` is the name of the settings being saved, replaced without a question.
// nullopt when nothing is to be saved (the user was told why, or said No).
std::optional<QString> checkedSaveName(
    DialogHost& host, const SettingsKind& kind, const QString& name, const QString& own = QString());

// The same for a path picked in a save-file dialog: the file must lie in the
// kind's folder (a name such as "../x" or "a/b" is refused, not shortened) and
// ".json" is taken off.
std::optional<QString> checkedSavePath(DialogHost& host, const SettingsKind& kind, const QString& path);
