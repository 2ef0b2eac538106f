#pragma once

#include "joblist/joblist.h"
#include "util/result.h"

#include <QString>

// How a timecode click proceeds for one clip.
struct TcProposal {
    QString timecode; // what the dialog starts with
    bool samples = false; // the new start is stored as a sample position
};

// The prompt of the dialog.
QString tcPrompt();
// The refusal for a click on a stem's timecode.
QString stemTcRefusal();

// The proposed timecode at the project rate; fails when that rate cannot count.
Result<TcProposal> proposeTimecode(const ClipInfo& clip, const QString& projectRate);

// Stores an accepted timecode in the clip, as a sample position when the
// proposal said so, else as text, and gives each stem of the clip the same
// start in the form its own file keeps (a WAV's samples at its own rate).
Status applyTimecode(
    JobList& todolist, ClipInfo& clip, const QString& timecode, bool samples, const QString& projectRate);
