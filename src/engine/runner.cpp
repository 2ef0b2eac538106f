/*
 * Drives a whole analysis or render pass over the job list, one current ffmpeg run at a time, with
 * further runs started ahead. render_the_stuff checks the request and calls fireFF, which picks
 * the next entry, starts or adopts its run and returns; the launcher's signals lead through
 * onFinished to analyzedone or renderdone, which call fireFF again until nothing is left.
 * m_process is the current run, m_ahead holds early ones, and any other child launcher is a
 * retired run whose outputs do not count. m_stamps records the outputs as they were before each
 * render.
 */
#include "engine/runner.h"

#include "engine/archive.h"
#include "engine/deliverreport.h"
#include "engine/deliveryloudness.h"
#include "engine/ebuparser.h"
#include "engine/outputclash.h"
#include "engine/workingrate.h"
#include "media/movchan.h"
#include "media/wavstamp.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "util/numtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

// A cancelled ffmpeg that does not react to "q" is killed after this long.
constexpr int kStopGraceMs = 5000;

QString rowsText(const std::vector<FrameRow>& rows)
{
    QString text = QStringLiteral("t\tM\tS\tFTPK per channel\n");
    for (const FrameRow& row : rows) {
        text += numtext::shortest(row.t) + QLatin1Char('\t') + numtext::shortest(row.M) + QLatin1Char('\t')
            + numtext::shortest(row.S);
        for (double peak : row.tpk)
            text += QLatin1Char('\t') + numtext::shortest(peak);
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Without a factory the default launcher is used; passing one lets a caller replace the real
// process.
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
    // No handler may run into a half-destroyed runner, and a render cut short
    // by closing must not leave a file that looks delivered.
    for (Launcher* process : findChildren<Launcher*>())
        process->disconnect(this);
    // Render runs alone have stamps, so these are the ones waited for: a file can be judged and
    // removed only after its writer has ended.
    for (const auto& [process, stamps] : m_stamps) {
        process->kill();
        process->waitForFinished(3000);
        removeTouchedOutputs(stamps);
    }
}

bool Runner::processRunning() const
{
    return m_process && m_process->running();
}

PassSnapshot Runner::snapshot() const
{
    PassSnapshot snap;
    snap.state = m_state;
    snap.job = m_job;
    snap.curclip = curclip;
    snap.scanandDeliver = m_scanandDeliver;
    snap.forcestop = m_forcestop;
    snap.jobtype = m_jobtype;
    snap.summary = m_summary;
    snap.deliverreport = m_deliverreport;
    snap.foldertozip = m_foldertozip;
    if (m_process && curclip)
        snap.running << curclip->displayName();
    // An early run that has ended but waits for its turn is not listed as running.
    for (const Ahead& ahead : m_ahead) {
        if (!ahead.ended)
            snap.running << ahead.clip->displayName();
    }
    return snap;
}

// Starts a pass, or, if one is under way, stops it and starts nothing. Each refusal still ends in
// passFinished, so the host hears back on every path that does not reach fireFF.
void Runner::render_the_stuff(PassJob job)
{
    if (m_todolist.empty()) {
        m_host.warn(QStringLiteral("No clips loaded!"));
        m_host.passFinished(PassEnd::Refused);
        return;
    }
    if (m_prefs.text(QStringLiteral("colorsystem")) == QLatin1String("0")) {
        for (const auto& clip : m_todolist) {
            // One entry without a known rate refuses the whole pass, before any entry has been
            // changed.
            if (workingRate(*clip, m_prefs) == QLatin1String("unknown")) {
                m_host.warn(QStringLiteral("Error, cannot continue!\n") + clip->displayName()
                    + QStringLiteral(" Has no FPS!\n"));
                m_host.passFinished(PassEnd::Refused);
                return;
            }
        }
    }
    if (m_state != PassState::Idle) {
        stopFF();
        m_host.info(QStringLiteral("Job aborted!"));
        QTimer::singleShot(700, this, [this] { m_host.info(QStringLiteral("Job aborted!")); });
        buttonsOn();
        m_host.passFinished(PassEnd::Aborted);
        return;
    }

    PassJob step = job;
    m_scanandDeliver = false;
    m_draining = false;
    bool unmeasured = false; // "No": delivered with a gain of 0 dB once a folder is picked
    if (job == PassJob::Render && noneMeasured(m_todolist)) {
        if (m_host.ask(QStringLiteral("Clips are not yet analyzed, Analyze first?\n(If no I'll continue "
                                      "without volume change.)"))) {
            // The pass begins as an analysis, and fireFF goes on to the render when no entry is
            // left to measure. The output folder is still asked for now, not after the long
            // measurement.
            m_scanandDeliver = true;
            step = PassJob::Analyze;
        } else {
            unmeasured = true;
        }
    }
    if (step == PassJob::Render || m_scanandDeliver) {
        const QString folder = m_host.pickOutputFolder(
            QStringLiteral("Select an Output folder."), m_prefs.text(QStringLiteral("lastloc")));
        if (folder.isEmpty()) {
            m_host.passFinished(PassEnd::Refused);
            return;
        }
        // addtoDeliverReport reads the folder back from this preference, so it must be set before
        // the first block is added.
        m_prefs.setText(QStringLiteral("lastloc"), folder);
        m_deliverreport = QStringLiteral("Joblist:\n");
        const Status started = startDeliverReport(folder, m_deliverreport);
        if (!started) {
            m_host.warn(started.error() + QStringLiteral("\nPick an output folder you can write to."));
            m_host.passFinished(PassEnd::Refused);
            return;
        }
    }
    // Done only after the folder is picked and the report started, so a refusal leaves the entries
    // untouched. With a target of -23 each entry gets I = -23, which leaves no difference to
    // correct.
    if (unmeasured) {
        const double db = target();
        for (auto& clip : m_todolist) {
            clip->I = db;
            clip->FatalError = verdict::Conform;
        }
    }
    fireFF(step);
}

// Advances the pass by one entry: settle old runs, walk the list, build the entry's command, then
// adopt its early run or start a new one. It is called again after each entry, also from within
// renderdone when an entry is skipped, so nothing may rely on the current entry after such a call.
void Runner::fireFF(PassJob job)
{
    m_job = job;
    const bool analysis = m_job == PassJob::Analyze;
    // A cancelled ffmpeg that is still finishing must not overlap the next one,
    // and its clean-up must not remove what the next one writes.
    if (m_process)
        retireProcess();
    settleRetired();

    // Outputs that would be written twice are caught before anything is rendered.
    if (!analysis && m_state != PassState::Rendering)
        markOutputClashes(m_todolist, m_prefs);
    // Changed after the clash check, which therefore runs once per render pass: later calls from
    // renderdone find the state already at Rendering.
    m_state = analysis ? PassState::Analysing : PassState::Rendering;
    m_host.setButtons(m_state);

    const WalkResult walk = walkJobs(m_todolist, m_job, target());
    loadWalkMappings(m_prefs, walk);
    for (const QString& block : walk.reportBlocks)
        addtoDeliverReport(block);
    if (walk.redraw)
        m_host.redraw();

    // No entry is left. buttonsOn sets the state to Idle before a chained render begins, so that
    // render gets its own clash check.
    if (walk.selected < 0) {
        dropAhead();
        curclip = nullptr;
        m_curIndex = -1;
        buttonsOn();
        if (analysis) {
            if (m_prefs.flag(QStringLiteral("testmodus")) && testModeCheck)
                testModeCheck();
            if (m_scanandDeliver)
                fireFF(PassJob::Render);
            else
                m_host.passFinished(PassEnd::Done);
        } else {
            m_host.info(QStringLiteral("All done"));
            m_host.passFinished(PassEnd::Done);
        }
        return;
    }

    m_curIndex = walk.selected;
    curclip = m_todolist[size_t(m_curIndex)].get();
    const FfCommand cmd = analysis ? buildAnalysis(*curclip, m_prefs) : buildRender(*curclip, m_prefs);
    m_jobtype = cmd.jobtype;
    Ahead* ahead = aheadFor(curclip);
    // A mismatch discards the whole list of early runs, not just this entry's. The pointer is
    // cleared because it pointed into that list, and the code below then treats the entry as not
    // started.
    if (ahead && (ahead->cmd.args != cmd.args || ahead->cmd.outputs != cmd.outputs)) {
        // Started for a command the entry no longer has: start it afresh.
        dropAhead();
        ahead = nullptr;
    }
    if (!analysis) {
        curclip->loudnessStamps.clear();
        // A run started ahead has made its outputs already; it was checked when it started.
        if (!ahead && m_prefs.flag(QStringLiteral("skipexisting")) && anyOutputExists(cmd)) {
            // Kept as it is: no ffmpeg, no gain, no archive of the old output.
            curclip->render_done = RenderState::Skipped;
            addtoDeliverReport(skippedLine());
            // Emptied so that renderdone, called directly because no process will end, has nothing
            // to zip. It then moves on to the next entry.
            m_foldertozip.clear();
            renderdone(0, QProcess::NormalExit);
            return;
        }
        addtoDeliverReport(cmd.gainReportLine);
        // Kept in members because cmd is gone by the time the process ends; onFinished and
        // renderdone read them then.
        m_foldertozip = cmd.zipTarget;
        m_outputs = cmd.outputs;
        m_gain = cmd.gain;
        m_reordered = cmd.reordered ? cmd.outputs : QStringList();
        m_reorderedChannels = cmd.channels;
        if (!ahead) {
            makeOutputFolder(cmd);
            m_host.renderStarting(*curclip, cmd.outputs);
            if (m_prefs.flag(QStringLiteral("testmodus")) && testModeRender)
                testModeRender(*curclip, cmd);
        }
    }
    // An early run already had its folder made and the host told, so it is only taken over here.
    if (!adoptAhead(cmd))
        startProcess(cmd, m_job);
    fillAhead();
}

// Resets what belongs to a single run, so log text or a render question of the previous entry
// cannot leak into this one. curclip must be set before the call. The serial goes up so that an
// end queued for an older run can be told apart.
void Runner::beginRun(const FfCommand& cmd)
{
    m_reader = LogReader(numtext::toNumber(m_prefs.text(QStringLiteral("skipstart"))).value_or(0.0));
    m_renderTail.clear();
    m_summary = AnalysisSummary();
    m_summary.fn_in = cmd.fnIn;
    m_summary.tc = curclip->tc;
    m_summary.numchan = curclip->numchan;
    m_forcestop = false;
    ++m_runSerial;
}

void Runner::startProcess(const FfCommand& cmd, PassJob job)
{
    beginRun(cmd);
    launch(cmd, job, nullptr);
}

// Creates, wires and starts one process. With a clip given it is queued in m_ahead, otherwise it
// becomes the current run. The handlers look up its role each time they fire, as an early run may
// be adopted or dropped while it works.
Launcher* Runner::launch(const FfCommand& cmd, PassJob job, ClipInfo* ahead)
{
    Launcher* process = m_launch();
    process->setParent(this);
    if (job == PassJob::Render) {
        // Recorded before the start, as afterwards an old file could not be told from one this run
        // made.
        Stamps& stamps = m_stamps[process];
        for (const QString& output : cmd.outputs) {
            const QFileInfo info(output);
            stamps.insert(output, Stamp {info.exists(), info.size(), info.lastModified()});
        }
    }
    // The end of an early run is only noted, along with its remaining output; the entry is changed
    // when its turn comes.
    connect(process, &Launcher::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (Ahead* waiting = aheadOf(process)) {
            waiting->output += process->readAll();
            waiting->ended = true;
            waiting->exitCode = code;
            waiting->status = status;
            onAheadEnded(process);
            return;
        }
        onFinished(process, code, status);
    });
    connect(process, &Launcher::failedToStart, this, [this, process](const QString& reason) {
        if (Ahead* waiting = aheadOf(process)) {
            waiting->ended = true;
            waiting->startFailure = reason;
            onAheadEnded(process);
            return;
        }
        onFailedToStart(process, reason);
    });
    // The job is bound at launch, so the reader chosen for the output fits the command this
    // process was given.
    connect(process, &Launcher::readyRead, this, [this, process, job] {
        if (process == m_process) {
            if (job == PassJob::Analyze)
                readStdOutput();
            else
                readStdOutputRender();
        } else if (Ahead* waiting = aheadOf(process)) {
            waiting->output += process->readAll();
        } else {
            process->readAll(); // a retired run: nobody listens
        }
    });
    if (ahead) {
        Ahead waiting;
        waiting.clip = ahead;
        waiting.cmd = cmd;
        waiting.process = process;
        m_ahead.push_back(waiting);
    }
    else
        m_process = process;
    // Last: a program that cannot be found is reported from inside start().
    process->start(m_prefs.text(QStringLiteral("FFmpeg")), cmd.args);
    return process;
}

void Runner::readStdOutput()
{
    if (m_process)
        handleAnalysisOutput(m_process->readAll());
}

void Runner::handleAnalysisOutput(const QByteArray& data)
{
    const auto scanAt = m_reader.feed(data);
    // The list may have changed while ffmpeg ran, so curclip is checked before its rate is read.
    if (scanAt && curclipListed()) {
        if (const auto text = scanningText(*scanAt, workingRate(*curclip, m_prefs)))
            m_host.info(*text + runningSuffix());
    }
}

void Runner::readStdOutputRender()
{
    if (m_process)
        handleRenderOutput(m_process->readAll());
}

// Looks for ffmpeg's question in the last 64 characters plus the new text, as it may arrive split
// over two reads. Progress is taken from the new text alone, so old progress is not shown twice.
// Once a question is answered the tail is emptied, and the same question is not answered again.
void Runner::handleRenderOutput(const QByteArray& data)
{
    const QString text = QString::fromUtf8(data);
    const bool skipexisting = m_prefs.flag(QStringLiteral("skipexisting"));
    const QString joined = m_renderTail + text;
    const RenderChunk question = renderChunk(joined, skipexisting);
    m_renderTail = question.answer.isEmpty() ? joined.right(64) : QString();
    const RenderChunk progress = renderChunk(text, skipexisting);
    if (!progress.progress.isEmpty())
        m_host.info(progress.progress + runningSuffix());
    if (question.answer.isEmpty() || !m_process)
        return;
    m_process->write(question.answer);
    // Retiring comes first: renderdone may start the next entry and set m_process anew, and the
    // late end of this process must then find itself no longer current.
    if (question.skipped) {
        // This process's own end is not handled again.
        retireProcess();
        renderdone(0, QProcess::NormalExit);
    }
}

QString Runner::runningSuffix() const
{
    QStringList others;
    for (const Ahead& ahead : m_ahead) {
        if (!ahead.ended)
            others << ahead.clip->displayName();
    }
    if (others.isEmpty())
        return {};
    // The current run is counted on top: two others give "3 jobs running". The names are filled in
    // last, so a "%1" or "%2" inside a name stays as it is.
    return QStringLiteral("  (%1 jobs running; also %2)").arg(others.size() + 1).arg(others.join(QStringLiteral(", ")));
}

Runner::Ahead* Runner::aheadOf(const Launcher* process)
{
    for (Ahead& ahead : m_ahead) {
        if (ahead.process == process)
            return &ahead;
    }
    return nullptr;
}

Runner::Ahead* Runner::aheadFor(const ClipInfo* clip)
{
    for (Ahead& ahead : m_ahead) {
        if (ahead.clip == clip)
            return &ahead;
    }
    return nullptr;
}

// Tops up the early runs to the allowed number of jobs. It needs a current run that is still
// listed, since the simulated walk starts from that entry.
void Runner::fillAhead()
{
    if (m_jobs <= 1 || m_draining || m_forcestop || m_state == PassState::Idle || !m_process || !curclipListed())
        return;
    int live = 0;
    for (const Ahead& ahead : m_ahead)
        live += ahead.ended ? 0 : 1;
    // One place belongs to the current run: with 4 jobs and 2 early runs alive, 4 - 1 - 2 leaves
    // 1. Ended runs do not take a place but do count towards the limit of 2 * 4 = 8 waiting.
    int free = m_jobs - 1 - live;
    // Finished runs wait with their output; keep that bounded.
    if (free <= 0 || m_ahead.size() >= size_t(2 * m_jobs))
        return;

    // The walk is played forward on a copy, each entry taken as done, so the
    // runs start with exactly the commands the real walk will build. It looks
    // as far ahead as finished runs may wait, and of the entries it meets the
    // costliest start first: a long run started last would end the pass alone.
    const bool analysis = m_job == PassJob::Analyze;
    std::vector<std::pair<ClipInfo*, FfCommand>> candidates;
    std::vector<double> costs;
    bool testmodus = false;
    {
        JobList sim = cloneJobList(m_todolist);
        Prefs prefs = m_prefs;
        testmodus = prefs.flag(QStringLiteral("testmodus"));
        auto markDone = [analysis](ClipInfo& clip) {
            if (analysis)
                clip.analyze_done = true;
            else
                clip.render_done = RenderState::Done;
        };
        markDone(*sim[size_t(m_curIndex)]);
        const double level = target();
        // With 4 jobs and 3 early runs held, the walk looks 8 - 3 = 5 entries ahead. Entries
        // already running early use up part of that reach too.
        const size_t reach = size_t(2 * m_jobs) - m_ahead.size();
        for (size_t seen = 0, guard = 0; seen < reach && guard < sim.size(); ++guard) {
            const WalkResult walk = walkJobs(sim, m_job, level);
            if (walk.selected < 0)
                break;
            ClipInfo& next = *sim[size_t(walk.selected)];
            // The copy has the same order as the list, so one index finds both: the copy is marked
            // as done, while the real entry is what gets queued.
            ClipInfo* real = m_todolist[size_t(walk.selected)].get();
            markDone(next);
            ++seen;
            if (aheadFor(real))
                continue;
            // A walk visits what the one before did and more, so loading only
            // where a command is built gives the same mappings (should it not,
            // the real walk builds another command and the run starts afresh).
            loadWalkMappings(prefs, walk);
            FfCommand cmd = analysis ? buildAnalysis(next, prefs) : buildRender(next, prefs);
            // Left for its turn: it is skipped without ffmpeg then.
            if (!analysis && prefs.flag(QStringLiteral("skipexisting")) && anyOutputExists(cmd))
                continue;
            // Both vectors grow together, because a pick is an index into costs and candidates
            // alike. An entry passed over above enters neither.
            costs.push_back(runCost(*real));
            candidates.emplace_back(real, std::move(cmd));
        }
    }
    // The copy is freed before any process starts: where starting forks,
    // every page written afterwards faults once, and freeing touches many.
    for (const size_t pick : costliestFirst(costs, size_t(free))) {
        const auto& [real, cmd] = candidates[pick];
        if (!analysis) {
            makeOutputFolder(cmd);
            m_host.renderStarting(*real, cmd.outputs);
            if (testmodus && testModeRender)
                testModeRender(*real, cmd);
        }
        launch(cmd, m_job, real);
    }
}

// Makes the current entry's early run the current process and replays the output it gathered.
// Returns false if there is none, and the caller then starts one. True also covers an early run
// that could not be started, whose failure is dealt with only now.
bool Runner::adoptAhead(const FfCommand& cmd)
{
    const auto found = std::find_if(
        m_ahead.begin(), m_ahead.end(), [this](const Ahead& ahead) { return ahead.clip == curclip; });
    if (found == m_ahead.end())
        return false;
    // Copied before the erase, which would destroy it. Once out of m_ahead, the process's later
    // signals are handled as those of the current run.
    const Ahead ahead = *found;
    m_ahead.erase(found);
    beginRun(cmd);
    m_process = ahead.process;
    if (ahead.startFailure) {
        onFailedToStart(ahead.process, *ahead.startFailure);
        return true;
    }
    if (m_job == PassJob::Analyze)
        handleAnalysisOutput(ahead.output);
    else
        handleRenderOutput(ahead.output);
    // Replaying the output may have answered a question and moved on to another entry, hence the
    // second condition. The queued call checks process and serial again, for the same can happen
    // before it runs.
    if (ahead.ended && m_process == ahead.process) {
        // Taken up on the next turn of the event loop: runs that ended
        // together are worked one per turn, and the window paints between.
        QMetaObject::invokeMethod(
            this,
            [this, process = ahead.process, serial = m_runSerial, code = ahead.exitCode, status = ahead.status] {
                if (m_process == process && m_runSerial == serial)
                    onFinished(process, code, status);
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Gives up all runs started ahead. The list is emptied first, so their signals no longer find an
// early run. Ended ones are cleaned up here, as no further end will come for them; running ones
// are asked to quit.
void Runner::dropAhead()
{
    const std::vector<Ahead> dropped = std::move(m_ahead);
    m_ahead.clear();
    for (const Ahead& ahead : dropped) {
        // From now on an ordinary retired run: its end removes what it wrote.
        if (ahead.ended) {
            const auto stamps = m_stamps.find(ahead.process);
            if (stamps != m_stamps.end()) {
                removeTouchedOutputs(stamps->second);
                m_stamps.erase(stamps);
            }
            ahead.process->deleteLater();
        } else if (ahead.process->running()) {
            ahead.process->stop("q", kStopGraceMs);
        }
    }
}

// A free place is filled again, unless the pass is draining and merely waits for the last early
// run.
void Runner::onAheadEnded(Launcher* process)
{
    (void)process;
    if (m_draining)
        finishDrainIfDone();
    else
        fillAhead();
}

// Ends the pass without throwing away measurements in progress: nothing new is started, and the
// pass finishes with this result once the early runs have ended, at once if there are none.
void Runner::endAfterAhead(PassEnd end)
{
    m_draining = true;
    m_drainEnd = end;
    finishDrainIfDone();
}

void Runner::finishDrainIfDone()
{
    for (const Ahead& ahead : m_ahead) {
        if (!ahead.ended)
            return;
    }
    m_draining = false;
    // Moved out before the results are worked, so the pass no longer holds any early run when the
    // host is told that it finished.
    const std::vector<Ahead> finished = std::move(m_ahead);
    m_ahead.clear();
    for (const Ahead& ahead : finished) {
        ahead.process->deleteLater();
        const int index = indexOf(m_todolist, ahead.clip);
        // Only complete measurements of entries still in the list are kept. Failed ones are passed
        // over without a warning and stay unmeasured.
        if (m_forcestop || m_job != PassJob::Analyze || index < 0 || ahead.startFailure || ahead.exitCode != 0
            || ahead.status != QProcess::NormalExit)
            continue;
        m_curIndex = index;
        curclip = ahead.clip;
        m_jobtype = ahead.cmd.jobtype;
        // The members are set as if this were the current run, because commitMeasurement works on
        // curclip, m_reader, m_summary and m_jobtype.
        beginRun(ahead.cmd);
        m_reader.feed(ahead.output);
        m_reader.finish();
        commitMeasurement();
    }
    curclip = nullptr;
    m_curIndex = -1;
    buttonsOn();
    m_host.passFinished(m_drainEnd);
}

// Handles the end of a run that is not waiting in m_ahead. Its stamps are taken out of the map
// first, so they are used once. Deletion is deferred, since this runs inside the process's own
// signal and its remaining output is still read below.
void Runner::onFinished(Launcher* process, int exitCode, QProcess::ExitStatus status)
{
    const auto stamps = m_stamps.find(process);
    const Stamps before = stamps != m_stamps.end() ? stamps->second : Stamps();
    if (stamps != m_stamps.end())
        m_stamps.erase(stamps);
    process->deleteLater();
    if (process != m_process) {
        // Cancelled, skipped or replaced: whatever it wrote is no delivery.
        removeTouchedOutputs(before);
        return;
    }
    m_process = nullptr;
    if (m_job == PassJob::Analyze) {
        // Whatever arrived with the end still belongs to this run.
        if (const QByteArray rest = process->readAll(); !rest.isEmpty())
            m_reader.feed(rest);
        analyzedone(exitCode, status);
        return;
    }
    // A cancelled or failed render leaves no output behind. The report is written here; renderdone
    // then decides whether the pass goes on.
    if (m_forcestop || exitCode != 0 || status != QProcess::NormalExit) {
        removeTouchedOutputs(before);
        addtoDeliverReport(m_forcestop ? QStringLiteral("\nCancelled, its output was removed.")
                                     : QStringLiteral("\nRender failed (")
                    + ffmpegFailureText(exitCode, status) + QStringLiteral("), its output was removed."));
    }
    // The channel marks come before the loudness fields, and both before the zipping in
    // renderdone, so each step finds the file as the one before left it.
    if (!m_forcestop && exitCode == 0 && status == QProcess::NormalExit) {
        // ffmpeg 5.1 always writes the speakers of the standard order.
        for (const QString& output : std::as_const(m_reordered)) {
            const Status cleared = output.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)
                ? markChannelsInOrder(output, m_reorderedChannels)
                : clearChannelMask(output);
            if (!cleared)
                addtoDeliverReport(QStringLiteral("\nThe channel order of %1 could not be marked as "
                                                  "unspecified: %2")
                                       .arg(QDir::toNativeSeparators(output), cleared.error()));
        }
        // Last: the fields state the file as it now stands.
        if (curclipListed()) {
            const auto& source = curclip->sourceLoudness;
            curclip->loudnessStamps
                = stampLoudness(m_outputs, source ? source->shifted(m_gain) : BextLoudness());
            addtoDeliverReport(loudnessReportText(curclip->loudnessStamps));
        }
    }
    // A crash reports no exit code of its own.
    renderdone(status == QProcess::NormalExit ? exitCode : -1, status);
}

// A process that is no longer current is ignored. Otherwise the whole pass ends, since the next
// entry would use the same program path. The stamps are dropped without a clean-up, as nothing was
// written.
void Runner::onFailedToStart(Launcher* process, const QString& reason)
{
    if (process != m_process)
        return;
    m_stamps.erase(process);
    process->deleteLater();
    m_process = nullptr;
    const QString path = m_prefs.text(QStringLiteral("FFmpeg"));
    if (m_job == PassJob::Render)
        addtoDeliverReport(QStringLiteral("\nNot rendered: ffmpeg could not be started."));
    m_host.warn(QStringLiteral("Cannot start ffmpeg at \"%1\": %2\nSet the path of ffmpeg and try again.")
                    .arg(path, reason));
    m_scanandDeliver = false;
    dropAhead();
    buttonsOn();
    m_host.passFinished(PassEnd::Failed);
}

// Decides how the pass goes on after a measurement. Success stores the result and starts the next
// entry. A failure also cancels the render that was to follow, but lets the early runs finish.
void Runner::analyzedone(int exitCode, QProcess::ExitStatus exitStatus)
{
    // A cancelled run says nothing, whatever it exits with.
    if (m_forcestop) {
        m_forcestop = false;
        return;
    }
    if (!curclipListed()) {
        endAfterAhead(PassEnd::Failed);
        return;
    }
    m_reader.finish();
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        // The entry keeps its unmeasured state; the user may fix and analyze again.
        QString detail = curclip->fullpath;
        for (int i = m_reader.analyzetext().size() - 1; i >= 0; --i) {
            if (!m_reader.analyzetext()[i].trimmed().isEmpty()) {
                detail += QStringLiteral("\n") + m_reader.analyzetext()[i].trimmed();
                break;
            }
        }
        m_host.warn(QStringLiteral("Something went wrong...\n") + detail);
        m_scanandDeliver = false;
        endAfterAhead(PassEnd::Failed);
        return;
    }
    commitMeasurement();
    fireFF(PassJob::Analyze);
}

// Turns the finished log in m_reader into the entry's verdict, loudness and series. curclip,
// m_jobtype, m_summary and m_reader must all belong to the same run, and m_reader must have been
// finished.
void Runner::commitMeasurement()
{
    readSummary(m_reader.analyzetext(), m_summary);
    const EbuParser parser(
        m_reader.testlist(), m_prefs, m_summary, m_jobtype, workingRate(*curclip, m_prefs), curclip->samrate);
    curclip->I = parser.status.I;
    curclip->LRA = parser.status.LRA;
    curclip->thresh = parser.status.thresh;
    curclip->TP = parser.status.TP;
    curclip->offset = parser.status.offset;
    curclip->FatalError = parser.status.FatalError;
    curclip->sourceLoudness = measuredLoudness(m_summary, m_reader.testlist());
    curclip->series = std::make_shared<const LoudnessSeries>(
        LoudnessSeries::fromRows(m_reader.testlist(), parser.marks));
    if (!parser.ok()) {
        // Must follow the copy of the parser's code above, which it replaces. The entry still
        // counts as analyzed, so the pass moves on.
        curclip->FatalError = verdict::BeyondCorrection;
        QString trouble = QStringLiteral("TROUBLE\n") + m_summary.fn_in + QStringLiteral(": ") + parser.error();
        const Status kept
            = savefile(m_summary.fn_in + QStringLiteral("_ERROR.txt"), rowsText(m_reader.testlist()));
        if (!kept)
            trouble += QStringLiteral("\n") + kept.error();
        m_host.warn(trouble);
    } else if (const Status written = parser.writeFiles(); !written) {
        // The verdict stands; only the files next to the source are missing.
        m_host.warn(written.error()
            + QStringLiteral("\nThe verdict is in the job table; make the folder writable to get the log and "
                             "marker files."));
    }
    curclip->analyze_done = true;
    m_host.redraw();

    if (m_prefs.flag(QStringLiteral("openreport")) && m_prefs.flag(QStringLiteral("exportTxt"))) {
        const QString log = logFilePath(m_summary.fn_in);
        const int code = curclip->FatalError;
        if (!m_prefs.flag(QStringLiteral("onlyfatal")) || verdict::isFatal(code) || code == verdict::Correctable)
            m_host.openFile(log);
    }
    m_host.info(QStringLiteral("Analyzing done"));
}

// Closes a render and moves to the next entry. Reached from onFinished, and directly for an entry
// that is skipped, which is passed in as exit code 0. A cancel stops here, without a next entry.
void Runner::renderdone(int exitCode, QProcess::ExitStatus exitStatus)
{
    (void)exitStatus;
    if (m_forcestop) {
        m_forcestop = false;
        return;
    }
    if (!curclipListed()) {
        buttonsOn();
        m_host.passFinished(PassEnd::Failed);
        return;
    }
    if (exitCode == 0) {
        m_host.info(QStringLiteral("all done"));
        if (!m_foldertozip.isEmpty()) {
            m_host.info(QStringLiteral("zipping ") + m_foldertozip);
            m_host.flushUi();
            const auto zipped = zipfolder(m_foldertozip);
            if (!zipped) {
                m_host.info(QStringLiteral("ERROR zipping ") + m_foldertozip);
                addtoDeliverReport(QStringLiteral("\nERROR zipping: ") + zipped.error());
            }
        }
    } else {
        m_host.info(QStringLiteral("ERROR zipping ") + m_foldertozip);
    }
    // A failed render is marked as done too, so one bad entry does not hold up the pass; the
    // Skipped mark set in fireFF is kept.
    if (curclip->render_done != RenderState::Skipped)
        curclip->render_done = RenderState::Done;

    if (anyShownToDo(m_todolist)) {
        fireFF(PassJob::Render);
    } else {
        m_host.info(exitCode == 0 ? QStringLiteral("all done") : QStringLiteral("ERROR"));
        buttonsOn();
        m_host.passFinished(exitCode == 0 ? PassEnd::Done : PassEnd::Failed);
    }
    m_host.redraw();
}

// The flag is set before the quit request, so the end that follows is read as a cancel.
// analyzedone or renderdone clears it, or the next beginRun.
void Runner::stopFF()
{
    m_forcestop = true;
    dropAhead();
    if (!processRunning())
        return;
    m_process->stop("q", kStopGraceMs);
}

void Runner::buttonsOn()
{
    m_state = PassState::Idle;
    m_host.setButtons(PassState::Idle);
}

// The copy in memory gets the text even when the file cannot be written.
void Runner::addtoDeliverReport(const QString& text)
{
    m_deliverreport += text;
    appendDeliverReport(m_prefs.text(QStringLiteral("lastloc")), text);
}

// Detaches the current run without waiting. The empty request means no "q" is sent: the process
// may end by itself and is killed after the grace time. Its stamps stay in the map for the
// clean-up at its end.
void Runner::retireProcess()
{
    Launcher* process = m_process;
    m_process = nullptr;
    if (process && process->running())
        process->stop(QByteArray(), kStopGraceMs);
}

// Waits for retired runs, so that no old ffmpeg still writes when the next one starts. This blocks
// for up to 5 seconds per process, and up to 5 more after a kill. Removing the touched outputs has
// to come after that wait.
void Runner::settleRetired()
{
    for (Launcher* process : findChildren<Launcher*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (process == m_process || aheadOf(process))
            continue;
        process->disconnect(this); // its end is handled here, not again later
        if (process->running() && !process->waitForFinished(kStopGraceMs)) {
            process->kill();
            process->waitForFinished(kStopGraceMs);
        }
        process->setParent(nullptr);
        process->deleteLater();
        const auto stamps = m_stamps.find(process);
        if (stamps != m_stamps.end()) {
            removeTouchedOutputs(stamps->second);
            m_stamps.erase(stamps);
        }
    }
}

// Compares addresses without reading through curclip, which may point to an entry that has since
// been removed. Check this before using curclip in anything that follows a running process.
bool Runner::curclipListed() const
{
    return curclip && m_curIndex >= 0 && size_t(m_curIndex) < m_todolist.size()
        && m_todolist[size_t(m_curIndex)].get() == curclip;
}

void Runner::removeTouchedOutputs(const Stamps& before)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QFileInfo now(it.key());
        if (!now.exists())
            continue;
        const Stamp& was = it.value();
        // An output that existed and kept its size and time is spared, so cancelling before ffmpeg
        // opens the file does not cost the user an older delivery.
        if (!was.exists || now.size() != was.size || now.lastModified() != was.modified)
            QFile::remove(it.key());
    }
}

double Runner::target() const
{
    return presetTarget(m_prefs.get(QStringLiteral("presetDict")));
}

QString Runner::ffmpegFailureText(int exitCode, QProcess::ExitStatus status) const
{
    if (status != QProcess::NormalExit)
        return QStringLiteral("ffmpeg crashed or was killed");
    return QStringLiteral("ffmpeg exit code %1").arg(exitCode);
}
