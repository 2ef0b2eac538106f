/*
 * Turns a name or path from the user into the name to save under, or nothing if the save is off.
 * The path check makes sure of the folder, strips the extension and hands over to the name check.
 * That one tests the name rule, then looks for an existing file regardless of case and asks before
 * replacing it. Nothing is written here; callers save only when they get a name.
 */
#include "dialogs/settingsname.h"

#include "dialogs/dialoghost.h"
#include "settings/prefsfiles.h"
#include "util/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

std::optional<QString> checkedSaveName(
    DialogHost& host, const SettingsKind& kind, const QString& name, const QString& own)
{
    if (const auto problem = prefsfiles::fileNameProblem(name)) {
        host.warnuser(QStringLiteral("\"%1\" cannot be used as a %2 name: %3.\nNothing was saved; "
                                     "pick a plain name such as \"%4\".")
                          .arg(name, kind.what, *problem, kind.example));
        return std::nullopt;
    }
    // Names differing only in case are one name on some file systems: one
    // store for all of them, under the name the file already has.
    if (!own.isEmpty() && name.compare(own, Qt::CaseInsensitive) == 0)
        return own;
    const QStringList existing = prefsfiles::jsonNames(kind.folder);
    // With "Mine" on disk, typing "mine" finds it, and after a Yes the result is "Mine", so no
    // second file differing only in case appears.
    const auto same = std::find_if(existing.begin(), existing.end(),
        [&](const QString& e) { return e.compare(name, Qt::CaseInsensitive) == 0; });
    if (same == existing.end())
        return name;
    if (!host.prompter().ask(
            QStringLiteral("A %1 named \"%2\" exists already.\nReplace it?").arg(kind.what, *same),
            QStringLiteral("Warning"), false))
        return std::nullopt;
    return *same;
}

std::optional<QString> checkedSavePath(DialogHost& host, const SettingsKind& kind, const QString& path)
{
    const QFileInfo picked(path);
    QString name = picked.fileName();
    // Only one extension is taken off, in any case: "Mine.JSON" becomes "Mine", but "a.json.json"
    // becomes "a.json".
    if (name.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        name.chop(5);
    // fileName() has dropped the folder, so without this check a file picked elsewhere would be
    // saved under the same name in the kind's folder.
    if (prefsfiles::resolvedPath(picked.path()) != prefsfiles::resolvedPath(kind.folder)) {
        host.warnuser(
            QStringLiteral("\"%1\" is not in the folder %2s are read from:\n%3\n"
                           "Nothing was saved; pick a name in that folder.")
                .arg(QDir::toNativeSeparators(path), kind.what, QDir::toNativeSeparators(kind.folder)));
        return std::nullopt;
    }
    // No own name is passed, so replacing an existing file is asked about even if it is the one
    // being edited.
    return checkedSaveName(host, kind, name);
}
