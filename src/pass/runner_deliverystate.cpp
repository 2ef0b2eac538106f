// What a delivery takes over from the one before it and leaves for the next:
// the render state of each job, which belongs to one output folder, jobs whose
// sources changed since they were measured, and the jobs a pass never reached.
#include "joblist/jobtable.h"
#include "pass/runner.h"
#include "util/fileidentity.h"

// A finished state counts only for the folder it was reached in. closeDelivery stores renderFolder
// through pathKey, so the comparison here needs the same key and not the plain setting.
void Runner::takeOverRenderStates()
{
    const QString folder = pathKey(m_settings->outputFolder);
    for (auto& clip : m_todolist) {
        if (clip->render_done == RenderState::ToDo || clip->renderFolder == folder)
            continue;
        // Everything the other folder's delivery left goes with the state, or the job would be due
        // again while still carrying old figures and an old report block.
        clip->render_done = RenderState::ToDo;
        clip->delivery = DeliveryOutcome::None;
        clip->deliveryReason.clear();
        clip->delivered.clear();
        clip->renderBlock.clear();
        clip->loudnessStamps.clear();
        clip->computedLoudness.reset();
        clip->deliveredLoudness.reset();
        clip->deliveredSeries.reset();
        clip->deliveredGain.reset();
        clip->limiting.reset();
    }
    // Jobs that stay finished put their kept block into this pass's report. Entries that
    // groupMembers returns are left out, as are jobs without a block.
    const auto members = groupMembers(m_todolist);
    for (const auto& clip : m_todolist) {
        if (clip->render_done != RenderState::ToDo && !members.count(clip.get())
            && !clip->renderBlock.isEmpty())
            m_report.add(*clip, clip->renderBlock);
    }
}

// True means an analysis pass over just the changed jobs has begun. m_remeasured lets a job
// through once, so a source that keeps changing cannot hold the delivery in a loop.
bool Runner::measureChangedAgain()
{
    std::unordered_set<const ClipInfo*> changed;
    QStringList names;
    for (auto& clip : m_todolist) {
        // A refused job too: the new file may be what was to be delivered.
        if (clip->render_done != RenderState::ToDo || m_remeasured.count(clip.get()) || !sourceChanged(*clip))
            continue;
        changed.insert(clip.get());
        names << clip->displayName();
        clip->analyze_done = false;
        clip->FatalError = verdict::NotMeasured;
        clip->I.reset();
    }
    if (changed.empty())
        return false;
    // Must come before the move below, which takes the contents of `changed`.
    m_remeasured.insert(changed.begin(), changed.end());
    m_only = std::move(changed);
    m_scanandDeliver = true;
    m_host.info(QStringLiteral("Measuring again what changed since it was measured: ")
        + names.join(QStringLiteral(", ")));
    m_host.redraw();
    beginPass(PassJob::Analyze);
    return true;
}

QString Runner::closeDelivery(PassEnd end)
{
    m_delivering = false;
    const QString reason = end == PassEnd::Aborted
        ? QStringLiteral("The delivery was stopped before it reached this job")
        : QStringLiteral("The delivery ended before it reached this job");
    const std::vector<ClipInfo*> rows = rowClips(displayList(m_todolist, m_settings->applytoother));
    int notDelivered = 0;
    for (ClipInfo* row : rows) {
        // A job with an outcome of its own keeps it; only untouched rows get the general reason.
        if (row->render_done == RenderState::ToDo && row->delivery == DeliveryOutcome::None)
            m_steps->notReached(*row, reason);
        // Skipped counts as settled: of five rows with three delivered, one skipped and one never
        // reached, the status says 1 not delivered.
        if (row->delivery != DeliveryOutcome::Delivered && row->delivery != DeliveryOutcome::Skipped)
            ++notDelivered;
    }
    // What the next pass into this folder finds.
    const QString folder = pathKey(m_settings->outputFolder);
    std::unordered_map<const ClipInfo*, QString> blocks;
    for (const auto& [entry, block] : m_report.blocks())
        blocks[entry] = block;
    for (auto& clip : m_todolist) {
        if (clip->render_done == RenderState::ToDo)
            continue;
        clip->renderFolder = folder;
        const auto found = blocks.find(clip.get());
        clip->renderBlock = found != blocks.end() ? found->second : QString();
    }
    m_host.redraw();
    const QString report = m_report.fileName();
    // Tested first, since the check for anything but Done below would also match an abort.
    if (end == PassEnd::Aborted)
        return QStringLiteral("Job aborted! %1 not delivered: see %2").arg(notDelivered).arg(report);
    if (end != PassEnd::Done)
        return QStringLiteral("Stopped: %1 not delivered: see %2").arg(notDelivered).arg(report);
    if (notDelivered == 0)
        return QStringLiteral("All done");
    return QStringLiteral("Done, but %1 not delivered: see %2").arg(notDelivered).arg(report);
}
