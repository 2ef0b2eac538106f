#include "pass/runner.h"

#include "joblist/dialoguestems.h"
#include "joblist/jobtable.h"
#include "measure/outputclash.h"
#include "measure/workingrate.h"
#include "pass/runnermanifest.h"
#include "pass/testmode.h"
#include "settings/prefs.h"

#include <QDir>
#include <QTimer>

namespace {

// A stopped ffmpeg that does not react to "q" is killed after this long.
constexpr int kStopGraceMs = 5000;

} // namespace

Runner::Runner(JobList& todolist, Prefs& prefs, PassHost& host, LauncherFactory launch, QObject* parent)
    : QObject(parent)
    , m_todolist(todolist)
    , m_prefs(prefs)
    , m_host(host)
    , m_launch(launch ? std::move(launch) : LauncherFactory(&defaultLauncher))
{
}

Runner::~Runner()
{
    if (m_manifest) {
        m_manifest->cancel = true;
        m_manifest->thread->wait();
    }
    // No handler may run into a half-destroyed runner, and a render cut short
    // by closing must not leave a file that looks delivered. The host may be
    // going too: nothing is told.
    std::vector<std::unique_ptr<Run>> runs = std::move(m_ahead);
    if (m_current)
        runs.insert(runs.begin(), std::move(m_current));
    for (auto& run : runs) {
        run->process->disconnect(this);
        if (run->process->running()) {
            run->process->kill();
            run->process->waitForFinished(3000);
        }
        if (m_job == PassJob::Render)
            removeFiles(run->cmd.partials);
    }
}

bool Runner::processRunning() const
{
    if (m_current && !m_current->ended)
        return true;
    return std::any_of(m_ahead.begin(), m_ahead.end(), [](const auto& run) { return !run->ended; });
}

PassSnapshot Runner::snapshot() const
{
    PassSnapshot snap;
    snap.state = m_state;
    snap.job = m_job;
    snap.curclip = m_current ? m_current->clip : nullptr;
    snap.scanandDeliver = m_scanandDeliver;
    snap.forcestop = m_stopping;
    snap.jobtype = m_current ? m_current->cmd.jobtype : QString();
    snap.deliverreport = m_report.text();
    snap.running = runningNames();
    return snap;
}

// --- starting, ending and stopping a pass ---

void Runner::render_the_stuff(PassJob job)
{
    if (m_state != PassState::Idle) {
        if (m_stopping || m_manifest)
            return; // already on its way, or only its manifest is left to write
        stopFF();
        m_host.info(QStringLiteral("Job aborted!"));
        QTimer::singleShot(700, this, [this] { m_host.info(QStringLiteral("Job aborted!")); });
        return;
    }
    if (refuseStart(job)) {
        m_host.passFinished(PassEnd::Refused);
        return;
    }

    PassJob first = job;
    m_scanandDeliver = false;
    m_only.clear();
    m_remeasured.clear();
    bool unmeasured = false; // "No": delivered with a gain of 0 dB once a folder is picked
    if (job == PassJob::Render && noneMeasured(m_todolist)) {
        if (m_host.ask(QStringLiteral("Clips are not yet analyzed, Analyze first?\n(If no I'll continue "
                                      "without volume change.)"))) {
            m_scanandDeliver = true;
            first = PassJob::Analyze;
        } else {
            unmeasured = true;
        }
    }
    if (first == PassJob::Render || m_scanandDeliver) {
        const QString folder = m_host.pickOutputFolder(
            QStringLiteral("Select an Output folder."), m_prefs.text(QStringLiteral("lastloc")));
        if (folder.isEmpty()) {
            m_host.passFinished(PassEnd::Refused);
            return;
        }
        if (const auto refusal = outputFolderRefusal(m_todolist, folder)) {
            m_host.warn(*refusal);
            m_host.passFinished(PassEnd::Refused);
            return;
        }
        // A link in the folder must not make the report the end of a source.
        const QString reportPath = deliverReportPath(folder, m_report.fileName());
        if (const QString source = sourceIdentities(m_todolist).find(reportPath); !source.isEmpty()) {
            m_host.warn(QStringLiteral("The delivery report %1 would be written over the source file %2. "
                                       "Nothing was written; remove the link or pick another output folder.")
                            .arg(QDir::toNativeSeparators(reportPath), QDir::toNativeSeparators(source)));
            m_host.passFinished(PassEnd::Refused);
            return;
        }
        m_prefs.setText(QStringLiteral("lastloc"), folder);
        const Status started = m_report.start(folder);
        if (!started) {
            m_host.warn(started.error() + QStringLiteral("\nPick an output folder you can write to."));
            m_host.passFinished(PassEnd::Refused);
            return;
        }
        m_delivering = true;
    }
    // From here on the pass reads this view only: what the user changes
    // meanwhile is for the next pass.
    m_steps.reset();
    m_settings = freezePassSettings(m_prefs, m_todolist);
    m_settings->replaceable = m_replaceable;
    for (auto& [entry, mappings] : m_settings->mappings) {
        const auto whole = m_wholeRunMappings.find(entry);
        if (whole != m_wholeRunMappings.end())
            mappings = whole->second;
    }
    if (first == PassJob::Render || m_scanandDeliver) {
        m_report.setOrder(rowClips(displayList(m_todolist, m_settings->applytoother)), m_todolist);
        m_report.setTail(m_host.notTakenInText());
        m_report.setHead(reportHeadLines(
            m_settings->presetName, m_settings->limits, m_settings->templateName, m_settings->outformat));
    }
    m_steps = std::make_unique<EntrySteps>(m_host, *m_settings, m_report);
    if (unmeasured) {
        for (auto& clip : m_todolist) {
            clip->I = m_settings->limits.target;
            clip->FatalError = verdict::Conform;
            clip->measuredFrom.clear(); // delivered as it is now
        }
    }
    settlePeakLimiting(m_todolist, limitingRule(*m_settings));
    beginPass(first);
}

void Runner::setShardReport(
    const QString& fileName, std::unordered_map<const ClipInfo*, EntryMappings> wholeRun)
{
    m_report.setFileName(fileName);
    m_ownPartialsOnly = true;
    m_wholeRunMappings = std::move(wholeRun);
}

bool Runner::refuseStart(PassJob job)
{
    (void)job;
    if (m_todolist.empty()) {
        m_host.warn(QStringLiteral("No clips loaded!"));
        return true;
    }
    const QString colorsystem = m_prefs.text(QStringLiteral("colorsystem"));
    if (colorsystem == QLatin1String("0")) {
        for (const auto& clip : m_todolist) {
            if (workingRate(*clip, colorsystem) == QLatin1String("unknown")) {
                m_host.warn(QStringLiteral("Error, cannot continue!\n") + clip->displayName()
                    + QStringLiteral(" Has no FPS!\n"));
                return true;
            }
        }
    }
    return false;
}

void Runner::beginPass(PassJob job)
{
    ++m_passSerial;
    m_job = job;
    m_stopping = false;
    m_alone.clear();
    m_state = job == PassJob::Analyze ? PassState::Analysing : PassState::Rendering;
    // A delivery is checked against its own measurement, never its master's.
    if (job == PassJob::Analyze && m_settings->testmodus)
        measureDeliveriesOnTheirOwn(m_todolist);
    // Outputs that would be written twice are caught before anything is rendered.
    if (job == PassJob::Render) {
        takeOverRenderStates();
        if (measureChangedAgain())
            return;
        for (auto& clip : m_todolist) {
            if (clip->render_done == RenderState::ToDo) {
                clip->delivery = DeliveryOutcome::None;
                clip->deliveryReason.clear();
            }
        }
        markOutputClashes(m_todolist, *m_settings);
        m_toDeliver.clear();
        for (auto& clip : m_todolist) {
            if (clip->render_done == RenderState::ToDo)
                m_toDeliver.insert(clip.get());
        }
        // A pass that was cut short (a crash, a power cut) left its hidden files.
        QSet<QString> own;
        if (m_ownPartialsOnly) {
            const auto members = groupMembers(m_todolist);
            for (const auto& clip : m_todolist) {
                if (!members.count(clip.get())) {
                    for (const QString& partial : buildRender(*clip, *m_settings).partials)
                        own.insert(outputPathKey(partial));
                }
            }
        }
        const QStringList leftovers
            = removeLeftoverPartials(m_settings->outputFolder, m_ownPartialsOnly ? &own : nullptr);
        if (!leftovers.isEmpty()) {
            QStringList names;
            for (const QString& path : leftovers)
                names << QDir::toNativeSeparators(path);
            m_host.info(QStringLiteral("Removed what an interrupted delivery had left unfinished: ")
                + names.join(QStringLiteral(", ")));
        }
    }
    m_host.setButtons(m_state);
    pump();
}

void Runner::endOfWalk()
{
    if (m_job == PassJob::Analyze) {
        const quint64 pass = m_passSerial;
        m_steps->analysisPassEnded(m_todolist);
        if (pass != m_passSerial || m_stopping)
            return; // stopped while test mode told its outcome
        if (m_scanandDeliver) {
            m_scanandDeliver = false;
            m_only.clear();
            m_host.info(QStringLiteral("Analyzing done"));
            beginPass(PassJob::Render);
            return;
        }
        finish(PassEnd::Done, QStringLiteral("Analyzing done"));
        return;
    }
    finish(PassEnd::Done, QString());
}

void Runner::finish(PassEnd end, const QString& status)
{
    const QString told = m_delivering ? closeDelivery(end) : status;
    if (m_job == PassJob::Render && startManifest(end, told))
        return;
    endPass(end, told);
}

void Runner::endPass(PassEnd end, const QString& status)
{
    if (m_job == PassJob::Render && !m_report.writeProblem().isEmpty())
        m_host.warn(m_report.writeProblem()
            + QStringLiteral(
                "\nThe delivery report %1 could not be written whole: it keeps what it last held "
                "whole. Each job's outcome is as this run tells it.")
                  .arg(m_report.fileName()));
    ++m_passSerial;
    m_state = PassState::Idle;
    m_stopping = false;
    m_scanandDeliver = false;
    m_host.setButtons(PassState::Idle);
    if (!status.isEmpty())
        m_host.info(status);
    m_host.passFinished(end);
}

void Runner::stopFF()
{
    if (m_state == PassState::Idle || m_stopping)
        return;
    stopAll(PassEnd::Aborted);
}

void Runner::stopAll(PassEnd end)
{
    if (m_manifest)
        return; // reading the deliveries ends soon on its own
    m_stopping = true;
    m_stopEnd = end;
    m_scanandDeliver = false;
    m_state = PassState::Stopping;
    m_host.setButtons(m_state);
    std::unordered_set<const Launcher*> asked; // a batch's process is asked once
    auto stop = [&asked](Run& run) {
        if (!run.ended && run.process->running() && asked.insert(run.process).second)
            run.process->stop("q", kStopGraceMs);
    };
    if (m_current)
        stop(*m_current);
    for (auto& run : m_ahead)
        stop(*run);
    pump();
}

void Runner::stopNow()
{
    if (m_state == PassState::Idle)
        return;
    if (m_manifest) {
        // Quitting: what is digested goes into the manifest, the rest is told.
        m_manifest->cancel = true;
        writeManifest();
        return;
    }
    m_stopping = true;
    m_stopEnd = PassEnd::Aborted;
    m_scanandDeliver = false;
    std::vector<Run*> runs;
    if (m_current)
        runs.push_back(m_current.get());
    for (auto& run : m_ahead)
        runs.push_back(run.get());
    for (Run* run : runs) {
        if (run->ended)
            continue;
        run->process->disconnect(this);
        run->process->stop("q", kStopGraceMs);
        if (!run->process->waitForFinished(kStopGraceMs)) {
            run->process->kill();
            run->process->waitForFinished(kStopGraceMs);
        }
        run->ended = true;
    }
    // Done here, not in a turn: a box of the pass may be open below this call.
    if (m_current)
        stopped(*std::exchange(m_current, nullptr));
    for (auto& run : std::exchange(m_ahead, {}))
        stopped(*run);
    finish(PassEnd::Aborted, QStringLiteral("Job aborted!"));
}

void Runner::stopped(Run& run)
{
    // A check or a new render that could not start still has the files of
    // the render before it to remove.
    if (m_job == PassJob::Render && (!run.startFailure || run.checking || run.renders > 1))
        m_steps->renderStopped(*run.clip, run.cmd);
    release(run);
}

// --- the turns of a pass ---

void Runner::schedulePump()
{
    if (m_pumpQueued)
        return;
    m_pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpQueued = false;
            pump();
        },
        Qt::QueuedConnection);
}

void Runner::pump()
{
    if (m_manifest)
        return;
    if (m_pumping) {
        m_pumpAgain = true; // the turn under way goes on once this is done
        return;
    }
    m_pumping = true;
    m_tookUp = false;
    Turn turn = Turn::Busy;
    do {
        m_pumpAgain = false;
        turn = Turn::Busy;
        while (turn == Turn::Busy)
            turn = advance();
    } while (turn == Turn::Idle && m_pumpAgain);
    m_pumping = false;
    if (turn == Turn::Yield)
        schedulePump();
}

Runner::Turn Runner::advance()
{
    if (m_state == PassState::Idle)
        return Turn::Idle;
    if (m_stopping) {
        if (!allEnded())
            return Turn::Idle;
        // Every run has ended: what the stopped ones wrote goes, in list order.
        if (m_current)
            stopped(*std::exchange(m_current, nullptr));
        for (auto& run : std::exchange(m_ahead, {}))
            stopped(*run);
        finish(m_stopEnd, QString());
        return Turn::Idle;
    }
    if (m_current) {
        if (!m_current->ended) {
            fillAhead(); // a slot may have come free
            return Turn::Idle;
        }
        if (m_current->retryAlone) {
            // Its batch failed: it starts again on its own at this turn.
            release(*std::exchange(m_current, nullptr));
            return Turn::Busy;
        }
        // Results that are ready together are taken up one per turn of the
        // event loop, so the window paints between them.
        if (std::exchange(m_tookUp, true))
            return Turn::Yield;
        takeUp(std::exchange(m_current, nullptr));
        return Turn::Busy;
    }
    return step();
}

Runner::Turn Runner::step()
{
    const bool analysis = m_job == PassJob::Analyze;
    const WalkResult walk = walkJobs(m_todolist, m_job, m_only.empty() ? nullptr : &m_only);
    for (const auto& [entry, block] : walk.reportBlocks)
        m_report.add(*entry, block);
    if (walk.redraw)
        m_host.redraw();
    if (walk.selected < 0) {
        // Runs ahead are only ever for entries the walk still reaches.
        for (auto& run : std::exchange(m_ahead, {})) {
            run->process->disconnect(this);
            run->process->kill();
            stopped(*run);
        }
        endOfWalk();
        return Turn::Idle;
    }

    ClipInfo& clip = *m_todolist[size_t(walk.selected)];
    // Its gain and its report would be those of another file. (A run started
    // ahead is judged when it is taken up.)
    const bool ahead = std::any_of(
        m_ahead.begin(), m_ahead.end(), [&clip](const auto& run) { return run->clip == &clip; });
    if (!analysis && !ahead && sourceChanged(clip)) {
        if (std::exchange(m_tookUp, true))
            return Turn::Yield;
        m_steps->sourceChangedSinceMeasured(clip, nullptr);
        m_host.redraw();
        return Turn::Busy;
    }
    if (auto run = takeAhead(&clip)) {
        m_current = std::move(run);
        fillAhead();
        return Turn::Busy;
    }
    FfCommand cmd = analysis ? buildAnalysis(clip, *m_settings) : buildRender(clip, *m_settings);
    if (!analysis && keepsExisting(cmd, *m_settings)) {
        if (std::exchange(m_tookUp, true))
            return Turn::Yield;
        m_steps->renderSkipped(clip, cmd);
        m_host.redraw();
        return Turn::Busy;
    }
    launchCurrent(clip, std::move(cmd));
    fillAhead();
    return Turn::Busy;
}

void Runner::takeUp(std::unique_ptr<Run> run)
{
    ClipInfo& clip = *run->clip;
    const quint64 pass = m_passSerial;
    if (run->startFailure && !run->checking) {
        if (m_job == PassJob::Render)
            m_steps->renderNotStarted(clip, run->cmd, *run->startFailure);
        release(*run);
        m_host.warn(QStringLiteral("Cannot start ffmpeg at \"%1\": %2\nSet the path of ffmpeg and try again.")
                        .arg(m_settings->ffmpeg, *run->startFailure));
        if (pass == m_passSerial && !m_stopping)
            stopAll(PassEnd::Failed);
        return;
    }
    if (m_job == PassJob::Analyze) {
        const bool dialogueStem = clip.isStemMaster == Role::Stem;
        const bool measured = dialogueStem
            ? m_steps->dialogueStemEnded(clip, run->reader, run->exitCode, run->status)
            : m_steps->analysisEnded(clip, run->cmd, run->reader, run->exitCode, run->status,
                dialogueStemOf(m_todolist, indexOf(m_todolist, &clip)));
        if (measured) {
            clip.measuredFrom = run->stamps;
            settleDialogue(m_todolist, clip);
        }
        m_lastRows = run->reader.testlist();
        release(*run);
        if (pass != m_passSerial || m_stopping)
            return;
        if (!measured) {
            // What runs ahead is dropped, so --jobs never changes what a failed pass measured.
            stopAll(PassEnd::Failed);
            return;
        }
        m_host.info(QStringLiteral("Measured ") + clip.displayName() + runningSuffix());
        return;
    }
    DeliveryOutcome outcome;
    if (sourceChanged(clip) && !run->startFailure) {
        // It changed while it was rendered: the render read another file.
        m_steps->sourceChangedSinceMeasured(clip, &run->cmd);
        outcome = DeliveryOutcome::Refused;
    } else if (run->checking) {
        const DeliveryCheckRun check {
            &run->reader, run->exitCode, run->status, run->startFailure, run->renders};
        outcome = m_steps->renderEnded(clip, run->cmd, run->renderExitCode, run->renderStatus, &check);
    } else {
        outcome = m_steps->renderEnded(
            clip, run->cmd, run->exitCode, run->status, nullptr, ffmpegErrorLine(run->renderTail.bytes()));
    }
    release(*run);
    if (pass != m_passSerial || m_stopping)
        return;
    // As for a render: without ffmpeg every later delivery would fail the same way.
    if (run->checking && run->startFailure) {
        m_host.warn(QStringLiteral("Cannot start ffmpeg at \"%1\": %2\nSet the path of ffmpeg and try again.")
                        .arg(m_settings->ffmpeg, *run->startFailure));
        stopAll(PassEnd::Failed);
        return;
    }
    m_host.redraw();
    const QString said = outcome == DeliveryOutcome::Skipped ? QStringLiteral("Skipped ")
        : outcome == DeliveryOutcome::Failed || outcome == DeliveryOutcome::Refused
        ? QStringLiteral("Failed ")
        : QStringLiteral("Delivered ");
    m_host.info(said + clip.displayName() + runningSuffix());
}
