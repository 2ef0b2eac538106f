#pragma once

#include "engine/commandbuilder.h"
#include "engine/framerow.h"
#include "engine/logreader.h"
#include "engine/passhost.h"
#include "engine/passwalk.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <functional>
#include <map>

class Prefs;

// The analysis and delivery passes over the job list. A pass is a chain of
// steps: each step walks the list, starts one ffmpeg for the first entry that
// needs work and returns; that process's end handler starts the next step.
// Everything runs on the caller's thread through QProcess signals, so the
// event loop never waits for ffmpeg.
class Runner : public QObject {
    Q_OBJECT
public:
    Runner(JobList& todolist, Prefs& prefs, PassHost& host, QObject* parent = nullptr);
    ~Runner() override;

    // "analyze" or "render": starts a pass, or cancels the running one.
    void render_the_stuff(const QString& job);
    // One step: walk, select, start.
    void fireFF(const QString& job);
    // Asks the running ffmpeg to stop.
    void stopFF();
    void buttonsOn();
    // Appends to the delivery report in the output folder (lastloc).
    void addtoDeliverReport(const QString& text);

    PassState state() const { return m_state; }
    bool processRunning() const;

    // Process handlers.
    void readStdOutput();
    void readStdOutputRender();
    void analyzedone(int exitCode, QProcess::ExitStatus exitStatus);
    void renderdone(int exitCode, QProcess::ExitStatus exitStatus);

    const std::vector<FrameRow>& testlist() const { return m_reader.testlist(); }
    const QStringList& analyzetext() const { return m_reader.analyzetext(); }
    const QByteArray& halfline() const { return m_reader.halfline(); }

    // Pass state.
    ClipInfo* curclip = nullptr;
    bool scanandDeliver = false;
    QString deliverreport; // everything written to the report in this pass
    bool forcestop = false;
    QString foldertozip;
    QString jobtype;
    AnalysisSummary summary;

    // Test mode: the check at the end of an analysis pass, and the sidecar
    // update of each entry a render step starts.
    std::function<void()> testModeCheck;
    std::function<void(ClipInfo&, const FfCommand&)> testModeRender;

private:
    // How an output looked before its render started: a failed or cancelled
    // render removes what it created or changed, and only that.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
    };
    using Stamps = QHash<QString, Stamp>;

    void startProcess(const FfCommand& cmd, PassJob job);
    void onFinished(QProcess* process, int exitCode, QProcess::ExitStatus status);
    void onError(QProcess* process, QProcess::ProcessError error);
    void retireProcess();
    // Waits for every retired ffmpeg to end and removes what it left, now.
    void settleRetired();
    void endPass(PassEnd end);
    bool curclipListed() const;
    void removeTouchedOutputs(const Stamps& before);
    void applyMappings(const WalkResult& walk);
    double target() const;
    QString ffmpegFailureText(int exitCode, QProcess::ExitStatus status) const;

    JobList& m_todolist;
    Prefs& m_prefs;
    PassHost& m_host;
    PassState m_state = PassState::Idle;
    PassJob m_job = PassJob::Analyze;
    int m_curIndex = -1;
    QPointer<QProcess> m_process;
    std::map<QProcess*, Stamps> m_stamps; // render processes not yet ended
    LogReader m_reader;
    QString m_renderTail; // an overwrite question may straddle two reads
    // The outputs of the running render whose channel order is not the standard one.
    QStringList m_reordered;
    int m_reorderedChannels = 0;
};
