#pragma once

#include "joblist/joblist.h"
#include "media/clipinfo.h"
#include "pass/passsettings.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

enum class PassJob { Analyze, Render };

// "analyze" or "render", as the commands and the log reader call them.
QString jobText(PassJob job);
// The window's names of a pass: "render" is a delivery, anything else an analysis.
PassJob passJobOf(const QString& job);

// What one step's walk over the job list found.
struct WalkResult {
    int selected = -1; // the entry to run next (curclip), -1: the pass is over
    std::vector<std::pair<const ClipInfo*, QString>>
        reportBlocks; // render: the blocks of entries not delivered
    bool redraw = false; // the job table needs a refresh
};

// Members of multi-mono groups after their first file: the first entry
// measures and delivers the whole set, so they never run on their own.
std::unordered_set<const ClipInfo*> groupMembers(const JobList& todolist);

// One step's walk: marks hidden entries analysed, then visits the entries from
// the first, applying the first rule that matches (source errors; a render's
// refusal of what its code or its clash forbids; exceptions; stems copying
// their master; done entries), and stops at the first entry that still needs
// work. Changes the entries as the rules say. The entries' mappings are the
// pass's (PassSettings), so the walk loads none.
// With `only`, an analysis selects just those entries (measured again).
WalkResult walkJobs(
    JobList& todolist, PassJob job, const std::unordered_set<const ClipInfo*>* only = nullptr);

// The files an entry's measurement reads, as they are now: every member of a set.
std::vector<SourceStamp> sourceStamps(const ClipInfo& entry);

// The entry was measured and a file it was measured from is another now
// (replaced, rewritten, gone).
bool sourceChanged(const ClipInfo& entry);

// What settles the verdict of an entry held back by its corrected true peak alone.
struct LimitingRule {
    bool limit = false; // true-peak limiting asked for
    PresetLimits limits;
    LimitingBudget budget;
    QString colorsystem; // the places' timecodes are counted at the working rate
};
LimitingRule limitingRule(const PassSettings& settings);
// The same from the settings as they stand (the window, between passes).
LimitingRule limitingRule(const Prefs& prefs);

// Entries held back by their corrected true peak alone read PeakLimited when
// true-peak limiting is asked for and the limiter may deliver them (the
// forecast of what it would take is kept with them), LimitingRefused when it
// would take more than it may, else PeakTrouble; stems stay PeakTrouble.
void settlePeakLimiting(ClipInfo& clip, const LimitingRule& rule);
void settlePeakLimiting(JobList& todolist, const LimitingRule& rule);

// What an entry's ffmpeg run costs, in channel-seconds decoded: for choosing
// which runs to start ahead. 0 when the length is unknown.
double runCost(const ClipInfo& entry);

// The indexes of the `count` largest costs, largest first; ties in list order.
std::vector<size_t> costliestFirst(const std::vector<double>& costs, size_t count);

// A run shared by short files holds at most this many, and this many seconds of audio.
inline constexpr size_t kBatchFiles = 32;
inline constexpr double kBatchSeconds = 300;

// Which of the entries about to start share an ffmpeg run. `seconds`: each one's
// length in walk order, negative for one that keeps a run of its own; `running`:
// the seconds of short files being measured now. Short files fill runs of an equal
// share per job of all short audio in sight, so every job has work until the end
// (and at most kBatchFiles, kBatchSeconds); runs in the order of their first entry.
std::vector<std::vector<size_t>> batchRuns(const std::vector<double>& seconds, double running, int jobs);

// True when an entry shown in the job table still waits for its render.
bool anyShownToDo(const JobList& todolist);

// True when no entry has a measured I yet.
bool noneMeasured(const JobList& todolist);
