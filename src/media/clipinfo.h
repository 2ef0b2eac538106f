#pragma once

#include "media/bextloudness.h"
#include "media/verdict.h"
#include "util/fileidentity.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

struct LoudnessSeries; // engine/loudnessseries.h

// Stem role of a record; None shows as "???".
enum class Role { None, Master, Stem, Exception, Orphan };
QString roleText(Role role); // "" for None, else "Master", "Stem", "Exception", "Orphan"

// A clip's start: a sample position for WAV files, timecode text for probed files.
using ClipStart = std::variant<qint64, QString>;
inline bool isSamples(const ClipStart& s)
{
    return std::holds_alternative<qint64>(s);
}
QString startText(const ClipStart& s); // "1728000001" or the timecode text

// One stream the engine maps: ("0:1", channels); channels 0 marks a video stream.
struct Track {
    QString spec;
    int channels = 0;
    bool operator==(const Track& o) const { return spec == o.spec && channels == o.channels; }
};

// An output a render pass would write twice: the second claimant is not
// delivered, so neither a delivery nor a source is overwritten.
struct OutputClash {
    QString output;
    QString with; // the job (its path) or the source file that has the output first
    bool withSource = false;
    bool withItself = false; // two of its own channels would be this one file
    bool outsideFolder = false; // a channel's name leads out of the output folder
};

// A run of tagged mono files that makes no set of 2, 6, 8 or 10. Its channels
// belong together, so it stays one job, which is never delivered: a subset,
// or channels at different gains, would be a broken delivery.
struct IncompleteSet {
    QString folder;
    QString groupname;
    QStringList tags; // the tags present, in job order
    QString layout; // the smallest input mapping that holds every tag present; "" when none does
    QStringList missing; // that mapping's tags not present
};

// "5 files (C, L, LFE, Ls, R); lacks Rs for 5.1."
QString incompleteSetText(const IncompleteSet& set);

// A place where a true-peak limiter took more than a little off a delivery.
struct LimitingPlace {
    double t = 0; // seconds, as the frame rows count them
    QString timecode; // in the entry's rate, as its trouble places are written
    double reduction = 0; // dB of gain reduction at the frame's peak
};

// What a true-peak limiter did to a delivery.
struct PeakLimiting {
    double gainAdded = 0; // dB before the limiter beyond the correction, for the loudness it takes
    int renders = 1;
    std::optional<double> maxReduction; // dB; nullopt when the source's frame peaks were not at hand
    std::vector<LimitingPlace> places; // reductions above 1 dB, merged within 0.4 s
    std::optional<double> share; // % of the programme it took more than 1 dB from; nullopt as above
};

// What a true-peak limiter would take from a delivery, told from the source's
// analysis before anything is rendered.
struct LimitingForecast {
    double maxReduction = 0; // dB
    double share = 0; // % of the programme with more than 1 dB
    double gainAdded = 0; // dB before the limiter for the loudness it takes, at the least
    double mostGainAdded = 0; // dB it may add
    std::vector<LimitingPlace> places;
    QString refusal; // why the limiter may not deliver it; empty when it may
};

// The record of one loaded media file. Plain data: grouping, the job table and
// the engine read and write the fields directly.
struct ClipInfo {
    // identity
    QString fullpath;
    QString folder;
    QString fn;
    QString basename;
    QString ext; // ".wav", lower case
    std::optional<QString> groupname;
    std::optional<QString> map;
    QString creationtime; // "14:03:27:00"

    // stream facts
    int numchan = 0;
    int samrate = 0;
    double dursam = 0;
    double length = 0;
    std::optional<double> dur; // nullopt: "unknown"
    std::vector<Track> tracklist;
    QString fps = QStringLiteral("unknown");
    bool fpsFallback = false; // fps is the run's fallback: the file names none
    ClipStart tc = qint64(-1);
    double startSecs = 0;

    // grouping
    bool display = true;
    std::vector<ClipInfo*> children; // group members, the parent first; owned by the job list
    Role isStemMaster = Role::None;
    int myStemMaster = -1;
    QString fnfps = QStringLiteral("unknown");
    QString inputmapping;
    QPair<QString, QString> outputmapping; // (multi-mono, interleaved)
    std::optional<IncompleteSet> incomplete; // on the first file of an incomplete set

    // results; nullopt is "NA"
    std::optional<double> I;
    std::optional<double> LRA;
    std::optional<double> TP;
    std::optional<double> offset;
    QString thresh = QStringLiteral("NA");
    int FatalError = verdict::NotMeasured; // a verdict code
    int SourceError = verdict::Conform; // 0 or a source verdict code
    bool peakOnly = false; // its verdict is PeakTrouble from the corrected true peak alone
    bool analyze_done = false;
    // Its files as they were when its last measurement read them (every
    // member of a set); empty when it was not measured itself.
    std::vector<SourceStamp> measuredFrom;
    RenderState render_done = RenderState::ToDo;
    // The output folder (pathKey) render_done and the delivery fields speak
    // of, and its block in that folder's report: a pass into another folder
    // delivers it again, one into the same folder names it as it was.
    QString renderFolder;
    QString renderBlock;
    std::optional<OutputClash> clash; // set before a render pass; "Done" without output then
    DeliveryOutcome delivery = DeliveryOutcome::None;
    QString deliveryReason; // why it was not delivered, for Refused, Failed and Stopped
    QStringList delivered; // the files of its delivery (Delivered) or the ones kept (Skipped)
    // The source's own measurement, kept apart from I, which a render pass may
    // set to the target; nullopt when the entry was never measured (stems too).
    std::optional<BextLoudness> sourceLoudness;
    std::vector<LoudnessStamp> loudnessStamps; // the last render: one per WAV output
    // The last delivery's loudness as computed (the source's moved by the
    // gain) and, when the pass verified it, as measured before its files took
    // their names; nullopt otherwise.
    std::optional<BextLoudness> computedLoudness;
    std::optional<BextLoudness> deliveredLoudness;
    std::optional<PeakLimiting> limiting; // the last delivery went through the limiter
    // With true-peak limiting asked for, for an entry held back by its peak alone.
    std::optional<LimitingForecast> limitingForecast;
    std::optional<double> deliveredGain; // dB the last delivery applied
    // Momentary and short-term loudness over time from the last analysis, for the
    // plot; shared, so copying a record stays cheap. Never written to settings.
    std::shared_ptr<const LoudnessSeries> series;
    // The last delivery's own, when the pass measured it.
    std::shared_ptr<const LoudnessSeries> deliveredSeries;

    // Dialogue. A stem whose name holds a dialogue marker is measured too, for
    // its own momentary loudness only (it keeps its master's verdict).
    bool dialogueStem = false;
    bool dialogueMeasured = false;
    std::shared_ptr<const LoudnessSeries> dialogueSeries;
    // A master's loudness over the blocks its dialogue stem speaks in; nullopt
    // without a measured dialogue stem (dialogueFrom empty: none is grouped under it).
    QString dialogueFrom; // the stem's name
    std::optional<double> dialogueLoudness;
    std::optional<double> dialogueShare; // 0..1 of the master's blocks
    std::optional<double> dialogueStemLoudness; // the stem's own integrated loudness
    std::optional<double> dialogueDifference; // programme - the stem's own, LU
    std::vector<std::pair<double, double>> dialogueMoments; // seconds, where the dialogue counted

    bool isWav() const { return ext.contains(QLatin1String("wav")); }
    int memberCount() const { return static_cast<int>(children.size()); }
    // Group name when there is one, else the base name.
    QString displayName() const { return groupname.value_or(basename); }
    // What a report calls the job: a multi-mono set by its folder and set
    // name (.../Mix), any other file by its path.
    QString jobPath() const;
    // Text form from (fps, basename, tc), as grouping compares lists with it.
    QString textForm() const;
};

// Splits a path into the identity fields (folder, fn, basename, ext, groupname, map).
void fillIdentity(ClipInfo& clip, const QString& fullpath);
