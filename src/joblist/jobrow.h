#pragma once

#include "joblist/joblist.h"
#include "joblist/jobtable.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class Prefs;

// One row of the job table as values: the window's cells and the command
// line's table and JSON are all rendered from it, never read back from text.
struct JobRow {
    QString name; // group name, else base name
    QString path;
    QString jobPath; // a set by its set name
    Role role = Role::None;
    QString tc; // the start as the row shows it ("No FPS!" without a rate)
    QString duration;
    QString fps;
    int channels = 0; // a set counts the channels of all its members
    std::optional<double> I; // nullopt until measured
    std::optional<double> LRA;
    std::optional<double> TP; // true peak after correction
    std::optional<double> TPmeasured; // true peak as measured, one decimal
    std::optional<double> correction; // target minus I, one decimal
    int code = verdict::NotMeasured; // FatalError
    int sourceCode = verdict::Conform; // SourceError
    QString verdict; // the report text of the source code when set, else of the code; trimmed
    bool fatal = false; // the code or the source code is fatal
    QString status;
    QString deliver;
    bool analyzed = false;
    QString inputMapping;
    QString outputMapping;
    std::optional<Rgb> colour;
    DeliveryOutcome delivery = DeliveryOutcome::None; // what the last render pass did with it
    QString notDelivered; // why, when it was not delivered
    QStringList outputs; // the files of its delivery, or those kept when it was skipped
    std::optional<PeakLimiting> limiting; // its delivery went through the true-peak limiter
    std::optional<LimitingForecast> limitingForecast; // what the limiter would take, when it is asked for
    // Stem mode: a measured master's dialogue-gated loudness, or "no dialogue stem".
    QString dialogue;
};

// The row of one record.
JobRow jobRow(const ClipInfo& clip, const Prefs& prefs);

// One row per shown entry of the display list, in row order.
std::vector<JobRow> jobRows(const JobList& todolist, const Prefs& prefs);

// The twelve cells of a row.
std::array<QString, ColumnCount> rowTexts(const JobRow& row);
