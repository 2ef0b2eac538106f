#pragma once

#include "joblist/joblist.h"
#include "joblist/jobrow.h"
#include "pass/passhost.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Prefs;

// The outcome of one job, as a row of the job table shows it.
struct JobResult {
    QString name;
    QString path;
    QString jobPath; // a set by its set name
    QStringList members; // a multi-mono set: every file, in set order
    QString preset; // the preset the job was judged against
    QString role; // "" without one
    int channels = 0;
    QString frameRate; // the rate its timecodes are counted in; "unknown" without one
    bool frameRateFallback = false; // the run's --fps: the file names none
    std::optional<double> I;
    std::optional<double> LRA;
    std::optional<double> TP; // true peak after correction
    std::optional<double> TPmeasured; // true peak as measured, one decimal
    std::optional<double> correction; // target minus I, one decimal
    QString correctionText; // "+1.5", "0.0", "" as the table shows it
    int code = 99; // FatalError
    int sourceCode = 0; // SourceError
    QString verdict; // the report text of the code (of the source code when it is set)
    QString status; // the table's status cell
    QString deliver; // the table's deliver cell
    bool analyzed = false;
    QStringList outputs; // its delivered files, or those kept when it was skipped
    std::vector<LoudnessStamp> loudness; // what the delivery wrote into each WAV's broadcast-wave chunk
    std::optional<BextLoudness> computedLoudness; // the source's values moved by the gain
    std::optional<BextLoudness> measuredLoudness; // the delivery as measured, when verified
    std::optional<PeakLimiting> limiting; // the delivery went through the true-peak limiter
    std::optional<LimitingForecast> limitingForecast; // what the limiter would take, when it is asked for
    // A master's dialogue: the table's text ("no dialogue stem" without one,
    // empty outside stem mode), the stem's name and the measured values.
    QString dialogue;
    QString dialogueFrom;
    std::optional<double> dialogueLoudness;
    std::optional<double> dialogueShare;
    std::optional<double> dialogueStemLoudness;
    std::optional<double> dialogueDifference;
    DeliveryOutcome delivery = DeliveryOutcome::None;
    QString notDelivered; // why it was not delivered: its verdict, a clash, a failure, a stop
    QString refused; // a file that could not be taken in: why; nothing else is set but name and path
};

// A file the intake could not take in, as a result of its own.
JobResult refusedResult(const QString& path, const QString& reason);

// One result per row of the job table, in row order.
std::vector<JobResult> jobResults(const JobList& todolist, const Prefs& prefs);

// The plain table: a header and one aligned row per job.
QString resultTable(const std::vector<JobResult>& results, bool deliver);
// A JSON array with one object per job.
QByteArray resultJson(const std::vector<JobResult>& results, bool deliver);

// One delivered job as one line of JSON (the object resultJson writes for
// it), with what became of it in "state".
QByteArray resultJsonLine(const JobResult& result, const QString& state);

// 0: every job conform, correctable or passed through (analyze) or delivered
// (deliver, outputs kept because they existed included); 1: a fatal verdict, a
// job left unmeasured, a failed render, an output clash, a file not taken in or
// a pass that failed; 2: a pass that never started.
int exitStatusOf(const std::vector<JobResult>& results, PassEnd end);
