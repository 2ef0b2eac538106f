#pragma once

#include "engine/commandbuilder.h"
#include "engine/framerow.h"
#include "engine/launcher.h"
#include "engine/logreader.h"
#include "engine/passhost.h"
#include "engine/passwalk.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <functional>
#include <algorithm>
#include <map>
#include <optional>

class Prefs;

// What a front end may know about the pass: a copy, taken when asked.
struct PassSnapshot {
    PassState state = PassState::Idle;
    PassJob job = PassJob::Analyze;
    const ClipInfo* curclip = nullptr; // the entry being worked on
    bool scanandDeliver = false; // an analysis pass that goes on to deliver
    bool forcestop = false; // a cancel is on its way
    QString jobtype; // "analyze" or "render", of the running command
    AnalysisSummary summary; // of the entry being analysed
    QString deliverreport; // everything written to the report in this pass
    QString foldertozip;
    QStringList running; // the entries whose ffmpeg runs now, the current one first
};

// The analysis and delivery passes over the job list. A pass is a chain of
// steps: each step walks the list, starts one ffmpeg for the first entry that
// needs work and returns; that process's end handler starts the next step.
// Everything runs on the caller's thread through the launcher's signals, so
// the event loop never waits for ffmpeg.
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
    // One step: walk, select, start.
    void fireFF(PassJob job);
    // Asks the running ffmpeg to stop.
    void stopFF();
    void buttonsOn();
    // Appends to the delivery report in the output folder (lastloc).
    void addtoDeliverReport(const QString& text);

    // How many ffmpeg processes a pass may run at once (at least 1). Runs
    // started ahead of their turn are taken up in list order, so every file,
    // report line and verdict is the one a single process gives.
    void setJobs(int jobs) { m_jobs = std::max(1, jobs); }
    int jobs() const { return m_jobs; }

    PassState state() const { return m_state; }
    // A pass is under way (its buttons read "Cancel").
    bool running() const { return m_state != PassState::Idle; }
    bool processRunning() const;
    PassSnapshot snapshot() const;

    // Process handlers.
    void readStdOutput();
    void readStdOutputRender();
    void analyzedone(int exitCode, QProcess::ExitStatus exitStatus);
    void renderdone(int exitCode, QProcess::ExitStatus exitStatus);

    const std::vector<FrameRow>& testlist() const { return m_reader.testlist(); }
    const QStringList& analyzetext() const { return m_reader.analyzetext(); }
    const QByteArray& halfline() const { return m_reader.halfline(); }

    // Test mode: the check at the end of an analysis pass, and the sidecar
    // update of each entry a render step starts.
    std::function<void()> testModeCheck;
    std::function<void(ClipInfo&, const FfCommand&)> testModeRender;

private:
    ClipInfo* curclip = nullptr; // the entry being worked on
    // How an output looked before its render started: a failed or cancelled
    // render removes what it created or changed, and only that.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
    };
    using Stamps = QHash<QString, Stamp>;

    // A run started before the walk reached its entry; what it prints waits
    // here until then.
    struct Ahead {
        ClipInfo* clip = nullptr;
        FfCommand cmd;
        Launcher* process = nullptr;
        QByteArray output;
        bool ended = false;
        int exitCode = 0;
        QProcess::ExitStatus status = QProcess::NormalExit;
        std::optional<QString> startFailure;
    };

    void beginRun(const FfCommand& cmd);
    void startProcess(const FfCommand& cmd, PassJob job);
    Launcher* launch(const FfCommand& cmd, PassJob job, ClipInfo* ahead);
    void handleAnalysisOutput(const QByteArray& data);
    void handleRenderOutput(const QByteArray& data);
    Ahead* aheadOf(const Launcher* process);
    Ahead* aheadFor(const ClipInfo* clip);
    // Starts runs for the entries the walk will reach next, up to the job count.
    void fillAhead();
    // Takes up the run started ahead for the current entry; false when there is none.
    bool adoptAhead(const FfCommand& cmd);
    // Stops every run started ahead; whatever they wrote is removed when they end.
    void dropAhead();
    void onAheadEnded(Launcher* process);
    // The chain stops: no new runs; the running ones end and their results are kept.
    void endAfterAhead(PassEnd end);
    void finishDrainIfDone();
    void commitMeasurement();
    QString runningSuffix() const;
    void onFinished(Launcher* process, int exitCode, QProcess::ExitStatus status);
    void onFailedToStart(Launcher* process, const QString& reason);
    void retireProcess();
    // Waits for every retired ffmpeg to end and removes what it left, now.
    void settleRetired();
    bool curclipListed() const;
    void removeTouchedOutputs(const Stamps& before);
    double target() const;
    QString ffmpegFailureText(int exitCode, QProcess::ExitStatus status) const;

    JobList& m_todolist;
    Prefs& m_prefs;
    PassHost& m_host;
    LauncherFactory m_launch;
    PassState m_state = PassState::Idle;
    PassJob m_job = PassJob::Analyze;
    int m_curIndex = -1;
    bool m_scanandDeliver = false;
    bool m_forcestop = false;
    QString m_jobtype;
    AnalysisSummary m_summary;
    QString m_deliverreport;
    QString m_foldertozip;
    QPointer<Launcher> m_process;
    quint64 m_runSerial = 0; // tells a run from a later one in the same process slot
    std::map<Launcher*, Stamps> m_stamps; // render processes not yet ended
    LogReader m_reader;
    QString m_renderTail; // an overwrite question may straddle two reads
    int m_jobs = 1;
    std::vector<Ahead> m_ahead; // in the order they were started, which is list order
    bool m_draining = false;
    PassEnd m_drainEnd = PassEnd::Failed;
    // The outputs of the running render whose channel order is not the standard one.
    QStringList m_reordered;
    int m_reorderedChannels = 0;
    QStringList m_outputs; // of the running render
    double m_gain = 0; // the running render's gain, dB
};
