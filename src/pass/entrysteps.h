#pragma once

#include "measure/commandbuilder.h"
#include "measure/logreader.h"
#include "measure/peaklimiting.h"
#include "outputs/deliverreport.h"
#include "pass/passhost.h"
#include "pass/passsettings.h"

#include <QProcess>
#include <QSet>
#include <QString>
#include <optional>

void removeFiles(const QStringList& files);

// The hidden files an interrupted pass left in an output folder and the
// folders below it, removed; what was removed. Nothing else is touched.
// With `only`, just those partial files: another run may be writing beside this one.
QStringList removeLeftoverPartials(const QString& folder, const QSet<QString>* only = nullptr);

// The measurement of a delivery's files before they take their names.
struct DeliveryCheckRun {
    LogReader* reader = nullptr;
    int exitCode = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    std::optional<QString> startFailure; // ffmpeg could not be started for it
    int renders = 1; // how often a limited delivery was rendered
};

// The steps of one entry of a pass, once the scheduler has its result: what a
// measurement or a render means for the entry, its files and the report. They
// read the pass's frozen settings only.
class EntrySteps {
public:
    EntrySteps(PassHost& host, const PassSettings& settings, PassReport& report);

    // A measurement that ran to its end (exit code and status as ffmpeg gave
    // them): the verdict, the log and marker files, the opened report. False
    // when it failed; the user was told and the entry stays unmeasured.
    // A preset that targets dialogue judges it by its dialogue stem's
    // measurement (nullptr: it has none).
    bool analysisEnded(ClipInfo& entry, const FfCommand& cmd, LogReader& reader, int exitCode,
        QProcess::ExitStatus status, const ClipInfo* dialogueStem = nullptr);
    // A dialogue stem's measurement: its own loudness over time only, for its
    // master's dialogue-gated loudness; it keeps its master's verdict.
    bool dialogueStemEnded(ClipInfo& stem, LogReader& reader, int exitCode, QProcess::ExitStatus status);
    // Every entry measured: test mode checks the deliveries among them.
    void analysisPassEnded(const JobList& todolist);

    // Before ffmpeg starts for a render: its folder and what the front end keeps.
    void renderStarting(ClipInfo& entry, const FfCommand& cmd);
    // Its outputs were there already: kept as they are, no ffmpeg.
    void renderSkipped(ClipInfo& entry, const FfCommand& cmd);
    // ffmpeg ended by itself. A delivery is made whole under its hidden names
    // (channel order, loudness fields, on the disk) and only then renamed, all
    // its files together. Returns what became of the entry.
    // With a check, the measured values are verified and written into the
    // files instead of the computed ones.
    // `ffmpegSaid`: the render's own error line, for the reason of a failure.
    DeliveryOutcome renderEnded(ClipInfo& entry, const FfCommand& cmd, int exitCode,
        QProcess::ExitStatus status, const DeliveryCheckRun* check = nullptr, const QString& ffmpegSaid = {});
    // A limited delivery's measurement (`reader`, of a run that ended well),
    // added to its tries: the gain to put before its limiter in a new render,
    // when the loudness it was to have was missed by more than the aim.
    std::optional<double> gainAddedForLoudness(
        const ClipInfo& entry, const FfCommand& cmd, LogReader& reader, std::vector<LimiterTry>& tries);
    // ffmpeg could not be started for it.
    // What an earlier render of it wrote goes.
    void renderNotStarted(ClipInfo& entry, const FfCommand& cmd, const QString& reason);
    // The render was stopped (cancel, closing): whatever it wrote goes; the
    // entry stays to do.
    void renderStopped(ClipInfo& entry, const FfCommand& cmd);
    // Its source is not the file it was measured from: not delivered, and
    // what a render of it wrote (`cmd`, when one ran) goes.
    void sourceChangedSinceMeasured(ClipInfo& entry, const FfCommand* cmd);
    // The pass ended before it came to the entry: named in the report as not
    // delivered; it stays to do.
    void notReached(ClipInfo& entry, const QString& reason);

private:
    // True (the user told) when the measurement did not run to its end.
    bool measureFailed(
        const ClipInfo& entry, const LogReader& reader, int exitCode, QProcess::ExitStatus status);
    // The measured delivery, or why it is not delivered.
    Result<BextLoudness> verified(
        ClipInfo& entry, const FfCommand& cmd, const DeliveryCheckRun& check, const BextLoudness& computed);
    PeakLimiting limitingFor(const ClipInfo& entry, const FfCommand& cmd, const DeliveryCheckRun& check);
    // Why a limited delivery that was measured is not delivered: its limiter
    // took more than the budget allows, or it is short of its loudness with
    // all the gain the limiter may add. nullopt otherwise.
    std::optional<QString> limiterRefusal(const ClipInfo& entry, const FfCommand& cmd,
        const DeliveryCheckRun& check, const Result<BextLoudness>& verdict);
    DeliveryOutcome notDelivered(ClipInfo& entry, DeliveryOutcome outcome, const QString& reason);
    void reportEntry(const ClipInfo& entry, bool delivered, const QString& lines);

    PassHost& m_host;
    const PassSettings& m_settings;
    PassReport& m_report;
};
