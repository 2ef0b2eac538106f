// The runs of a pass: starting ffmpeg for an entry, its output and end, and
// the runs started ahead of the walk when several may run at once.
#include "measure/workingrate.h"
#include "pass/passwalk.h"
#include "pass/runner.h"

// The run is stored in m_current or m_ahead before its process starts, because the process's slots
// look it up there through runFor; a failure reported from inside start() would otherwise find no
// run and be lost. `started` stays valid since only the owning pointer moves.
Runner::Run* Runner::launch(ClipInfo& clip, FfCommand cmd, bool current)
{
    auto run = std::make_unique<Run>();
    run->clip = &clip;
    run->cmd = std::move(cmd);
    run->reader = LogReader(m_settings->skipstart.value_or(0.0));
    if (m_job == PassJob::Render)
        m_steps->renderStarting(clip, run->cmd);
    else
        run->stamps = sourceStamps(clip);
    run->process = newProcess();
    Run* started = run.get();
    if (current)
        m_current = std::move(run);
    else
        m_ahead.push_back(std::move(run));
    // Last: a program that cannot be found is reported from inside start().
    started->process->start(m_settings->ffmpeg, started->cmd.args);
    return started;
}

// The slots hold the process and look up the run each time. A run changes its process for a check
// or another render, and an old process then no longer matches any run.
Launcher* Runner::newProcess()
{
    Launcher* process = m_launch();
    process->setParent(this);
    connect(process, &Launcher::readyRead, this, [this, process] {
        if (Run* r = runFor(process))
            onOutput(*r, process->readAll());
        else
            process->readAll(); // a run already taken up: nobody listens
    });
    connect(process, &Launcher::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (Run* r = runFor(process))
            onEnded(*r, code, status);
    });
    connect(process, &Launcher::failedToStart, this, [this, process](const QString& reason) {
        if (Run* r = runFor(process)) {
            // Set before onEnded, which reads it to skip the remaining output and to rule out a
            // check or another render.
            r->startFailure = reason;
            onEnded(*r, -1, QProcess::CrashExit);
        }
    });
    return process;
}

// After a good render, measures the delivered files with a second ffmpeg under the same Run. True
// means the run goes on and must not be marked as ended. A limited render is checked even when
// verifydeliveries is off, because startRerender needs the measured figures.
bool Runner::startCheck(Run& run, int exitCode, QProcess::ExitStatus status)
{
    if (m_job != PassJob::Render || run.checking || run.startFailure || m_stopping
        || !(m_settings->verifydeliveries || run.cmd.limited) || exitCode != 0
        || status != QProcess::NormalExit || run.cmd.checkArgs.isEmpty())
        return false;
    run.checking = true;
    // Kept separately, as onEnded will put the check's own result into exitCode and status.
    run.renderExitCode = exitCode;
    run.renderStatus = status;
    run.reader = LogReader(m_settings->skipstart.value_or(0.0));
    // The old process must be let go before the pointer is overwritten. We may be inside its
    // finished signal, which is why release deletes it later and not at once.
    release(run);
    run.process = newProcess();
    if (&run == m_current.get())
        m_host.info(QStringLiteral("Measuring the delivery of ") + run.clip->displayName() + runningSuffix());
    // In the same slot: a delivery and its measurement count as one job.
    run.process->start(m_settings->ffmpeg, run.cmd.checkArgs);
    return true;
}

// The step after startCheck: when the check of a limited render ends well, gainAddedForLoudness
// either gives a gain to render with or nothing, which accepts the result. Each further render is
// checked again, and kLimitedRenders bounds the rounds.
bool Runner::startRerender(Run& run, int exitCode, QProcess::ExitStatus status)
{
    if (m_job != PassJob::Render || !run.checking || run.startFailure || m_stopping || !run.cmd.limited
        || exitCode != 0 || status != QProcess::NormalExit || run.renders >= kLimitedRenders)
        return false;
    const auto added = m_steps->gainAddedForLoudness(*run.clip, run.cmd, run.reader, run.tries);
    if (!added)
        return false;
    // The same files, written over under their hidden names.
    run.cmd = buildRender(*run.clip, *m_settings, *added);
    // Sends output to renderTail again and lets startCheck accept the run once more when this
    // render ends.
    run.checking = false;
    ++run.renders;
    run.reader = LogReader(m_settings->skipstart.value_or(0.0));
    release(run);
    run.process = newProcess();
    if (&run == m_current.get())
        m_host.info(QStringLiteral("Rendering ") + run.clip->displayName()
            + QStringLiteral(" again for the loudness its limiter took") + runningSuffix());
    run.process->start(m_settings->ffmpeg, run.cmd.args);
    return true;
}

// Measuring output, from an analysis or a check, goes to the LogReader, and render output to
// renderTail. Runs started ahead are fed the same way but show no progress; the status line
// belongs to the current run.
void Runner::onOutput(Run& run, const QByteArray& chunk)
{
    const bool current = &run == m_current.get();
    if (m_job == PassJob::Analyze || run.checking) {
        const auto scanAt = run.reader.feed(chunk);
        if (scanAt && current && !run.checking) {
            if (const auto text = scanningText(*scanAt, workingRate(*run.clip, m_settings->colorsystem)))
                m_host.info(*text + runningSuffix());
        }
        return;
    }
    run.renderTail.feed(chunk);
    if (current) {
        if (const auto progress = renderProgress(QString::fromUtf8(chunk)))
            m_host.info(*progress + runningSuffix());
    }
}

// Marks a run as finished and lets pump() go on, unless a check or another render follows. An end
// reported twice counts once.
void Runner::onEnded(Run& run, int exitCode, QProcess::ExitStatus status)
{
    if (run.ended)
        return;
    if (!run.startFailure) {
        // Whatever arrived with the end still belongs to this run.
        if (const QByteArray rest = run.process->readAll(); !rest.isEmpty()) {
            if (m_job == PassJob::Analyze || run.checking)
                run.reader.feed(rest);
            else
                run.renderTail.feed(rest);
        }
    }
    // The two exclude each other through `checking`: the first wants a render that ended, the
    // second a check. While either goes on, `ended` stays false and the run keeps its slot.
    if (startCheck(run, exitCode, status) || startRerender(run, exitCode, status))
        return;
    run.ended = true;
    run.exitCode = exitCode;
    run.status = status;
    pump();
}

// Starts further runs while the current one works. With m_jobs at 4 and one live process ahead, 4
// - 1 - 1 leaves 2 free; with 1 process waiting in all, room is 8 - 1 = 7.
void Runner::fillAhead()
{
    if (m_stopping || m_state == PassState::Idle || !m_current || m_current->startFailure)
        return;
    // Done even for a single job. Once out of m_ahead, these entries can be found by upcoming()
    // again, and m_alone then keeps them out of a batch.
    dropRetries();
    if (m_jobs <= 1)
        return;
    const int free = m_jobs - 1 - int(aheadProcesses(true));
    // Finished runs wait for their turn; keep that bounded.
    const size_t waiting = aheadProcesses(false);
    if (free <= 0 || waiting >= size_t(2 * m_jobs))
        return;
    const size_t room = size_t(2 * m_jobs) - waiting;

    // It looks as far ahead as finished runs may wait, and of the runs it
    // meets the costliest start first: a long run started last would end the
    // pass alone. Short files being measured count toward each job's share.
    std::vector<Upcoming> next = upcoming(m_current->clip, m_batching ? room * kBatchFiles : room);
    std::vector<double> seconds;
    for (const Upcoming& entry : next)
        seconds.push_back(batchSeconds(*entry.clip, entry.cmd));
    // Seconds of clip in batches still running, which batchRuns takes into account when it shares
    // out the rest. Runs of their own and ended ones do not count.
    double running = 0;
    auto count = [this, &running](const Run& run) {
        if (!run.ended && run.batch)
            running += run.clip->length;
    };
    count(*m_current);
    for (const auto& run : m_ahead)
        count(*run);
    keepRenderOrder(seconds);
    std::vector<std::vector<size_t>> runs = batchRuns(seconds, running, m_jobs);
    if (runs.size() > room)
        runs.resize(room);
    // A batch costs the sum of its files, so it is weighed as a whole against single runs.
    std::vector<double> costs;
    for (const auto& run : runs) {
        double cost = 0;
        for (const size_t i : run)
            cost += runCost(*next[i].clip);
        costs.push_back(cost);
    }
    for (const size_t pick : costliestFirst(costs, size_t(free))) {
        std::vector<Upcoming> members;
        for (const size_t i : runs[pick])
            members.push_back(std::move(next[i]));
        if (members.size() == 1)
            launch(*members.front().clip, std::move(members.front().cmd), false);
        else
            launchBatch(std::move(members), false);
    }
}

// Finds the entries that come after `current`, with their commands, without touching the real
// list. The copy keeps the order, so an index from the walk leads to the real entry. Empty if
// `current` is not in the list.
std::vector<Runner::Upcoming> Runner::upcoming(const ClipInfo* current, size_t reach)
{
    // The walk is played forward on a copy, each entry taken as done, so the
    // runs start with exactly the commands the real walk will build.
    const bool analysis = m_job == PassJob::Analyze;
    std::vector<Upcoming> found;
    JobList sim = cloneJobList(m_todolist);
    auto markDone = [analysis](ClipInfo& clip) {
        if (analysis) {
            clip.analyze_done = true;
            clip.dialogueMeasured = true;
        } else
            clip.render_done = RenderState::Done;
    };
    const int at = indexOf(m_todolist, current);
    if (at < 0)
        return found;
    markDone(*sim[size_t(at)]);
    // The walk sees the copy's entries, whose addresses differ from those in m_only.
    std::unordered_set<const ClipInfo*> simOnly; // m_only, in the copy
    for (size_t i = 0; i < sim.size(); ++i) {
        if (m_only.count(m_todolist[i].get()))
            simOnly.insert(sim[i].get());
    }
    // Entries already in m_ahead use up reach too: with a reach of 7 and 3 of them met, at most 4
    // are returned. `guard` ends the loop after one round per list entry, even if the walk kept
    // choosing the same one.
    for (size_t seen = 0, guard = 0; seen < reach && guard < sim.size(); ++guard) {
        const WalkResult walk = walkJobs(sim, m_job, m_only.empty() ? nullptr : &simOnly);
        if (walk.selected < 0)
            break;
        markDone(*sim[size_t(walk.selected)]);
        ++seen;
        ClipInfo* real = m_todolist[size_t(walk.selected)].get();
        if (std::any_of(
                m_ahead.begin(), m_ahead.end(), [real](const auto& run) { return run->clip == real; }))
            continue;
        // Built from the real entry: the pass's mappings are found by it.
        FfCommand cmd = analysis ? buildAnalysis(*real, *m_settings) : buildRender(*real, *m_settings);
        // Left for its turn: it is skipped without ffmpeg then, or refused.
        if (!analysis && (keepsExisting(cmd, *m_settings) || sourceChanged(*real)))
            continue;
        found.push_back({real, std::move(cmd)});
    }
    // The copy is freed before any process starts: where starting forks,
    // every page written afterwards faults once, and freeing touches many.
    return found;
}

// The clip's length if it may share a process, or -1 if it must run alone. Callers test the sign,
// so a length of 0 still counts as fit for a batch.
double Runner::batchSeconds(const ClipInfo& clip, const FfCommand& cmd) const
{
    if (!m_batching || m_alone.count(&clip) || !batchable(clip)
        || (m_job == PassJob::Render && !batchableRender(clip, cmd)))
        return -1;
    return clip.length;
}

// From the first render that must run alone, all later ones are marked alone too: {30, 20, -1, 15}
// becomes {30, 20, -1, -1}. Otherwise the 15 could join the batch in front and be rendered before
// the entry it follows. Measurements may be regrouped freely.
void Runner::keepRenderOrder(std::vector<double>& seconds) const
{
    if (m_job != PassJob::Render)
        return;
    const auto alone = std::find_if(seconds.begin(), seconds.end(), [](double s) { return s < 0; });
    std::fill(alone, seconds.end(), -1.0);
}

// Starts the entry whose turn it is, together with following short ones where batchRuns groups
// them.
void Runner::launchCurrent(ClipInfo& clip, FfCommand cmd)
{
    if (batchSeconds(clip, cmd) >= 0) {
        std::vector<Upcoming> next = upcoming(&clip, kBatchFiles * size_t(m_jobs));
        // The current clip is index 0, so index i stands for next[i - 1]. A first run of {0, 1, 2}
        // holds the clip, next[0] and next[1].
        std::vector<double> seconds {clip.length};
        for (const Upcoming& entry : next)
            seconds.push_back(batchSeconds(*entry.clip, entry.cmd));
        keepRenderOrder(seconds);
        const std::vector<std::vector<size_t>> runs = batchRuns(seconds, 0, m_jobs);
        if (!runs.empty() && runs.front().size() > 1) {
            std::vector<Upcoming> members;
            for (const size_t i : runs.front())
                members.push_back(i == 0 ? Upcoming {&clip, std::move(cmd)} : std::move(next[i - 1]));
            launchBatch(std::move(members), true);
            return;
        }
    }
    // Reached also when the first run holds one entry. `cmd` is still whole then, as it is moved
    // only in the branch that returns.
    launch(clip, std::move(cmd), true);
}

// One ffmpeg process serves several entries, each with a Run of its own. Position k ties them
// together: it is the place in the command's clips, in batch->members and in the log's parts, and
// must be the same in all three.
void Runner::launchBatch(std::vector<Upcoming> entries, bool current)
{
    std::vector<const ClipInfo*> clips;
    for (const Upcoming& entry : entries)
        clips.push_back(entry.clip);
    const bool render = m_job == PassJob::Render;
    const BatchCommand command
        = render ? buildRenderBatch(clips, *m_settings) : buildAnalysisBatch(clips, *m_settings);
    // The runs share ownership, and the batch goes when the last of them lets go. This local hold
    // keeps it alive through start(), should that fail at once.
    auto batch = std::make_shared<Batch>();
    batch->render = render;
    batch->log = BatchLog(command.meters);
    Launcher* process = newBatchProcess(*batch);
    for (size_t k = 0; k < entries.size(); ++k) {
        auto run = std::make_unique<Run>();
        run->clip = entries[k].clip;
        run->cmd = std::move(entries[k].cmd); // what it runs alone, should the batch fail
        run->reader = LogReader(m_settings->skipstart.value_or(0.0));
        if (render)
            m_steps->renderStarting(*run->clip, run->cmd);
        else
            run->stamps = sourceStamps(*run->clip);
        run->process = process;
        run->batch = batch;
        run->meter = k;
        batch->members.push_back(run.get());
        // Only the first entry can be the current one; the others wait in m_ahead until the walk
        // reaches them.
        if (k == 0 && current)
            m_current = std::move(run);
        else
            m_ahead.push_back(std::move(run));
    }
    process->start(m_settings->ffmpeg, command.args);
}

// Unlike newProcess, the slots go to the batch, as one process stands for several runs. The reason
// for a failed start is not kept here: onBatchEnded has the members run again alone, and
// newProcess then records it.
Launcher* Runner::newBatchProcess(Batch& batch)
{
    Launcher* process = m_launch();
    process->setParent(this);
    batch.process = process;
    Batch* shared = &batch; // alive while a member is: the last one disconnects
    connect(process, &Launcher::readyRead, this,
        [this, shared, process] { onBatchOutput(*shared, process->readAll()); });
    connect(process, &Launcher::finished, this,
        [this, shared](int code, QProcess::ExitStatus status) { onBatchEnded(*shared, code, status); });
    connect(process, &Launcher::failedToStart, this,
        [this, shared](const QString&) { onBatchEnded(*shared, -1, QProcess::CrashExit); });
    return process;
}

// Measures all that a batch has rendered in one further process, and moves its runs to a new
// batch. False if no run is left to check, so the caller closes the batch itself.
bool Runner::startCheckBatch(Batch& batch)
{
    std::vector<Run*> members;
    std::vector<const ClipInfo*> clips;
    for (Run* run : batch.members) {
        // Released slots are null and drop out, so the rest are numbered anew: members 0 and 2
        // become meters 0 and 1 of the check.
        if (run && !run->ended) {
            members.push_back(run);
            clips.push_back(run->clip);
        }
    }
    if (members.empty())
        return false;
    const BatchCommand command = buildCheckBatch(clips, *m_settings);
    auto checks = std::make_shared<Batch>();
    checks->checks = true;
    checks->log = BatchLog(command.meters);
    Launcher* process = newBatchProcess(*checks);
    // Has to happen while `batch` still exists; the loop at the end may destroy it.
    batch.process->disconnect(this);
    batch.process->deleteLater();
    for (size_t k = 0; k < members.size(); ++k) {
        Run& run = *members[k];
        run.checking = true;
        // The caller comes here only after exit code 0 and a normal exit, so these are the
        // render's real results.
        run.renderExitCode = 0;
        run.renderStatus = QProcess::NormalExit;
        run.reader = LogReader(m_settings->skipstart.value_or(0.0));
        run.process = process;
        run.meter = k;
        checks->members.push_back(&run);
        if (&run == m_current.get())
            m_host.info(
                QStringLiteral("Measuring the delivery of ") + run.clip->displayName() + runningSuffix());
    }
    // Last: the render's batch goes with the runs' last hold on it.
    for (Run* run : members)
        run->batch = checks;
    process->start(m_settings->ffmpeg, command.args);
    return true;
}

// Part k belongs to member k. Text for a slot already released is dropped.
void Runner::handOut(Batch& batch, const std::vector<QByteArray>& parts)
{
    for (size_t k = 0; k < parts.size() && k < batch.members.size(); ++k) {
        if (!parts[k].isEmpty() && batch.members[k])
            onOutput(*batch.members[k], parts[k]);
    }
}

void Runner::onBatchOutput(Batch& batch, const QByteArray& chunk)
{
    if (batch.render) {
        // Progress and errors belong to the run as a whole.
        for (Run* run : batch.members) {
            if (run)
                onOutput(*run, chunk);
        }
        return;
    }
    handOut(batch, batch.log.feed(chunk));
}

// Takes the last output, then closes every member. If three files are measured, ffmpeg exits with
// 0 and only the second meter is incomplete, the first and third stand and the second runs again
// alone. With exit code 1 all three do.
void Runner::onBatchEnded(Batch& batch, int exitCode, QProcess::ExitStatus status)
{
    if (batch.render) {
        onBatchOutput(batch, batch.process->readAll());
    } else {
        handOut(batch, batch.log.feed(batch.process->readAll()));
        // Gives out what the log still held back, and must precede complete() below, which judges
        // each meter by all it has read.
        handOut(batch, batch.log.finish());
    }
    // A file's result stands only where the whole run went well and its meter
    // said all it had to; otherwise each file is measured again on its own, so
    // a bad file fails alone, as it would have in a run of its own.
    const bool whole = exitCode == 0 && status == QProcess::NormalExit;
    if (batch.render && whole && !m_stopping && m_settings->verifydeliveries && startCheckBatch(batch))
        return; // `batch` is gone
    for (size_t k = 0; k < batch.members.size(); ++k) {
        Run* run = batch.members[k];
        if (!run || run->ended)
            continue;
        run->ended = true;
        run->exitCode = exitCode;
        run->status = status;
        // While stopping nothing is marked for another try. A render has no meter to ask, so the
        // exit alone decides.
        if (!m_stopping && !(whole && (batch.render || batch.log.complete(k)))) {
            run->retryAlone = true;
            // Makes batchSeconds return -1 for this clip, so the retry cannot land in a batch
            // again.
            m_alone.insert(run->clip);
            if (batch.render || batch.checks)
                removeFiles(run->cmd.partials); // what it wrote is written again on its own
        }
    }
    // Called once, after all members are marked, so that pump() does not meet a batch that is only
    // half closed.
    pump();
}

// Counts processes, not entries: the runs of a batch all enter the set under the batch's address.
// Three runs of one batch and two single runs make 3. With liveOnly, ended runs are passed over.
size_t Runner::aheadProcesses(bool liveOnly) const
{
    std::unordered_set<const void*> seen;
    const Batch* currentBatch = m_current ? m_current->batch.get() : nullptr;
    for (const auto& run : m_ahead) {
        if (liveOnly && run->ended)
            continue;
        if (run->batch && run->batch.get() == currentBatch)
            continue; // the current entry's run, counted as its slot
        seen.insert(run->batch ? static_cast<const void*>(run->batch.get()) : run.get());
    }
    return seen.size();
}

void Runner::dropRetries()
{
    for (auto it = m_ahead.begin(); it != m_ahead.end();) {
        if ((*it)->retryAlone) {
            // Before the erase, as the batch holds a plain pointer to the run that release clears.
            release(**it);
            it = m_ahead.erase(it);
        } else {
            ++it;
        }
    }
}

Runner::Run* Runner::runFor(const Launcher* process)
{
    if (m_current && m_current->process == process)
        return m_current.get();
    for (auto& run : m_ahead) {
        if (run->process == process)
            return run.get();
    }
    return nullptr;
}

// Hands over the run started earlier for this clip, finished or not. Null means there is none to
// use and the clip has to be started anew, which includes a run marked for a retry.
std::unique_ptr<Runner::Run> Runner::takeAhead(const ClipInfo* clip)
{
    const auto found
        = std::find_if(m_ahead.begin(), m_ahead.end(), [clip](const auto& run) { return run->clip == clip; });
    if (found == m_ahead.end())
        return nullptr;
    std::unique_ptr<Run> run = std::move(*found);
    m_ahead.erase(found);
    if (run->retryAlone) {
        release(*run);
        return nullptr;
    }
    return run;
}

// The current run comes first if it is still going; runningSuffix relies on that when it removes
// the first name.
QStringList Runner::runningNames() const
{
    QStringList names;
    if (m_current && !m_current->ended)
        names << m_current->clip->displayName();
    for (const auto& run : m_ahead) {
        if (!run->ended)
            names << run->clip->displayName();
    }
    return names;
}

// With A current and B and C ahead, all running, this gives "(3 jobs running; also B, C)": two
// names remain after A is removed, plus one. Once A has ended it gives "; running: B, C". It is
// empty when A runs alone.
QString Runner::runningSuffix() const
{
    QStringList names = runningNames();
    if (names.isEmpty())
        return {};
    if (m_current && !m_current->ended) {
        if (names.size() == 1)
            return {};
        names.removeFirst();
        return QStringLiteral("  (%1 jobs running; also %2)")
            .arg(names.size() + 1)
            .arg(names.join(QStringLiteral(", ")));
    }
    return QStringLiteral("; running: ") + names.join(QStringLiteral(", "));
}

// Also true when there is no current run and nothing ahead.
bool Runner::allEnded() const
{
    if (m_current && !m_current->ended)
        return false;
    return std::all_of(m_ahead.begin(), m_ahead.end(), [](const auto& run) { return run->ended; });
}

// Gives up the run's hold on its process. In a batch it clears the run's slot, so no later output
// reaches it, and the process lives on while another slot is filled. Call it before a run is
// destroyed or given a new process.
void Runner::release(Run& run)
{
    // The local pointer keeps the batch alive to the end of this block, even if this run was its
    // last owner.
    if (std::shared_ptr<Batch> batch = std::exchange(run.batch, nullptr)) {
        if (run.meter < batch->members.size() && batch->members[run.meter] == &run)
            batch->members[run.meter] = nullptr;
        // The process goes with the last of its entries.
        if (std::any_of(batch->members.begin(), batch->members.end(), [](Run* r) { return r != nullptr; }))
            return;
    }
    run.process->disconnect(this);
    run.process->deleteLater();
}
