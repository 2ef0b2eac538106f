#pragma once

#include "media/clipinfo.h"
#include "pass/passsettings.h"

#include <QString>
#include <QStringList>
#include <vector>

class Prefs;

// One ffmpeg run for one job-list entry: the argument list and what the pass
// needs to know about its outputs.
struct FfCommand {
    QStringList args; // without the program
    QString jobtype; // "analyze" or "render"
    QString fnIn; // input path; a multi-mono set: folder joined with group name
    QStringList outputs; // render: the output files
    // render: where ffmpeg writes each output (same order): a hidden name in
    // the same folder, renamed to the output's once the delivery is whole.
    QStringList partials;
    QString outBase; // render: output base without extension
    QString outputFolder; // render: the folder that holds the base (to create)
    QString zipTarget; // render: "" or the file/folder to zip
    double gain = 0; // render: target - I, two decimals
    QString gainReportLine; // render: " Gain change of 2.37 LU"
    qint64 timeReference = 1; // render: broadcast-wave start in 48 kHz samples
    bool hasVideo = false;
    // render: the one interleaved output holds its `channels` in its layout's
    // order, not the standard one, and is marked as such once written.
    bool reordered = false;
    int channels = 0;
    // render: the measurement of the written files (their hidden names), with
    // the analysis's skip and meter, the channels in the mix's order again.
    QStringList checkArgs;
    // render: a true-peak limiter follows the gain (a PeakLimited entry): its
    // ceiling in dBTP, and the gain put before it beyond `gain` to make up
    // the loudness it takes.
    bool limited = false;
    double ceiling = 0;
    double gainAdded = 0;
};

// How far under the preset's true-peak limit the limiter aims: what the
// resampling back to 48 kHz may add to a peak it has held.
inline constexpr double kLimiterMargin = 0.2;
// At most this many renders of a limited delivery, the first included.
inline constexpr int kLimitedRenders = 3;

// Pure: the analysis list of an entry under a pass's settings (its mappings included).
FfCommand buildAnalysis(const ClipInfo& entry, const PassSettings& settings);
// Files up to this long (seconds) may share an analysis run with others:
// longer ones keep a run each, where the start of ffmpeg hardly counts.
inline constexpr double kBatchLongest = 120;
// Deliveries share a run only up to this length: Cancel stops every file of a
// run, so a longer one never takes a finished neighbour down with it.
inline constexpr double kBatchRenderLongest = 30;

// An entry whose analysis may share a run: one WAV file of its own, short,
// with a length.
bool batchable(const ClipInfo& entry);

// Several entries measured in one ffmpeg run, each as it is on its own: its
// input, a graph of its own whose meter is named `meters[k]`, and a null output
// with its own length. A decoding error fails the whole run (-xerror), so the
// entries are measured again one by one rather than judged on what it gave.
struct BatchCommand {
    QStringList args; // without the program
    QStringList meters; // "ebur128@tv0", ..., in the order of the entries
};
// Pure: the run of these batchable entries under a pass's settings.
BatchCommand buildAnalysisBatch(const std::vector<const ClipInfo*>& entries, const PassSettings& settings);

// A render that may share an ffmpeg run: a single WAV of up to kBatchRenderLongest
// without a limiter (whose render may be done again for the loudness it took).
bool batchableRender(const ClipInfo& entry, const FfCommand& cmd);
// Pure: several renders in one run, each as it is on its own: its input, its
// graph and its outputs (their hidden names), each output mapped by label and
// taking its own input's tags. `meters` is empty.
BatchCommand buildRenderBatch(const std::vector<const ClipInfo*>& entries, const PassSettings& settings);
// Pure: the measurement of what such a run wrote (the hidden names), each as its
// checkArgs measure it alone, meters named as in buildAnalysisBatch.
BatchCommand buildCheckBatch(const std::vector<const ClipInfo*>& entries, const PassSettings& settings);

// Pure: the render list of an entry, with the gain from the preset's DB and the
// entry's I; a limited entry's gain raised by `gainAdded` before its limiter.
FfCommand buildRender(const ClipInfo& entry, const PassSettings& settings, double gainAdded = 0);
// The same with the settings as they stand now, the working mappings of the
// Prefs fields inputmappingDict / outputmappingDict (tests, benchmarks).
FfCommand buildAnalysis(const ClipInfo& entry, const Prefs& prefs);
FfCommand buildRender(const ClipInfo& entry, const Prefs& prefs);

// The skip check: every output file already exists. A set of which only some
// files are there was cut short (by hand or by a crash) and is made whole again.
bool everyOutputExists(const FfCommand& cmd);
// The pass keeps what is there instead of rendering: skipexisting, every
// output exists, and not all of them are its own to replace.
bool keepsExisting(const FfCommand& cmd, const PassSettings& settings);

// ".NAME.tonvale-partial.EXT" beside NAME.EXT: hidden, and plainly Tonvale's;
// ".tonvale-partial-HASH.EXT" where that would pass the 255-byte name limit.
QString partialName(const QString& output);
bool isPartialName(const QString& fileName);
// Creates the folder that holds the outputs, with missing parents; false when it cannot.
bool makeOutputFolder(const FfCommand& cmd);
