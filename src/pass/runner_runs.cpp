// The runs of a pass: starting ffmpeg for an entry, its output and end, and
// the runs started ahead of the walk when several may run at once.
#include "measure/workingrate.h"
#include "pass/passwalk.h"
#include "pass/runner.h"

Runner::Run* Runner::launch(ClipInfo& clip, FfCommand cmd, bool current)
{
    auto run = std::make_unique<Run>();
    run->clip = &clip;
    run->cmd = std::move(cmd);
    run->reader = LogReader(m_settings->skipstart.value_or(0.0));
    if (m_job == PassJob::Render)
        m_steps->renderStarting(clip, run->cmd);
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

Launcher* Runner::newProcess()
{
    Launcher* process = m_launch();
    process->setParent(this);
    connect(process, &Launcher::readyRead, this, [this, process] {
        if (Run* r = runFor(process))
            onOutput(*r);
        else
            process->readAll(); // a run already taken up: nobody listens
    });
    connect(process, &Launcher::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (Run* r = runFor(process))
            onEnded(*r, code, status);
    });
    connect(process, &Launcher::failedToStart, this, [this, process](const QString& reason) {
        if (Run* r = runFor(process)) {
            r->startFailure = reason;
            onEnded(*r, -1, QProcess::CrashExit);
        }
    });
    return process;
}

bool Runner::startCheck(Run& run, int exitCode, QProcess::ExitStatus status)
{
    if (m_job != PassJob::Render || run.checking || run.startFailure || m_stopping
        || !(m_settings->verifydeliveries || run.cmd.limited) || exitCode != 0
        || status != QProcess::NormalExit || run.cmd.checkArgs.isEmpty())
        return false;
    run.checking = true;
    run.renderExitCode = exitCode;
    run.renderStatus = status;
    run.reader = LogReader(m_settings->skipstart.value_or(0.0));
    release(run);
    run.process = newProcess();
    if (&run == m_current.get())
        m_host.info(QStringLiteral("Measuring the delivery of ") + run.clip->displayName() + runningSuffix());
    // In the same slot: a delivery and its measurement count as one job.
    run.process->start(m_settings->ffmpeg, run.cmd.checkArgs);
    return true;
}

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

void Runner::onOutput(Run& run)
{
    const QByteArray chunk = run.process->readAll();
    const bool current = &run == m_current.get();
    if (m_job == PassJob::Analyze || run.checking) {
        const auto scanAt = run.reader.feed(chunk);
        if (scanAt && current && !run.checking) {
            if (const auto text = scanningText(*scanAt, workingRate(*run.clip, m_settings->colorsystem)))
                m_host.info(*text + runningSuffix());
        }
        return;
    }
    if (current) {
        if (const auto progress = renderProgress(QString::fromUtf8(chunk)))
            m_host.info(*progress + runningSuffix());
    }
}

void Runner::onEnded(Run& run, int exitCode, QProcess::ExitStatus status)
{
    if (run.ended)
        return;
    if (!run.startFailure) {
        // Whatever arrived with the end still belongs to this run.
        if (const QByteArray rest = run.process->readAll();
            !rest.isEmpty() && (m_job == PassJob::Analyze || run.checking))
            run.reader.feed(rest);
    }
    if (startCheck(run, exitCode, status) || startRerender(run, exitCode, status))
        return;
    run.ended = true;
    run.exitCode = exitCode;
    run.status = status;
    pump();
}

void Runner::fillAhead()
{
    if (m_jobs <= 1 || m_stopping || m_state == PassState::Idle || !m_current || m_current->startFailure)
        return;
    int live = 0;
    for (const auto& run : m_ahead)
        live += run->ended ? 0 : 1;
    const int free = m_jobs - 1 - live;
    // Finished runs wait for their turn; keep that bounded.
    if (free <= 0 || m_ahead.size() >= size_t(2 * m_jobs))
        return;

    // The walk is played forward on a copy, each entry taken as done, so the
    // runs start with exactly the commands the real walk will build. It looks
    // as far ahead as finished runs may wait, and of the entries it meets the
    // costliest start first: a long run started last would end the pass alone.
    const bool analysis = m_job == PassJob::Analyze;
    std::vector<std::pair<ClipInfo*, FfCommand>> candidates;
    std::vector<double> costs;
    {
        JobList sim = cloneJobList(m_todolist);
        auto markDone = [analysis](ClipInfo& clip) {
            if (analysis) {
                clip.analyze_done = true;
                clip.dialogueMeasured = true;
            } else
                clip.render_done = RenderState::Done;
        };
        const int current = indexOf(m_todolist, m_current->clip);
        if (current < 0)
            return;
        markDone(*sim[size_t(current)]);
        const size_t reach = size_t(2 * m_jobs) - m_ahead.size();
        for (size_t seen = 0, guard = 0; seen < reach && guard < sim.size(); ++guard) {
            const WalkResult walk = walkJobs(sim, m_job);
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
            // Left for its turn: it is skipped without ffmpeg then.
            if (!analysis && keepsExisting(cmd, *m_settings))
                continue;
            costs.push_back(runCost(*real));
            candidates.emplace_back(real, std::move(cmd));
        }
    }
    // The copy is freed before any process starts: where starting forks,
    // every page written afterwards faults once, and freeing touches many.
    for (const size_t pick : costliestFirst(costs, size_t(free))) {
        auto& [real, cmd] = candidates[pick];
        launch(*real, std::move(cmd), false);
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

std::unique_ptr<Runner::Run> Runner::takeAhead(const ClipInfo* clip)
{
    const auto found
        = std::find_if(m_ahead.begin(), m_ahead.end(), [clip](const auto& run) { return run->clip == clip; });
    if (found == m_ahead.end())
        return nullptr;
    std::unique_ptr<Run> run = std::move(*found);
    m_ahead.erase(found);
    return run;
}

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

bool Runner::allEnded() const
{
    if (m_current && !m_current->ended)
        return false;
    return std::all_of(m_ahead.begin(), m_ahead.end(), [](const auto& run) { return run->ended; });
}

void Runner::release(Run& run)
{
    run.process->disconnect(this);
    run.process->deleteLater();
}
