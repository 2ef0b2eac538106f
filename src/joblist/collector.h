#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The extensions the intake takes, in the order the collector walks them.
const QStringList& acceptedExtensions();
// The filter of the single-file picker.
QString mediaFileFilter();
// The last extension of a file name, with its dot, in small letters; "" when there is none.
QString extensionOf(const QString& fileName);

// What the collector found for one intake.
struct Collection {
    QString message; // a box to show instead of loading; empty otherwise
    std::optional<QString> rememberedFolder; // becomes lastinputloc
    QStringList paths; // sorted as plain text; may be empty
    QStringList skippedFolders; // output folders (holding a delivery report) found below a given folder
};

// Expands folders (all depths with includeSubfolders) and filters names by
// extension. The first path decides the remembered folder; an empty first path
// is a cancelled dialog and a missing one stops the intake, both silently.
// A subfolder that holds a delivery report is never walked: it is an output
// folder. A folder given by name is always taken.
Collection collectFiles(const QStringList& paths, bool includeSubfolders);
