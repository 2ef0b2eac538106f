#pragma once

#include "measure/batchlog.h"
#include "measure/commandbuilder.h"
#include "measure/framerow.h"
#include "measure/logreader.h"
#include "outputs/certificate.h"
#include "outputs/deliverreport.h"
#include "pass/entrysteps.h"
#include "pass/launcher.h"
#include "pass/passhost.h"
#include "pass/passsettings.h"
#include "pass/passwalk.h"

#include <QObject>
#include <QProcess>
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

class Prefs;

// What a front end may know about the pass: a copy, taken when asked.
struct PassSnapshot {
    PassState state = PassState::Idle;
    PassJob job = PassJob::Analyze;
    const ClipInfo* curclip = nullptr; // the entry the walk has reached
    bool scanandDeliver = false; // an analysis pass that goes on to deliver
    bool forcestop = false; // the pass is being stopped
    QString jobtype; // "analyze" or "render", of the current command
    QString deliverreport; // everything written to the report in this pass
    QStringList running; // the entries whose ffmpeg runs now, the current one first
};

// Schedules the analysis and delivery passes over the job list: which entry
// runs next, how many ffmpeg processes run at once, the order in which their
// results are taken up (list order, whatever order they end in), and stopping.
// What a result means for its entry is EntrySteps'. Everything runs on the
// caller's thread through the launcher's signals; the event loop never waits.
class Runner : public QObject {
    Q_OBJECT
public:
    // launch: makes each run's process; empty means the real ffmpeg.
    Runner(JobList& todolist, Prefs& prefs, PassHost& host, LauncherFactory launch = {},
        QObject* parent = nullptr);
    ~Runner() override;

    // Starts a pass of this kind, or cancels the running one.
    void render_the_stuff(PassJob job);
    void render_the_stuff(const QString& job) { render_the_stuff(passJobOf(job)); }
    // Cancel: asks every running ffmpeg to stop; the pass ends (Aborted) once
    // they have, with what they wrote removed.
    void stopFF();
    // Stops the pass now and waits for its processes: for quitting. The report
    // names the entries that were stopped.
    void stopNow();

    // How many ffmpeg processes a pass may run at once (at least 1). Runs
    // started ahead of their turn are taken up in list order, so every file,
    // report line and verdict is the one a single process gives.
    void setJobs(int jobs) { m_jobs = std::max(1, jobs); }
    int jobs() const { return m_jobs; }
    // Short files are measured and delivered several to an ffmpeg run (on by
    // default): the start of ffmpeg costs about as much as measuring a spot.
    // Off: one run each.
    void setBatching(bool on) { m_batching = on; }

    // One shard of a run shared with others writing into the same folder: the
    // report goes under this name, and only this list's own unfinished files
    // are cleared away at the start.
    // `wholeRun`: the working mappings of the whole run's list, as its entries
    // take them over from the entries before them (some of another shard).
    void setShardReport(const QString& fileName, std::unordered_map<const ClipInfo*, EntryMappings> wholeRun);
    // Outputs (outputPathKey) the passes replace though the template keeps
    // existing files: what earlier deliveries of the same jobs wrote.
    void setReplaceable(QSet<QString> outputs) { m_replaceable = std::move(outputs); }
    // Draws the certificates a pass writes when its settings ask for them;
    // without one they are not written, and the pass says so.
    void setCertificateWriter(std::shared_ptr<const CertificateWriter> writer)
    {
        m_certificates = std::move(writer);
    }
    const PassReport& report() const { return m_report; }
    // The last pass asked for certificates and not every one was written.
    bool certificatesMissing() const { return m_certificatesMissing; }

    PassState state() const { return m_state; }
    // A pass is under way (its buttons read "Cancel").
    bool running() const { return m_state != PassState::Idle; }
    bool processRunning() const;
    PassSnapshot snapshot() const;
    // The settings of the running (or last) pass; null before the first.
    const PassSettings* settings() const { return m_settings ? &*m_settings : nullptr; }

    // The frame rows of the current (or last) measurement.
    const std::vector<FrameRow>& testlist() const { return m_lastRows; }

private:
    struct Batch;
    // One ffmpeg run for one entry, from its start until its result is taken up.
    struct Run {
        ClipInfo* clip = nullptr;
        FfCommand cmd;
        Launcher* process = nullptr;
        LogReader reader; // analysis: what it printed so far
        OutputTail renderTail; // render: what it printed last, for its error line
        bool ended = false;
        int exitCode = 0;
        QProcess::ExitStatus status = QProcess::NormalExit;
        std::optional<QString> startFailure;
        // render: its files are being measured; the render's own end is kept
        // here, and exitCode, status and reader are the measurement's.
        bool checking = false;
        int renders = 1; // a limited delivery is rendered again for the loudness its limiter took
        std::vector<LimiterTry> tries;
        int renderExitCode = 0;
        QProcess::ExitStatus renderStatus = QProcess::NormalExit;
        std::vector<SourceStamp> stamps; // analysis: its files when it started
        // analysis: the run it shares with other entries (its process is the
        // batch's), and its meter there; a batch that failed leaves it to be
        // measured again on its own.
        std::shared_ptr<Batch> batch;
        size_t meter = 0;
        bool retryAlone = false;
    };
    // One ffmpeg run measuring several short files; its output handed out per meter.
    struct Batch {
        Launcher* process = nullptr;
        bool render = false; // writes its members' deliveries; no meters
        bool checks = false; // measures what a shared render wrote
        BatchLog log;
        std::vector<Run*> members; // by meter; null once taken up
    };
    // An entry about to start, as the walk played forward meets it.
    struct Upcoming {
        ClipInfo* clip = nullptr;
        FfCommand cmd;
    };
    enum class Turn { Idle, Busy, Yield };

    bool refuseStart(PassJob job);
    void beginPass(PassJob job);
    // Works the pass forward as far as it can; a taken-up result ends the
    // turn, so the window paints between results. Never re-entered: whatever
    // happens inside (a box, a process ending) waits for the next turn.
    void pump();
    void schedulePump();
    Turn advance();
    Turn step();
    void takeUp(std::unique_ptr<Run> run);
    void endOfWalk();
    void finish(PassEnd end, const QString& status);
    // A render pass begins: what was delivered into another folder is to do
    // again, what this folder has is named in its report as it was.
    void takeOverRenderStates();
    // Entries to deliver whose sources changed since they were measured are
    // measured again first; true when that pass has begun.
    bool measureChangedAgain();
    // The end of a delivery: the jobs it did not reach are named as such, and
    // the status says how many jobs of the list are not delivered.
    QString closeDelivery(PassEnd end);
    // A render pass ends with the manifest of what it delivered, its files
    // read on a thread of their own; false when it delivered nothing.
    bool startManifest(PassEnd end, const QString& status);
    void writeManifest();
    struct ManifestWork;
    static void drawCertificates(ManifestWork& work);
    void endPass(PassEnd end, const QString& status);
    // Stops every run; the pass ends with `end` once they have ended.
    void stopAll(PassEnd end);
    void stopped(Run& run);

    Run* launch(ClipInfo& clip, FfCommand cmd, bool current);
    // Starts one run for these entries (the first the current one when `current`).
    void launchBatch(std::vector<Upcoming> entries, bool current);
    // Starts the run of the current entry: alone, or with the short files after it.
    void launchCurrent(ClipInfo& clip, FfCommand cmd);
    // The entries the walk reaches after the current one, not yet started, up to `reach`.
    std::vector<Upcoming> upcoming(const ClipInfo* current, size_t reach);
    // The length an entry may share a run with; negative when it runs alone.
    double batchSeconds(const ClipInfo& clip, const FfCommand& cmd) const;
    // Deliveries share runs only with the short files next to them in the
    // list: none is written before a file that runs alone ahead of it.
    void keepRenderOrder(std::vector<double>& seconds) const;
    // A process for a batch, its signals connected; not started.
    Launcher* newBatchProcess(Batch& batch);
    // A shared render that went well measures what it wrote, in one run again.
    bool startCheckBatch(Batch& batch);
    void onBatchOutput(Batch& batch, const QByteArray& chunk);
    void onBatchEnded(Batch& batch, int exitCode, QProcess::ExitStatus status);
    void handOut(Batch& batch, const std::vector<QByteArray>& parts);
    // Processes of the runs ahead, a batch counted once; only live ones when asked.
    size_t aheadProcesses(bool liveOnly) const;
    // Drops ahead runs whose batch failed: they start again on their own.
    void dropRetries();
    // A process for a run, its signals connected; not started.
    Launcher* newProcess();
    // A render that ended well goes on to measure what it wrote.
    bool startCheck(Run& run, int exitCode, QProcess::ExitStatus status);
    // A limited delivery whose measurement missed its loudness is rendered
    // again with the gain before the limiter moved by what it missed.
    bool startRerender(Run& run, int exitCode, QProcess::ExitStatus status);
    void onOutput(Run& run, const QByteArray& chunk);
    void onEnded(Run& run, int exitCode, QProcess::ExitStatus status);
    // Starts runs for the entries the walk will reach next, up to the job count.
    void fillAhead();
    Run* runFor(const Launcher* process);
    std::unique_ptr<Run> takeAhead(const ClipInfo* clip);
    QStringList runningNames() const;
    QString runningSuffix() const;
    bool allEnded() const;
    void release(Run& run);

    JobList& m_todolist;
    Prefs& m_prefs;
    PassHost& m_host;
    LauncherFactory m_launch;
    int m_jobs = 1;
    bool m_batching = true;
    std::unordered_set<const ClipInfo*> m_alone; // this pass: measured on their own after a failed batch

    PassState m_state = PassState::Idle;
    PassJob m_job = PassJob::Analyze;
    bool m_scanandDeliver = false;
    bool m_stopping = false;
    PassEnd m_stopEnd = PassEnd::Aborted;
    quint64 m_passSerial = 0; // tells a pass from the next, across boxes that spin the loop
    bool m_delivering = false; // this chain of passes writes a report
    std::unordered_set<const ClipInfo*> m_only; // an analysis measures only these
    std::unordered_set<const ClipInfo*> m_remeasured; // since Deliver! was pressed
    bool m_pumping = false;
    bool m_pumpAgain = false;
    bool m_tookUp = false; // a result was taken up in this turn
    bool m_pumpQueued = false;

    std::optional<PassSettings> m_settings; // frozen when the pass starts
    PassReport m_report;
    bool m_ownPartialsOnly = false;
    std::unordered_map<const ClipInfo*, EntryMappings> m_wholeRunMappings;
    QSet<QString> m_replaceable;
    std::unordered_set<const ClipInfo*> m_toDeliver; // when the render pass began
    std::unique_ptr<ManifestWork> m_manifest; // being digested
    std::shared_ptr<const CertificateWriter> m_certificates;
    bool m_certificatesMissing = false;
    std::unique_ptr<EntrySteps> m_steps;
    std::unique_ptr<Run> m_current; // the entry the walk has reached
    std::vector<std::unique_ptr<Run>> m_ahead; // started before their turn, in start order
    std::vector<FrameRow> m_lastRows;
};
