#include "cli/cliwatch.h"

#include "cli/clisteps.h"
#include "cli/interruptwatch.h"
#include "cli/jobresults.h"
#include "cli/terminalhost.h"
#include "engine/commandbuilder.h"
#include "engine/outputclash.h"
#include "engine/passsettings.h"
#include "engine/runner.h"
#include "engine/shardplan.h"
#include "engine/watchjournal.h"
#include "joblist/collector.h"
#include "joblist/grouping.h"
#include "joblist/jobtable.h"
#include "joblist/takein.h"
#include "plot/certificatepdf.h"
#include "settings/prefs.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLockFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kWatchUsage = 2;

// The terminal's host, telling the watch after each taken-up result, so a
// job's end is journaled when it happens, not when the pass ends.
class WatchHost : public TerminalHost {
public:
    using TerminalHost::TerminalHost;
    void setOnResult(std::function<void()> onResult) { m_onResult = std::move(onResult); }
    void redraw() override
    {
        if (m_onResult)
            m_onResult();
    }

private:
    std::function<void()> m_onResult;
};

// A file still held open by a copy may have its size already: its last bytes
// must read. "" when they do, else why not; `shortRead` when it may yet.
QString readProblem(const QString& path, qint64 size, bool& shortRead)
{
    shortRead = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: ") + file.errorString();
    const qint64 from = std::max<qint64>(0, size - 65536);
    if (!file.seek(from) || file.readAll().size() != size - from) {
        shortRead = true;
        return QStringLiteral("its end cannot be read yet");
    }
    return {};
}

bool liesIn(const QString& path, const QString& folder)
{
    return path == folder
        || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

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
        return JobState::Stopped;
    case DeliveryOutcome::Refused:
    case DeliveryOutcome::None:
        break;
    }
    return JobState::NotDelivered;
}

class Watcher : public QObject {
public:
    Watcher(const CliOptions& options, CliStreams io, Prefs& prefs, WatchJournal& journal, QString in,
        QString out, QEventLoop& loop)
        : m_options(options)
        , m_io(io)
        , m_prefs(prefs)
        , m_journal(journal)
        , m_in(std::move(in))
        , m_out(std::move(out))
        , m_loop(loop)
        , m_settle(qint64(options.settleSeconds * 1000))
        , m_setWait(qint64(options.setWaitSeconds * 1000))
    {
        m_channelTags = knownChannelTags(m_prefs);
        m_clock.start();
        m_timer.setInterval(int(std::clamp<qint64>(m_settle / 4, 100, 1000)));
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    }

    void start()
    {
        m_timer.start();
        poll();
    }

    // A signal: the running pass is cancelled as the window's Cancel does it;
    // what it had finished stays delivered and journaled.
    void stop()
    {
        m_stopping = true;
        m_timer.stop();
        if (m_runner && m_runner->running())
            m_runner->render_the_stuff(PassJob::Render);
        else if (!m_runner)
            m_loop.quit();
    }

    int status() const { return m_status; }

private:
    QString below(const QString& path) const { return QDir(m_in).relativeFilePath(path); }
    QString belowOut(const QString& path) const { return QDir(m_out).relativeFilePath(path); }

    void tell(const QString& line)
    {
        m_io.err << line << '\n';
        m_io.err.flush();
    }

    void poll()
    {
        if (m_runner || m_stopping)
            return;
        const qint64 now = m_clock.elapsed();
        const Collection found = collectFiles({m_in}, m_prefs.flag(QStringLiteral("sourceSub")));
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
            const auto done = m_done.find(path);
            const auto refused = m_refused.find(path);
            if ((done != m_done.end() && done->second == stamp)
                || (refused != m_refused.end() && refused->second == stamp))
                continue;
            pending << path;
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
        m_holdUntil = 0;
        takeIn(now);
    }

    void holdUntil(qint64 when) { m_holdUntil = m_holdUntil == 0 ? when : std::min(m_holdUntil, when); }

    // Every settled file of the folder, as one delivery would take them in:
    // stems and set members are found wherever deliver finds them.
    void takeIn(qint64 now)
    {
        QStringList files;
        for (const QString& path : m_arrivals.files()) {
            if (!m_arrivals.settled(path, now, m_settle))
                continue;
            bool shortRead = false;
            const QString problem = readProblem(path, m_arrivals.stamp(path).size, shortRead);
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
        if (m_options.fps && *m_options.fps != QLatin1String("0"))
            context.fallbackRate = *m_options.fps;
        const TakeIn run = ::takeIn(
            files, context, m_prefs, *todolist, {}, {}, m_options.jobs ? m_options.jobs->toInt() : 0);
        // Outputs are placed below the watched folder, whatever was read.
        m_prefs.setText(QStringLiteral("lastinputloc"), m_in);
        if (!run.refusal.isEmpty()) {
            tell(QStringLiteral("tonvale-cli: ") + run.refusal);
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

        const PassSettings planned = freezePassSettings(m_prefs, *todolist);
        const RunPlan plan = planRun(*todolist, planned);
        std::unordered_set<const ClipInfo*> keep;
        m_unitOf.clear();
        m_units.clear();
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
            if (const QString missing = lacks(unit); !missing.isEmpty())
                tell(QStringLiteral("Waited %1 s: ").arg(m_options.setWaitSeconds) + missing);
            // Orphans the policy ignores are no job of their own.
            const bool shown = std::any_of(unit.entries.begin(), unit.entries.end(),
                [](const ClipInfo* entry) { return entry->display; });
            if (!shown) {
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
        keepOnly(*todolist, keep);
        startPass(std::move(todolist), planned);
    }

    // What the unit lacks: the rest of a set (a file named as a set's channel
    // with no set yet too), or the master of a stem; "" when nothing.
    QString lacks(const PlanUnit& unit) const
    {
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

    // A unit that lacks something, or with files still arriving beside it,
    // waits up to the set wait after its own files settled.
    bool waits(const PlanUnit& unit, qint64 now)
    {
        QSet<QString> folders;
        qint64 settledAt = 0;
        for (const QString& file : unit.files) {
            folders.insert(QFileInfo(file).path());
            settledAt = std::max(settledAt, m_arrivals.settlesAt(file, m_settle));
        }
        bool waiting = !lacks(unit).isEmpty();
        if (!waiting) {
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

    void refuse(const QString& path, const QString& reason)
    {
        const FileStamp stamp = m_arrivals.stamp(path);
        const auto told = m_refused.find(path);
        const auto done = m_done.find(path);
        if ((told != m_refused.end() && told->second == stamp)
            || (done != m_done.end() && done->second == stamp))
            return;
        m_refused[path] = stamp;
        tell(QStringLiteral("Not taken in: %1: %2 (taken again when it changes)")
                 .arg(QDir::toNativeSeparators(path), reason));
        if (m_options.json) {
            m_io.out << QString::fromUtf8(
                resultJsonLine(refusedResult(path, reason), QStringLiteral("not taken in")));
            m_io.out.flush();
        }
    }

    QString reportName() const
    {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString name = QStringLiteral("DeliverReport-%1.txt").arg(stamp);
        for (int n = 2; QFileInfo::exists(QDir(m_out).filePath(name)); ++n)
            name = QStringLiteral("DeliverReport-%1-%2.txt").arg(stamp).arg(n);
        return name;
    }

    void startPass(std::unique_ptr<JobList> todolist, const PassSettings& planned)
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
                replaceable.insert(outputPathKey(QDir(m_out).filePath(output)));
            JournalEntry started {m_unitOf.at(row), job, JobState::Started, {}, {}, {}};
            for (const QString& output : buildRender(*row, planned).outputs)
                started.outputs << belowOut(output);
            if (row->isStemMaster != Role::Stem) {
                for (const QString& file : m_units.at(started.unit))
                    started.files << below(file);
            }
            if (!journal(started))
                return;
        }
        m_host = std::make_unique<WatchHost>(m_io.err, m_io.errIsTerminal, m_options.quiet);
        m_host->setOutputFolder(m_out);
        m_runner = std::make_unique<Runner>(*m_todolist, m_prefs, *m_host);
        if (canDraw())
            m_runner->setCertificateWriter(std::make_shared<PdfCertificates>());
        m_runner->setShardReport(reportName(), planned.mappings);
        m_runner->setReplaceable(std::move(replaceable));
        m_runner->setJobs(m_options.jobs ? m_options.jobs->toInt() : QThread::idealThreadCount());
        m_host->setOnResult([this] { takeEnded(false); });
        // The runner tells its end from inside itself: it is let go after.
        m_host->setOnFinished([this] {
            QMetaObject::invokeMethod(
                this, [this] { passEnded(); }, Qt::QueuedConnection);
        });
        m_runner->render_the_stuff(PassJob::Render);
    }

    bool journal(const JournalEntry& entry)
    {
        const Status written = m_journal.append(entry);
        if (written)
            return true;
        // Without its journal a restart would deliver again what was delivered.
        tell(QStringLiteral("tonvale-cli: ") + written.error() + QStringLiteral("\nThe watch stops."));
        m_status = 1;
        stop();
        return false;
    }

    // Journals and tells every job whose delivery has ended; at the pass's
    // end, also those it never reached.
    void takeEnded(bool passOver)
    {
        if (!m_todolist)
            return;
        const std::vector<ClipInfo*> rows = rowClips(displayList(*m_todolist, m_applytoother));
        std::vector<JobResult> results;
        for (size_t i = 0; i < rows.size(); ++i) {
            ClipInfo* row = rows[i];
            if (m_told.count(row) || (!passOver && row->delivery == DeliveryOutcome::None))
                continue;
            if (results.empty())
                results = jobResults(*m_todolist, m_prefs);
            const JobResult& result = results[i];
            JobState state = stateOf(row->delivery);
            QString reason = result.notDelivered;
            if (row->delivery == DeliveryOutcome::None) {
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
                    reason = said.isEmpty()
                        ? QStringLiteral("the delivery could not start")
                        : QString(said.last()).replace(QLatin1Char('\n'), QLatin1Char(' '));
                }
            }
            m_told.insert(row);
            JournalEntry ended {m_unitOf.at(row), below(row->jobPath()), state, reason, {}, {}};
            for (const QString& output : result.outputs)
                ended.outputs << belowOut(output);
            if (state == JobState::Failed)
                m_failed.insert(ended.unit);
            const QString path = QDir::toNativeSeparators(row->jobPath());
            switch (state) {
            case JobState::Delivered:
                tell(QStringLiteral("Delivered: %1 -> %2")
                         .arg(path, ended.outputs.join(QStringLiteral(", "))));
                break;
            case JobState::Kept:
                tell(QStringLiteral("Kept, its output already exists: %1 (--overwrite replaces it)")
                         .arg(path));
                break;
            default: {
                QString said = jobStateText(state);
                said[0] = said[0].toUpper();
                tell(QStringLiteral("%1: %2: %3").arg(said, path, reason));
                break;
            }
            }
            if (m_options.json) {
                m_io.out << QString::fromUtf8(resultJsonLine(result, jobStateText(state)));
                m_io.out.flush();
            }
            if (!journal(ended))
                return;
        }
    }

    void passEnded()
    {
        takeEnded(true);
        for (const auto& [signature, files] : m_units) {
            if (m_journal.finished(signature)) {
                for (const QString& file : files)
                    m_done[file] = m_arrivals.stamp(file);
            }
        }
        m_runner.reset();
        m_host.reset();
        m_todolist.reset();
        m_units.clear();
        m_unitOf.clear();
        if (m_stopping) {
            m_loop.quit();
            return;
        }
        // What arrived meanwhile is looked at now.
        m_lastLook.clear();
        poll();
    }

    const CliOptions& m_options;
    CliStreams m_io;
    Prefs& m_prefs;
    WatchJournal& m_journal;
    const QString m_in;
    const QString m_out;
    QEventLoop& m_loop;
    const qint64 m_settle;
    const qint64 m_setWait;
    QElapsedTimer m_clock;
    QTimer m_timer;
    Arrivals m_arrivals;
    std::map<QString, FileStamp> m_done; // files of finished units, as they were then
    std::map<QString, FileStamp> m_refused; // not taken in, as they were then
    std::set<QString> m_failed; // units that failed in this run: taken again when changed
    QStringList m_channelTags; // of the mappings: a file so named belongs to a set
    QString m_lastLook; // the pending files the last intake looked at
    qint64 m_holdUntil = 0; // when the first held set's wait ends; 0: none held
    bool m_stopping = false;
    int m_status = 0;

    // The pass that runs.
    std::unique_ptr<JobList> m_todolist;
    std::unique_ptr<WatchHost> m_host;
    std::unique_ptr<Runner> m_runner;
    bool m_applytoother = false;
    std::unordered_map<const ClipInfo*, QString> m_unitOf; // entry -> its unit's signature
    std::unordered_map<QString, QStringList> m_units; // signature -> source files
    std::unordered_set<const ClipInfo*> m_told; // rows whose end is journaled
};

} // namespace

int runWatch(const CliOptions& options, CliStreams io)
{
    const QString in = QDir::cleanPath(QFileInfo(options.paths.front()).absoluteFilePath());
    if (!QFileInfo(in).isDir())
        return cliFail(io.err, QStringLiteral("watch takes a folder: %1 is none.").arg(options.paths.front()),
            kWatchUsage);
    const QString out = QDir::cleanPath(QFileInfo(options.out).absoluteFilePath());
    // Deliveries inside the watched folder would come back as sources, and a
    // watched folder inside the deliveries would be among them.
    if (liesIn(out, in) || liesIn(in, out))
        return cliFail(io.err,
            QStringLiteral(
                "The output folder %1 and the watched folder %2 must lie apart, neither inside the "
                "other.")
                .arg(QDir::toNativeSeparators(out), QDir::toNativeSeparators(in)),
            kWatchUsage);
    if (!QDir().mkpath(out))
        return cliFail(io.err, QStringLiteral("Cannot create the output folder ") + out, kWatchUsage);

    TerminalHost host(io.err, io.errIsTerminal, options.quiet);
    Prefs prefs;
    const Status chosen = loadCliSettings(prefs, options, host);
    if (!chosen)
        return cliFail(io.err, chosen.error(), kWatchUsage);
    if (const auto problem = chooseCliTools(prefs, io.err))
        return cliFail(io.err, *problem, kWatchUsage);
    if (options.overwrite)
        prefs.setFlag(QStringLiteral("skipexisting"), false);
    prefs.setText(QStringLiteral("lastinputloc"), in);
    prefs.setText(QStringLiteral("lastloc"), out);

    // Two watches on one journal would deliver each job twice.
    QLockFile lock(QDir(out).filePath(QStringLiteral(".TonvaleWatch.lock")));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        qint64 pid = 0;
        QString hostName, application;
        lock.getLockInfo(&pid, &hostName, &application);
        return cliFail(io.err,
            QStringLiteral("Another watch delivers into %1 (process %2 on %3).")
                .arg(QDir::toNativeSeparators(out))
                .arg(pid)
                .arg(hostName),
            kWatchUsage);
    }
    WatchJournal journal;
    if (const Status opened = journal.open(out); !opened)
        return cliFail(io.err, opened.error(), 1);
    if (journal.unreadableLines() > 0)
        host.warn(
            QStringLiteral("%1 line(s) of the watch journal could not be read (cut off by a crash?) and are "
                           "passed over.")
                .arg(journal.unreadableLines()));

    QEventLoop loop;
    Watcher watcher(options, io, prefs, journal, in, out, loop);
    InterruptWatch interrupt([&watcher] { watcher.stop(); });
    if (!options.quiet) {
        io.err << "Watching " << QDir::toNativeSeparators(in) << " for files whose size and time hold for "
               << options.settleSeconds << " s (sets wait up to " << options.setWaitSeconds
               << " s for their members); deliveries go into " << QDir::toNativeSeparators(out)
               << ". Stop with Ctrl-C or SIGTERM.\n";
        io.err.flush();
    }
    QTimer::singleShot(0, &watcher, [&watcher] { watcher.start(); });
    loop.exec();
    if (!options.quiet && interrupt.interrupted()) {
        io.err << "The watch stopped.\n";
        io.err.flush();
    }
    if (watcher.status() != 0)
        return watcher.status();
    // Stopped as asked (Ctrl-C, SIGTERM); a lost terminal or output pipe is
    // told as a shell tells it, so a service manager restarts the watch.
    const int signal = interrupt.signal();
    return signal == SIGINT || signal == SIGTERM ? 0 : 128 + signal;
}
