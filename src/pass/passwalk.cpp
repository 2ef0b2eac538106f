#include "pass/passwalk.h"

#include "outputs/deliverreport.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

QString jobText(PassJob job)
{
    return job == PassJob::Analyze ? QStringLiteral("analyze") : QStringLiteral("render");
}

PassJob passJobOf(const QString& job)
{
    return job == QLatin1String("render") ? PassJob::Render : PassJob::Analyze;
}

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

WalkResult walkJobs(JobList& todolist, PassJob job)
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
            const int m = clip.myStemMaster;
            if (m >= 0 && size_t(m) < todolist.size() && todolist[size_t(m)].get() != &clip) {
                const ClipInfo& master = *todolist[size_t(m)];
                // A limiter on each stem would not add up to the limited master.
                const int code
                    = master.FatalError == verdict::PeakLimited ? verdict::PeakTrouble : master.FatalError;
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
        if (analysis && clip.analyze_done)
            continue;
        if (clip.render_done != RenderState::ToDo)
            continue;
        const auto stem = analysis ? dialogueFirst.find(int(index)) : dialogueFirst.end();
        out.selected = int(stem != dialogueFirst.end() ? stem->second : index);
        break;
    }
    return out;
}

void settlePeakLimiting(JobList& todolist, bool limit)
{
    for (auto& clip : todolist) {
        // Stems follow their master's gain; a limiter on each would not add up to it.
        const bool limited = limit && clip->peakOnly && clip->isStemMaster != Role::Stem;
        if (clip->FatalError == verdict::PeakLimited && !limited)
            clip->FatalError = verdict::PeakTrouble;
        else if (clip->FatalError == verdict::PeakTrouble && limited)
            clip->FatalError = verdict::PeakLimited;
    }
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

double runCost(const ClipInfo& entry)
{
    const int members = std::max(1, entry.memberCount());
    return entry.dur.value_or(0.0) * std::max(1, entry.numchan) * members;
}

std::vector<size_t> costliestFirst(const std::vector<double>& costs, size_t count)
{
    std::vector<size_t> order(costs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
    order.resize(std::min(count, order.size()));
    return order;
}
