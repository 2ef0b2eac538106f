/*
 * Decides what a pass does next and which files share a run, but starts no process itself.
 * walkJobs goes down the list, settles the entries that need no run and stops at the first that
 * needs one; the caller has to mark that entry as done before walking again, or the same one is
 * selected. settlePeakLimiting sets the limiter verdicts that the walk reads when it refuses an
 * entry or passes a code on to stems. The source stamps tell whether files changed after their
 * measurement, and the functions at the end order and group runs from plain numbers.
 */
#include "pass/passwalk.h"

#include "measure/commandbuilder.h"
#include "measure/peaklimiting.h"
#include "measure/workingrate.h"
#include "outputs/deliverreport.h"
#include "util/numtext.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>

QString jobText(PassJob job)
{
    return job == PassJob::Analyze ? QStringLiteral("analyze") : QStringLiteral("render");
}

// Any text other than "render", an empty one included, means analysis.
PassJob passJobOf(const QString& job)
{
    return job == QLatin1String("render") ? PassJob::Render : PassJob::Analyze;
}

// Starts at the second child, since the first stands for the entry that delivers the group:
// children {A, B, C} of clip A give B and C. The clip itself is left out wherever it appears, or
// its own delivery would be skipped.
std::unordered_set<const ClipInfo*> groupMembers(const JobList& todolist)
{
    std::unordered_set<const ClipInfo*> members;
    for (const auto& clip : todolist) {
        for (size_t i = 1; i < clip->children.size(); ++i) {
            if (clip->children[i] && clip->children[i] != clip.get())
                members.insert(clip->children[i]);
        }
    }
    return members;
}

// Changes entries while it looks for the next run, so it is no mere query. `only` narrows the
// analysis of entries other than stems; a render ignores it.
WalkResult walkJobs(JobList& todolist, PassJob job, const std::unordered_set<const ClipInfo*>* only)
{
    const bool analysis = job == PassJob::Analyze;
    WalkResult out;

    for (auto& clip : todolist) {
        if (!clip->display)
            clip->analyze_done = true;
    }
    const auto members = analysis ? std::unordered_set<const ClipInfo*>() : groupMembers(todolist);
    // A master's dialogue stem is measured before it: a preset that targets
    // dialogue judges the master by both.
    std::unordered_map<int, size_t> dialogueFirst;
    // Maps a master's index to its waiting stem. emplace keeps the first stem found; a second one
    // gets its turn in a later walk, once the first is marked dialogueMeasured.
    if (analysis) {
        for (size_t index = 0; index < todolist.size(); ++index) {
            const ClipInfo& clip = *todolist[index];
            if (clip.isStemMaster == Role::Stem && clip.display && clip.dialogueStem
                && !clip.dialogueMeasured)
                dialogueFirst.emplace(clip.myStemMaster, index);
        }
    }

    for (size_t index = 0; index < todolist.size(); ++index) {
        ClipInfo& clip = *todolist[index];
        // Marked as analysed without a measurement; the render walk then refuses it and writes its
        // block.
        if (analysis && clip.SourceError != verdict::Conform) {
            clip.analyze_done = true;
            continue;
        }
        // Delivered with their group's first file; a block of their own would
        // only report a code they never had.
        if (!analysis && members.count(&clip))
            continue;
        // An entry that is not delivered gets its block now; one that is, once
        // its render has ended. A source that does not match its mapping would
        // render half silent, whatever its measurements say.
        if (!analysis && clip.render_done == RenderState::ToDo
            && (clip.SourceError != verdict::Conform || clip.clash
                || verdict::blocksDelivery(clip.FatalError))) {
            // The block is added while the entry is still to do; Done then keeps later walks from
            // reporting it twice.
            out.reportBlocks.emplace_back(&clip, reportBlock(clip));
            clip.render_done = RenderState::Done;
            clip.delivery = DeliveryOutcome::Refused;
            clip.deliveryReason = refusalReason(clip);
        }
        if (analysis && clip.isStemMaster == Role::Exception) {
            clip.analyze_done = true;
            out.redraw = true;
            continue;
        }
        if (analysis && clip.isStemMaster == Role::Stem) {
            clip.analyze_done = true;
            // The stem takes what its master holds at this moment, so values measured later reach
            // it in a following walk. That is why this runs even for stems already marked
            // analysed.
            const int m = clip.myStemMaster;
            if (m >= 0 && size_t(m) < todolist.size() && todolist[size_t(m)].get() != &clip) {
                const ClipInfo& master = *todolist[size_t(m)];
                // A limiter on each stem would not add up to the limited master.
                const int code
                    = verdict::isLimiterCode(master.FatalError) ? verdict::PeakTrouble : master.FatalError;
                // A regroup resets the stem's verdict but not its I: either differing copies.
                if (clip.I != master.I || clip.FatalError != code) {
                    clip.I = master.I;
                    clip.FatalError = code;
                    out.redraw = true;
                }
            }
            // A dialogue stem is measured for its own loudness over time.
            if (clip.dialogueStem && !clip.dialogueMeasured && clip.display) {
                out.selected = int(index);
                break;
            }
            continue;
        }
        if (analysis && (clip.analyze_done || (only && !only->count(&clip))))
            continue;
        // Applies to both jobs: an entry already rendered or refused is not measured again either.
        if (clip.render_done != RenderState::ToDo)
            continue;
        // With a master at 0 and its unmeasured dialogue stem at 3, this selects 3 first and 0 in
        // a later walk.
        const auto stem = analysis ? dialogueFirst.find(int(index)) : dialogueFirst.end();
        out.selected = int(stem != dialogueFirst.end() ? stem->second : index);
        break;
    }
    return out;
}

LimitingRule limitingRule(const PassSettings& settings)
{
    return {settings.limittruepeak, settings.limits, settings.budget, settings.colorsystem};
}

// Has to yield the same four values as the overload above, or a list would be judged differently
// inside and outside a pass.
LimitingRule limitingRule(const Prefs& prefs)
{
    return {prefs.flag(QStringLiteral("limittruepeak")),
        presetLimits(prefs.get(QStringLiteral("presetDict"))), limitingbudget::of(prefs),
        prefs.text(QStringLiteral("colorsystem"))};
}

// Can be repeated after a change of rule: it starts from the limiter codes as well as from
// PeakTrouble, so an entry can move between them in either direction. Other verdicts stay as they
// are and only lose their forecast.
void settlePeakLimiting(ClipInfo& clip, const LimitingRule& rule)
{
    const bool concerned = clip.FatalError == verdict::PeakTrouble || verdict::isLimiterCode(clip.FatalError);
    // Stems follow their master's gain; a limiter on each would not add up to it.
    const bool limited = rule.limit && clip.peakOnly && clip.isStemMaster != Role::Stem;
    clip.limitingForecast.reset();
    if (!concerned)
        return;
    if (!limited) {
        clip.FatalError = verdict::PeakTrouble;
        return;
    }
    if (clip.series && clip.I) {
        // The gain that brings the clip to its target: a target of -23 and a measured -25.5 give
        // 2.5.
        const double gain = numtext::roundTo(rule.limits.target - *clip.I, 2);
        const auto clock = PlaceClock::make(clip.tc, workingRate(clip, rule.colorsystem), clip.samrate);
        clip.limitingForecast = forecastLimiting(*clip.series, gain, rule.limits.tp - kLimiterMargin,
            mostGainAdded(rule.limits, gain), rule.budget, clock ? &*clock : nullptr);
    }
    // Without a series or a loudness there is no forecast, and the entry counts as PeakLimited,
    // not as refused.
    const bool refused = clip.limitingForecast && !clip.limitingForecast->refusal.isEmpty();
    clip.FatalError = refused ? verdict::LimitingRefused : verdict::PeakLimited;
}

void settlePeakLimiting(JobList& todolist, const LimitingRule& rule)
{
    for (auto& clip : todolist)
        settlePeakLimiting(*clip, rule);
}

// Stamps follow the order of the children, and sourceChanged compares them in that order, so
// regrouping the same files differently also reads as a change.
std::vector<SourceStamp> sourceStamps(const ClipInfo& entry)
{
    std::vector<SourceStamp> stamps;
    if (entry.children.empty())
        stamps.push_back(sourceStampOf(entry.fullpath));
    for (const ClipInfo* member : entry.children)
        stamps.push_back(sourceStampOf(member->fullpath));
    return stamps;
}

// With no stamps recorded the entry counts as unchanged, and the files are not looked at.
bool sourceChanged(const ClipInfo& entry)
{
    return !entry.measuredFrom.empty() && entry.measuredFrom != sourceStamps(entry);
}

bool anyShownToDo(const JobList& todolist)
{
    for (const auto& clip : todolist) {
        if (clip->display && clip->render_done == RenderState::ToDo)
            return true;
    }
    return false;
}

bool noneMeasured(const JobList& todolist)
{
    for (const auto& clip : todolist) {
        if (clip->I)
            return false;
    }
    return true;
}

// Channel-seconds over all members: 60 s with 6 channels costs 360, as does a set of 6 mono files
// of 60 s. An unknown duration costs 0 and so sorts last.
double runCost(const ClipInfo& entry)
{
    const int members = std::max(1, entry.memberCount());
    return entry.dur.value_or(0.0) * std::max(1, entry.numchan) * members;
}

// Returns indices, at most `count` of them. The stable sort keeps list order among equals: costs
// {10, 30, 30, 5} with a count of 2 give {1, 2}.
std::vector<size_t> costliestFirst(const std::vector<double>& costs, size_t count)
{
    std::vector<size_t> order(costs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
    order.resize(std::min(count, order.size()));
    return order;
}

// Groups short files so that the jobs get about equal work. Four files of 10 s for 2 jobs with
// nothing running make a share of 20 and the runs {0, 1} and {2, 3}, provided the batch limits
// allow that much.
std::vector<std::vector<size_t>> batchRuns(const std::vector<double>& seconds, double running, int jobs)
{
    double total = std::max(0.0, running);
    for (const double s : seconds)
        total += std::max(0.0, s);
    const double share = std::min(kBatchSeconds, total / std::max(1, jobs));
    std::vector<std::vector<size_t>> runs;
    // An index and not a reference, because adding a run can move the vector's elements.
    std::optional<size_t> open; // the run short files are being added to
    double filled = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        // A negative length asks for a run of its own and leaves the open run open: {5, -1, 5} for
        // one job can give {0, 2} and {1}.
        if (seconds[i] < 0) {
            runs.push_back({i});
            continue;
        }
        if (!open) {
            open = runs.size();
            runs.emplace_back();
            filled = 0;
        }
        runs[*open].push_back(i);
        filled += seconds[i];
        // Closes the run once its share is reached, or early when the next file would carry it
        // past kBatchSeconds. The look ahead covers one entry only, and a negative length counts
        // as 0 there.
        if (filled >= share || runs[*open].size() >= kBatchFiles
            || (i + 1 < seconds.size() && filled + std::max(0.0, seconds[i + 1]) > kBatchSeconds))
            open.reset();
    }
    return runs;
}
