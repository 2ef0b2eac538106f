#pragma once

#include "joblist/grouping.h"
#include "joblist/joblist.h"
#include "media/clipreader.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ClipReads;
class QThreadPool;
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
    QStringList withoutRate; // left out for want of a frame rate (refuseWithoutRate)
    QStringList fallbackRate; // took the context's fallback rate
    GroupOutcome grouping; // when the built-in grouping ran
};

struct IntakeHooks {
    std::function<void()> progress; // after each appended record
    std::function<void()> group; // replaces the built-in grouping pass (the window's checkforgroup)
};

// One intake: makes one record per path and appends it, going on past files
// that cannot be read. With the project rate "0" a record without any frame
// rate takes the context's fallback rate, is left out alone, or stops the
// intake before ordering and grouping (it is not appended), as the context says.
// Otherwise the job list is put in job order and grouped. Records already
// listed are never lost. The files are read on worker threads, `readers` at a
// time (0: one per core); records are appended in path order, on the thread
// that advances the intake, so the list comes out as from one reader.
class IntakeRun {
public:
    // `onRead` runs on a worker thread after each file is read: the owner's
    // cue to advance. `prefs` and `todolist` must outlive the run.
    IntakeRun(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
        const IntakeHooks& hooks = {}, int readers = 0, std::function<void()> onRead = {});
    ~IntakeRun();
    IntakeRun(const IntakeRun&) = delete;
    IntakeRun& operator=(const IntakeRun&) = delete;

    // Appends the records read so far, in path order (with `wait`, all of
    // them), for at most `budgetMs` when it is not negative. True once the
    // intake is over and result() is final. A call from inside one of the
    // hooks does nothing.
    bool advance(bool wait, int budgetMs = -1);
    bool done() const { return m_done; }
    // More records are read and wait to be appended (the budget ran out).
    bool pending() const;
    const IntakeResult& result() const { return m_result; }

private:
    void finish();

    QStringList m_paths;
    ClipContext m_ctx;
    Prefs& m_prefs;
    JobList& m_todolist;
    IntakeHooks m_hooks;
    IntakeResult m_result;
    std::function<void()> m_onRead;
    std::unique_ptr<ClipReads> m_reads;
    // Stamps wait for the disk: they run beside the window, one at a time, and
    // the intake is over only when they are.
    std::unique_ptr<QThreadPool> m_stamps;
    std::shared_ptr<std::atomic<int>> m_stampsLeft; // counted down before each one wakes the owner
    int m_next = 0;
    bool m_done = false;
    bool m_advancing = false;
};

// An intake run to its end on the calling thread.
IntakeResult runIntake(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks = {}, int readers = 0);

// The one box that lists the files not loaded.
QString failureMessage(const std::vector<IntakeFailure>& failures);
// "Not taken in: PATH: why", a line each, for the end of a delivery report.
QString notTakenInLines(const std::vector<IntakeFailure>& failures);

// The box shown when a record without a frame rate stops the intake.
QString noRateMessage();
