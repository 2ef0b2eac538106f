#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What the window program is started with, read before and after the
// application object exists, and where it finds its installation data.

// The text of `tonvale --help`; the manual page tonvale(1) is written from it.
QString windowUsage();

// The help or version text when the arguments ask for one: answered before
// the application object is made, which would need a display.
std::optional<QString> startInfo(const QStringList& arguments);

// The files and folders to take in, made absolute against `currentFolder`
// ("file:" URLs, as a desktop may hand them, become paths); those that do not
// exist are left out with a note each. An option the window does not know is
// an error.
struct StartFiles {
    QStringList paths;
    QStringList notes;
    QString error;
};
StartFiles startFiles(const QStringList& arguments, const QString& currentFolder);

// The folder of the style sheets, the theme and Manual.pdf for a program in
// `programFolder`: the installed data folder when there is one
// (share/tonvale beside bin), otherwise "resources" beside the program, as
// the build lays it out.
QString resourcesFolderFor(const QString& programFolder);
