/*
 * Watches a folder and delivers what arrives in it, one pass at a time. A timer runs poll(), which
 * stamps the files and calls takeIn() once something settled is new; takeIn() groups files into
 * units, drops those finished, failed or still waiting, and hands the rest to startPass(). During
 * the pass takeEnded() journals the jobs that have ended; passEnded() then clears away earlier
 * deliveries, drops the pass's objects and polls again. lock() makes the output folder, so it
 * comes before openJournal(), and both before start(). Files are known by stamp and units by
 * signature, so a changed file counts as new.
 */
#include "watch/watchdriver.h"

#include "joblist/collector.h"
#include "joblist/grouping.h"
#include "joblist/jobtable.h"
#include "joblist/takein.h"
#include "measure/commandbuilder.h"
#include "measure/outputclash.h"
#include "outputs/certificate.h"
#include "outputs/manifest.h"
#include "outputs/shardplan.h"
#include "pass/passhost.h"
#include "pass/passsettings.h"
#include "pass/runner.h"
#include "settings/prefs.h"
#include "util/fileidentity.h"
#include "util/outsidefile.h"
#include "watch/watchpasshost.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>

namespace {

// A file still held open by a copy may have its size already: its last bytes
// must read. "" when they do, else why not; `shortRead` when it may yet.
QString readProblem(const QString& path, qint64 size, bool& shortRead)
{
    shortRead = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: ") + file.errorString();
    // Only the last 64 KiB are read: a size of 100000 starts at 34464, a size of 1000 at 0. A
    // count that differs either way, also because the file has grown since its stamp, counts as a
    // short read.
    const qint64 from = std::max<qint64>(0, size - 65536);
    if (!file.seek(from) || file.readAll().size() != size - from) {
        shortRead = true;
        return QStringLiteral("its end cannot be read yet");
    }
    return {};
}

// None comes out as NotDelivered here, but takeEnded() replaces that with a state taken from how
// the pass ended.
JobState stateOf(DeliveryOutcome outcome)
{
    switch (outcome) {
    case DeliveryOutcome::Delivered:
        return JobState::Delivered;
    case DeliveryOutcome::Skipped:
        return JobState::Kept;
    case DeliveryOutcome::Failed:
        return JobState::Failed;
    case DeliveryOutcome::Stopped:
    case DeliveryOutcome::NotReached:
        return JobState::Stopped;
    case DeliveryOutcome::Refused:
    case DeliveryOutcome::None:
        break;
    }
    return JobState::NotDelivered;
}

} // namespace

std::optional<QString> watchFoldersProblem(const QString& in, const QString& out)
{
    // Deliveries inside the watched folder would come back as sources, and a
    // watched folder inside the deliveries would be among them; by where the
    // names lead, so a link to either is either.
    if (liesWithin(out, in) || liesWithin(in, out))
        return QStringLiteral(
            "The output folder %1 and the watched folder %2 must lie apart, neither inside the other.")
            .arg(QDir::toNativeSeparators(out), QDir::toNativeSeparators(in));
    return std::nullopt;
}

WatchDriver::WatchDriver(WatchSettings settings, Prefs& prefs, WatchEvents& events, HostFactory makeHost)
    : m_settings(std::move(settings))
    , m_prefs(prefs)
    , m_events(events)
    , m_makeHost(std::move(makeHost))
    , m_settle(qint64(m_settings.settleSeconds * 1000))
    , m_setWait(qint64(m_settings.setWaitSeconds * 1000))
{
    m_tagSets = channelTagSets(m_prefs);
    for (const QStringList& tags : m_tagSets)
        m_channelTags += tags;
    m_clock.start();
    // A quarter of the settle time, kept between 0.1 and 1 second: 2 s gives 500 ms, 10 s gives
    // 1000 and 0.2 s gives 100.
    m_timer.setInterval(int(std::clamp<qint64>(m_settle / 4, 100, 1000)));
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

WatchDriver::~WatchDriver() = default;

Status WatchDriver::lock()
{
    const QString out = m_settings.out;
    if (!QDir().mkpath(out))
        return Status::failure(QStringLiteral("Cannot create the output folder ") + out);
    // Two watches on one journal would deliver each job twice.
    m_lock = std::make_unique<QLockFile>(QDir(out).filePath(QStringLiteral(".TonvaleWatch.lock")));
    // Age alone then never makes the lock stale; a watch may run for days and must keep it.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString hostName, application;
        m_lock->getLockInfo(&pid, &hostName, &application);
        m_lock.reset();
        return Status::failure(QStringLiteral("Another watch delivers into %1 (process %2 on %3).")
                                   .arg(QDir::toNativeSeparators(out))
                                   .arg(pid)
                                   .arg(hostName));
    }
    return success();
}

Status WatchDriver::openJournal(QStringList& warnings)
{
    if (const Status opened = m_journal.open(m_settings.out); !opened)
        return opened;
    if (m_journal.unreadableLines() > 0)
        warnings << QStringLiteral(
            "%1 line(s) of the watch journal could not be read (cut off by a crash?) and are passed over.")
                        .arg(m_journal.unreadableLines());
    return success();
}

// Signatures and journal entries use this relative form, so they still match when the watched
// folder is reached by another path.
QString WatchDriver::below(const QString& path) const
{
    return QDir(m_settings.in).relativeFilePath(path);
}

QString WatchDriver::belowOut(const QString& path) const
{
    return QDir(m_settings.out).relativeFilePath(path);
}

void WatchDriver::start()
{
    m_timer.start();
    poll();
}

void WatchDriver::stop()
{
    // Set first: from here poll() takes nothing new, and passEnded() ends with finish() instead of
    // another look. Without a runner no passEnded() is to come, so finish() is called directly.
    m_stopping = true;
    m_timer.stop();
    if (m_runner && m_runner->running())
        m_runner->render_the_stuff(PassJob::Render);
    else if (!m_runner)
        finish();
}

void WatchDriver::finish()
{
    m_timer.stop();
    m_events.stopped();
}

void WatchDriver::poll()
{
    // One pass at a time: files arriving during it are seen by the poll that passEnded() makes.
    // The stamps in m_arrivals also stand still meanwhile, which passEnded() relies on.
    if (m_runner || m_stopping)
        return;
    const qint64 now = m_clock.elapsed();
    const Collection found = collectFiles({m_settings.in}, m_prefs.flag(QStringLiteral("sourceSub")));
    std::map<QString, FileStamp> present;
    for (const QString& path : found.paths) {
        const FileStamp stamp = stampOf(path);
        if (stamp.size >= 0)
            present.emplace(path, stamp);
    }
    m_arrivals.observe(present, now);
    QStringList pending;
    QString look;
    for (const auto& [path, stamp] : present) {
        if (!m_arrivals.settled(path, now, m_settle))
            continue;
        // Both marks hold for one stamp only: a file whose stamp has changed is pending again.
        const auto done = m_done.find(path);
        const auto refused = m_refused.find(path);
        if ((done != m_done.end() && done->second == stamp)
            || (refused != m_refused.end() && refused->second == stamp))
            continue;
        pending << path;
        // The look spells out each pending file with its size and time, so that comparing two
        // strings tells whether takeIn() could find something different from last time.
        look += QStringLiteral("%1 %2 %3\n").arg(path).arg(stamp.size).arg(stamp.modified);
    }
    if (pending.isEmpty()) {
        m_lastLook.clear();
        return;
    }
    // Nothing new since the last look, and no set's wait has ended.
    if (look == m_lastLook && (m_holdUntil == 0 || now < m_holdUntil))
        return;
    m_lastLook = look;
    // Cleared before takeIn(), which sets it anew through holdUntil() for whatever still waits.
    m_holdUntil = 0;
    takeIn(now);
}

void WatchDriver::holdUntil(qint64 when)
{
    // The earliest time wins and 0 stands for none: 5000, then 3000, then 8000 leaves 3000.
    m_holdUntil = m_holdUntil == 0 ? when : std::min(m_holdUntil, when);
}

// Every settled file of the folder, as one delivery would take them in: stems
// and set members are found wherever deliver finds them.
void WatchDriver::takeIn(qint64 now)
{
    // Files already done are read along with the new ones, since a late channel or stem may belong
    // to them; finished units are dropped further down by signature.
    QStringList files;
    for (const QString& path : m_arrivals.files()) {
        if (!m_arrivals.settled(path, now, m_settle))
            continue;
        bool shortRead = false;
        const QString problem = readProblem(path, m_arrivals.stamp(path).size, shortRead);
        // A short read is tried again after one timer interval and leaves no mark, while a refused
        // file stays refused until its stamp changes.
        if (shortRead)
            holdUntil(now + m_timer.interval());
        else if (!problem.isEmpty())
            refuse(path, problem);
        else
            files << path;
    }
    if (files.isEmpty())
        return;

    auto todolist = std::make_unique<JobList>();
    ClipContext context = clipContextOf(m_prefs);
    context.stampWav = false; // a source is never changed: it would be delivered again
    context.refuseWithoutRate = true;
    if (!m_settings.fallbackRate.isEmpty() && m_settings.fallbackRate != QLatin1String("0"))
        context.fallbackRate = m_settings.fallbackRate;
    const TakeIn run = ::takeIn(files, context, m_prefs, *todolist, {}, {}, m_settings.jobs);
    // Outputs are placed below the watched folder, whatever was read.
    m_prefs.setText(QStringLiteral("lastinputloc"), m_settings.in);
    if (!run.refusal.isEmpty()) {
        m_events.said(QStringLiteral("tonvale-cli: ") + run.refusal);
        return;
    }
    const QString noRate = QStringLiteral("no frame rate in the file or its name; choose one with --fps");
    std::vector<IntakeFailure> refusals = run.intake.failures;
    for (const QString& path : run.intake.withoutRate)
        refusals.push_back({path, noRate});
    for (const IntakeFailure& failure : refusals)
        refuse(failure.path, failure.reason);
    if (todolist->empty())
        return;

    // One frozen copy serves the plan here and the outputs journaled in startPass(), so both are
    // worked out from the same settings.
    const PassSettings planned = freezePassSettings(m_prefs, *todolist);
    const RunPlan plan = planRun(*todolist, planned);
    std::unordered_set<const ClipInfo*> keep;
    m_unitOf.clear();
    m_units.clear();
    // Finished and failed units are sorted out before waits() is asked, so a unit that needs no
    // delivery sets no hold.
    for (const PlanUnit& unit : plan.units) {
        std::vector<std::pair<QString, FileStamp>> stamps;
        for (const QString& file : unit.files)
            stamps.emplace_back(below(file), m_arrivals.stamp(file));
        const QString signature = unitSignature(stamps);
        if (m_journal.finished(signature)) {
            for (const QString& file : unit.files)
                m_done[file] = m_arrivals.stamp(file);
            continue;
        }
        if (m_failed.count(signature))
            continue;
        if (waits(unit, now))
            continue;
        // Something can be lacking here only when the set wait has run out, so the unit now goes
        // as it is.
        if (const QString missing = lacks(unit); !missing.isEmpty())
            m_events.said(QStringLiteral("Waited %1 s: ").arg(m_settings.setWaitSeconds) + missing);
        // Orphans the policy ignores are no job of their own.
        const bool shown = std::any_of(
            unit.entries.begin(), unit.entries.end(), [](const ClipInfo* entry) { return entry->display; });
        if (!shown) {
            // The mark only keeps poll() from calling these files pending; takeIn() still reads
            // them, so a master that comes later can be joined with its stem.
            for (const QString& file : unit.files)
                m_done[file] = m_arrivals.stamp(file);
            continue;
        }
        for (const ClipInfo* entry : unit.entries) {
            keep.insert(entry);
            m_unitOf[entry] = signature;
        }
        m_units[signature] = unit.files;
    }
    if (keep.empty())
        return;
    // m_unitOf is keyed by pointers into this list, so the entries kept must stay where they are;
    // startPass() looks each row up with at().
    keepOnly(*todolist, keep);
    startPass(std::move(todolist), planned);
}

// What the unit lacks: the rest of a set (a file named as a set's channel with
// no set yet too), or the master of a stem; "" when nothing.
QString WatchDriver::lacks(const PlanUnit& unit) const
{
    // Members of a set in this unit are gathered first, so that a channel file that has found its
    // set is not reported as going alone.
    std::unordered_set<const ClipInfo*> inSets;
    for (const ClipInfo* entry : unit.entries)
        inSets.insert(entry->children.begin(), entry->children.end());
    for (const ClipInfo* entry : unit.entries) {
        const QString path = QDir::toNativeSeparators(entry->fullpath);
        if (entry->incomplete)
            return incompleteSetsMessage({*entry->incomplete});
        if (entry->isStemMaster == Role::Orphan)
            return QStringLiteral("%1 has no master: it goes as the orphan policy says.").arg(path);
        if (entry->isWav() && entry->map && m_channelTags.contains(*entry->map) && !inSets.count(entry))
            return QStringLiteral("%1 is named as a set's channel but no set was formed: it goes alone.")
                .arg(path);
    }
    return {};
}

// A set whose channels are all channels of a larger set may be the first
// files of that one: copies arrive one by one.
bool WatchDriver::mayGrow(const PlanUnit& unit) const
{
    for (const ClipInfo* entry : unit.entries) {
        if (entry->children.size() < 2)
            continue;
        // With the sets L R and L R C configured, a unit holding L and R may grow, as the second
        // set is longer and has both; a unit holding all three may not.
        QStringList tags;
        for (const ClipInfo* member : entry->children) {
            if (member->map)
                tags << *member->map;
        }
        for (const QStringList& larger : m_tagSets) {
            if (larger.size() > tags.size()
                && std::all_of(
                    tags.begin(), tags.end(), [&larger](const QString& tag) { return larger.contains(tag); }))
                return true;
        }
    }
    return false;
}

// A unit that lacks something, may be the start of a larger set, or has files
// still arriving beside it, waits up to the set wait after its own files settled.
bool WatchDriver::waits(const PlanUnit& unit, qint64 now)
{
    QSet<QString> folders;
    // Counted from the file that settles last: files settling at 4000 and 6000 with a set wait of
    // 10 s hold the unit until 16000, and from then on it goes.
    qint64 settledAt = 0;
    for (const QString& file : unit.files) {
        folders.insert(QFileInfo(file).path());
        settledAt = std::max(settledAt, m_arrivals.settlesAt(file, m_settle));
    }
    bool waiting = !lacks(unit).isEmpty() || mayGrow(unit);
    if (!waiting) {
        // Only the unit's own folders count, not those below them, so a long copy elsewhere holds
        // nothing up.
        const QStringList all = m_arrivals.files();
        waiting = std::any_of(all.begin(), all.end(), [&](const QString& path) {
            return folders.contains(QFileInfo(path).path()) && !m_arrivals.settled(path, now, m_settle);
        });
    }
    if (!waiting || now >= settledAt + m_setWait)
        return false;
    holdUntil(settledAt + m_setWait);
    return true;
}

void WatchDriver::refuse(const QString& path, const QString& reason)
{
    // takeIn() meets the same bad file again at later looks, so it is told once per stamp. A file
    // already done with this stamp is passed over as well.
    const FileStamp stamp = m_arrivals.stamp(path);
    const auto told = m_refused.find(path);
    const auto done = m_done.find(path);
    if ((told != m_refused.end() && told->second == stamp) || (done != m_done.end() && done->second == stamp))
        return;
    m_refused[path] = stamp;
    m_events.said(QStringLiteral("Not taken in: %1: %2 (taken again when it changes)")
                      .arg(QDir::toNativeSeparators(path), reason));
    m_events.notTakenIn(path, reason);
}

QString WatchDriver::reportName() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("DeliverReport-%1.txt").arg(stamp);
    // Two passes can start within the same second: the second name then gets -2, the third -3.
    for (int n = 2; QFileInfo::exists(QDir(m_settings.out).filePath(name)); ++n)
        name = QStringLiteral("DeliverReport-%1-%2.txt").arg(stamp).arg(n);
    return name;
}

void WatchDriver::startPass(std::unique_ptr<JobList> todolist, const PassSettings& planned)
{
    m_todolist = std::move(todolist);
    m_told.clear();
    m_applytoother = planned.applytoother;
    QSet<QString> replaceable;
    const std::vector<ClipInfo*> rows = rowClips(displayList(*m_todolist, planned.applytoother));
    if (rows.empty()) {
        m_todolist.reset();
        return;
    }
    for (const ClipInfo* row : rows) {
        const QString job = below(row->jobPath());
        for (const QString& output : m_journal.outputsOf(job))
            replaceable.insert(outputPathKey(QDir(m_settings.out).filePath(output)));
        // Jobs are journaled as started before the runner exists, so a crash leaves a trace, and a
        // journal that cannot be written ends the watch before the pass begins.
        JournalEntry started {m_unitOf.at(row), job, JobState::Started, {}, {}, {}};
        for (const QString& output : buildRender(*row, planned).outputs)
            started.outputs << belowOut(output);
        // A stem's row leaves its files empty; they are listed with the rows of its unit that are
        // not stems.
        if (row->isStemMaster != Role::Stem) {
            for (const QString& file : m_units.at(started.unit))
                started.files << below(file);
        }
        if (!journal(started))
            return;
    }
    m_host = std::make_unique<PassHostTap>(
        m_makeHost(), m_settings.out, [this] { takeEnded(false); },
        // The runner tells its end from inside itself: it is let go after.
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { passEnded(); }, Qt::QueuedConnection);
        });
    m_runner = std::make_unique<Runner>(*m_todolist, m_prefs, *m_host);
    if (m_certificates)
        m_runner->setCertificateWriter(m_certificates);
    m_runner->setShardReport(reportName(), planned.mappings);
    m_runner->setReplaceable(std::move(replaceable));
    // With 0 or less, as many jobs as the machine has threads.
    m_runner->setJobs(m_settings.jobs > 0 ? m_settings.jobs : QThread::idealThreadCount());
    m_runner->render_the_stuff(PassJob::Render);
}

// On false the watch is already stopping, so callers return without further work. In startPass()
// no runner exists yet and stop() ends the watch at once; during a pass passEnded() still has to
// follow.
bool WatchDriver::journal(const JournalEntry& entry)
{
    const Status written = m_journal.append(entry);
    if (written)
        return true;
    // Without its journal a restart would deliver again what was delivered.
    m_events.said(QStringLiteral("tonvale-cli: ") + written.error() + QStringLiteral("\nThe watch stops."));
    m_status = 1;
    stop();
    return false;
}

// Journals and tells every job whose delivery has ended; at the pass's end,
// also those it never reached.
void WatchDriver::takeEnded(bool passOver)
{
    if (!m_todolist)
        return;
    // results[i] is taken as the result of rows[i], so jobResults() has to give one per row in
    // this same order. It is worked out only once a row has news.
    const std::vector<ClipInfo*> rows = rowClips(displayList(*m_todolist, m_applytoother));
    std::vector<JobResult> results;
    for (size_t i = 0; i < rows.size(); ++i) {
        ClipInfo* row = rows[i];
        // m_told makes each row count once, however often this runs during the pass.
        if (m_told.count(row) || (!passOver && row->delivery == DeliveryOutcome::None))
            continue;
        if (results.empty())
            results = jobResults(*m_todolist, m_prefs);
        const JobResult& result = results[i];
        JobState state = stateOf(row->delivery);
        QString reason = result.notDelivered;
        if (row->delivery == DeliveryOutcome::None) {
            // A row without an outcome of its own is judged by the pass's end: done, stopped or
            // unable to start.
            const auto end = m_host->end();
            if (end == PassEnd::Done) {
                state = JobState::NotDelivered;
                if (reason.isEmpty())
                    reason = QStringLiteral("the delivery did not reach it");
            } else if (end == PassEnd::Aborted) {
                state = JobState::Stopped;
                reason = QStringLiteral("the watch was stopped before it");
            } else {
                // The pass could not start: taken again when a source changes or after a restart.
                state = JobState::Failed;
                const QStringList& said = m_host->warnings();
                reason = said.isEmpty() ? QStringLiteral("the delivery could not start")
                                        : QString(said.last()).replace(QLatin1Char('\n'), QLatin1Char(' '));
            }
        }
        m_told.insert(row);
        JournalEntry ended {m_unitOf.at(row), below(row->jobPath()), state, reason, {}, {}};
        for (const QString& output : result.outputs)
            ended.outputs << belowOut(output);
        // Blocks the unit until its signature changes; without this the poll after the pass would
        // start the same delivery over.
        if (state == JobState::Failed)
            m_failed.insert(ended.unit);
        if (state == JobState::Delivered) {
            // An earlier delivery of the job (a set that has grown since) goes
            // once the pass is over: what this one did not write again with it.
            Replacement replaced {ended.job, m_journal.deliveredUnits(ended.job), {}};
            // The unit just delivered is not an earlier one. If the journal has a.wav and b.wav
            // for the job and this pass wrote b.wav and c.wav, a.wav is stale.
            replaced.earlier.removeAll(ended.unit);
            for (const QString& output : m_journal.outputsOf(ended.job)) {
                if (!ended.outputs.contains(output))
                    replaced.stale << output;
            }
            if (!replaced.earlier.isEmpty())
                m_replacing.push_back(replaced);
            m_passOutputs += ended.outputs;
        }
        const QString path = QDir::toNativeSeparators(row->jobPath());
        switch (state) {
        case JobState::Delivered:
            m_events.said(
                QStringLiteral("Delivered: %1 -> %2").arg(path, ended.outputs.join(QStringLiteral(", "))));
            break;
        case JobState::Kept:
            m_events.said(
                QStringLiteral("Kept, its output already exists: %1 (--overwrite replaces it)").arg(path));
            break;
        default: {
            QString said = jobStateText(state);
            said[0] = said[0].toUpper();
            m_events.said(QStringLiteral("%1: %2: %3").arg(said, path, reason));
            break;
        }
        }
        m_events.jobEnded(result, state);
        if (!journal(ended))
            return;
    }
}

void WatchDriver::replaceEarlier()
{
    const std::vector<Replacement> replacing = std::move(m_replacing);
    m_replacing.clear();
    std::vector<ManifestFile> dropped;
    for (const Replacement& replaced : replacing) {
        QStringList removed;
        for (const QString& name : replaced.stale) {
            // Only a file of its own, not one this pass wrote for another job.
            if (m_passOutputs.contains(name) || fileKindBeneath(m_settings.out, name) != FileKind::Regular)
                continue;
            // Only a file really removed loses its manifest entry; one that could not be deleted
            // stays listed.
            if (QFile::remove(QDir(m_settings.out).filePath(name))) {
                removed << name;
                ManifestFile entry;
                entry.name = name; // without a digest: its entry goes
                dropped.push_back(entry);
            }
        }
        for (const QString& unit : replaced.earlier) {
            JournalEntry entry {unit, replaced.job, JobState::Replaced, {}, {}, {}};
            entry.reason = QStringLiteral("delivered again");
            // The stale names belong to the job as a whole, so the first replaced unit carries
            // them and the others none.
            if (unit == replaced.earlier.first())
                entry.outputs = replaced.stale;
            if (!journal(entry))
                return;
        }
        if (!removed.isEmpty())
            m_events.said(
                QStringLiteral("Replaced: the earlier delivery of %1 (%2)")
                    .arg(QDir::toNativeSeparators(replaced.job), removed.join(QStringLiteral(", "))));
    }
    // One manifest update serves all replaced jobs; if it fails, that is told and the watch goes
    // on.
    if (!dropped.empty()) {
        if (const Status updated = updateManifest(m_settings.out, dropped); !updated)
            m_events.said(QStringLiteral("tonvale-cli: ") + updated.error());
    }
}

void WatchDriver::passEnded()
{
    // The order matters: takeEnded() fills m_replacing and m_passOutputs and needs the host and
    // list that are dropped below, and replaceEarlier() must know the outputs of the whole pass
    // before it deletes.
    takeEnded(true);
    replaceEarlier();
    m_passOutputs.clear();
    // m_arrivals has not been updated since the pass began, so the mark carries the stamp the unit
    // was planned with. A file changed meanwhile shows another stamp at the next poll and is taken
    // again.
    for (const auto& [signature, files] : m_units) {
        if (m_journal.finished(signature)) {
            for (const QString& file : files)
                m_done[file] = m_arrivals.stamp(file);
        }
    }
    // The runner goes first, as it was built on the host and the list.
    m_runner.reset();
    m_host.reset();
    m_todolist.reset();
    m_units.clear();
    m_unitOf.clear();
    if (m_stopping) {
        finish();
        return;
    }
    // What arrived meanwhile is looked at now.
    m_lastLook.clear();
    poll();
}
