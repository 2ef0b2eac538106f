#pragma once

#include "joblist/intake.h"

#include <QString>
#include <QStringList>
#include <functional>

class Prefs;

// What making a record needs, from the settings: the project rate and ffprobe.
ClipContext clipContextOf(const Prefs& prefs);

// One intake as both front ends run it.
struct TakeIn {
    QString refusal; // the collector's box, shown instead of loading; nothing was read
    bool nothingFound = false; // no name with an accepted extension: nothing was read
    QStringList skippedFolders; // output folders of earlier deliveries, left out
    QStringList paths; // the files to read, in the collector's order
    IntakeResult intake;

    // The boxes about files that were read but left out or ignored, in the
    // order they are shown (the stop for a missing frame rate is not among them).
    QStringList refusedMessages() const;
};

// Collects the names below `paths` ("sourceSub" deciding about subfolders)
// and remembers the folder as lastinputloc; nothing is read yet. The window
// then reads `paths` with an IntakeRun of its own.
TakeIn collectTakeIn(const QStringList& paths, Prefs& prefs);

// collectTakeIn, then the files taken in with runIntake. `scanning` runs once,
// before the first file is read.
TakeIn takeIn(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks = {}, const std::function<void()>& scanning = {}, int readers = 0);
