#pragma once

#include "joblist/grouping.h"
#include "joblist/joblist.h"
#include "media/clipreader.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Prefs;

// Sorts the job list by (folder, start in seconds, file name), keeping the
// order of equal keys.
void sortJobOrder(JobList& todolist);

// A frame-rate text that names a rate ("unknown", "" and the "same as source"
// setting "0" do not).
bool isFrameRate(const QString& rate);

// Whether a record can be worked at "Same as Source": its own rate, or a rate
// announced by its file name (the two sources of its working frame rate).
bool hasFrameRate(const ClipInfo& clip, const Prefs& prefs);

struct IntakeFailure {
    QString path;
    QString reason;
};

struct IntakeResult {
    int added = 0;
    std::vector<IntakeFailure> failures; // files left out, each with why
    std::optional<QString> noRate; // the file without a frame rate that stopped the intake
    GroupOutcome grouping; // when the built-in grouping ran
};

struct IntakeHooks {
    std::function<void()> progress; // after each appended record
    std::function<void()> group; // replaces the built-in grouping pass (the window's checkforgroup)
};

// Makes one record per path and appends it, going on past files that cannot
// be read. With the project rate "0" a record without any frame rate stops the
// intake before ordering and grouping (it is not appended). Otherwise the job
// list is put in job order and grouped. Records already listed are never lost.
IntakeResult runIntake(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks = {});

// The one box that lists the files not loaded.
QString failureMessage(const std::vector<IntakeFailure>& failures);

// The box shown when a record without a frame rate stops the intake.
QString noRateMessage();
