/*
 * Takes files into the job list: duplicates are dropped, worker threads read the rest, and
 * IntakeRun::advance appends the records in path order on the caller's thread. The owner calls
 * advance again whenever onRead wakes it, until it returns true; runIntake does it all in one
 * waiting call. Stamps are written on a separate single-thread pool. Once all reads are consumed
 * and no stamp is left, finish sorts the list and then groups it.
 */
#include "joblist/intake.h"

#include "joblist/clipreads.h"
#include "media/parsewav.h"
#include "settings/prefs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <tuple>

// Must run before grouping, which finds sets by succession and stores list indices that a later
// sort would make wrong. Files with equal folder and start are ordered by name.
void sortJobOrder(JobList& todolist)
{
    std::stable_sort(todolist.begin(), todolist.end(), [](const auto& a, const auto& b) {
        return std::tie(a->folder, a->startSecs, a->fn) < std::tie(b->folder, b->startSecs, b->fn);
    });
}

bool isFrameRate(const QString& rate)
{
    return !rate.isEmpty() && !rate.contains(QLatin1String("unknown")) && rate != QLatin1String("0");
}

bool hasFrameRate(const ClipInfo& clip, const Prefs& prefs)
{
    return isFrameRate(clip.fps) || isFrameRate(frameRateFromName(clip.basename, prefs));
}

namespace {

// One file, however it was named: relative or absolute, through a link, or
// given both on its own and inside a folder given.
QString fileIdentity(const QString& path)
{
    // canonicalFilePath resolves links but is empty for a file that does not exist, hence the
    // cleaned absolute path as a substitute.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Each file once, and none already in the list: a file measured twice would
// then be refused as a name clash with itself.
QStringList distinctNewFiles(const QStringList& paths, const JobList& todolist)
{
    QSet<QString> seen;
    for (const auto& clip : todolist)
        seen.insert(fileIdentity(clip->fullpath));
    QStringList out;
    for (const QString& path : paths) {
        const QString id = fileIdentity(path);
        if (!seen.contains(id)) {
            seen.insert(id);
            out << path;
        }
    }
    return out;
}

} // namespace

IntakeRun::IntakeRun(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks, int readers, std::function<void()> onRead)
    : m_paths(distinctNewFiles(paths, todolist))
    , m_ctx(ctx)
    , m_prefs(prefs)
    , m_todolist(todolist)
    , m_hooks(hooks)
{
    // A file is changed only once it is taken in: not when it is refused or
    // stops the intake. Stamping happens as records are appended.
    ClipContext reading = ctx;
    reading.stampWav = false;
    // A copy is kept before onRead is moved into the readers, as finished stamps must wake the
    // owner too.
    m_onRead = onRead;
    m_reads = std::make_unique<ClipReads>(m_paths, reading, readers, std::move(onRead));
    m_stamps = std::make_unique<QThreadPool>();
    m_stamps->setMaxThreadCount(1);
    m_stampsLeft = std::make_shared<std::atomic<int>>(0);
}

IntakeRun::~IntakeRun()
{
    m_reads.reset();
    m_stamps->waitForDone(); // a stamp is never cut off mid-write
}

bool IntakeRun::pending() const
{
    return !m_done && m_reads && m_next < m_reads->size() && m_reads->ready(m_next);
}

bool IntakeRun::advance(bool wait, int budgetMs)
{
    // A hook that calls back into advance gets false at once, so records are not appended out of
    // turn.
    if (m_done || m_advancing)
        return m_done;
    m_advancing = true;
    QElapsedTimer clock;
    clock.start();
    const bool sameAsSource = m_ctx.colorsystem == QLatin1String("0");
    // The budget is checked before each record, so one record may overrun it, and a budget of 0
    // appends nothing.
    while (!m_done && m_next < m_reads->size() && (budgetMs < 0 || clock.elapsed() < budgetMs)) {
        std::optional<ClipRead> made = m_reads->take(m_next, wait);
        // Empty means the next file is not read yet. Stopping here, even if later files are ready,
        // keeps the path order.
        if (!made)
            break;
        const QString& path = m_paths[m_next++];
        if (!*made) {
            m_result.failures.push_back({path, made->error()});
            continue;
        }
        // `made` holds a result that holds the owning pointer, hence three dereferences to reach
        // the record.
        if (sameAsSource && !hasFrameRate(***made, m_prefs)) {
            if (!m_ctx.fallbackRate.isEmpty()) {
                ClipInfo& clip = ***made;
                clip.fps = m_ctx.fallbackRate;
                clip.fpsFallback = true;
                m_result.fallbackRate << path;
            } else if (m_ctx.refuseWithoutRate) {
                m_result.withoutRate << path;
                continue;
            } else {
                m_result.noRate = path;
                m_done = true;
                // Further use of m_reads in this call is guarded by m_done, which is why that is
                // set first.
                m_reads.reset(); // the files after it are not wanted
                break;
            }
        }
        if (m_ctx.stampWav) {
            if (std::function<void()> stamp = startStamp(***made)) {
                // Counted before the start, so a quick stamp cannot lower the counter before it
                // was raised.
                ++*m_stampsLeft;
                m_stamps->start([stamp = std::move(stamp), left = m_stampsLeft, wake = m_onRead] {
                    stamp();
                    // Lowered before the wake: otherwise the owner could wake after the last
                    // stamp, still see 1, and get no further cue to finish.
                    --*left;
                    if (wake)
                        wake();
                });
            }
        }
        // The record is moved away here, so the rate check and startStamp must come before.
        m_todolist.push_back(std::move(made->value()));
        ++m_result.added;
        if (m_hooks.progress)
            m_hooks.progress();
    }
    // Also true at once for an empty path list, so sorting and grouping still run. Without `wait`,
    // stamps still running leave the intake open for a later call.
    if (!m_done && m_next == m_reads->size()) {
        if (wait)
            m_stamps->waitForDone();
        if (*m_stampsLeft == 0)
            finish();
    }
    m_advancing = false;
    return m_done;
}

void IntakeRun::finish()
{
    sortJobOrder(m_todolist);
    // With a group hook, result().grouping keeps its default values.
    if (m_hooks.group)
        m_hooks.group();
    else
        m_result.grouping = checkforgroup(m_todolist, m_prefs);
    m_done = true;
}

IntakeResult runIntake(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks, int readers)
{
    IntakeRun run(paths, ctx, prefs, todolist, hooks, readers);
    run.advance(true);
    return run.result();
}

QString notTakenInLines(const std::vector<IntakeFailure>& failures)
{
    QStringList lines;
    for (const IntakeFailure& f : failures)
        lines << QStringLiteral("Not taken in: ") + QDir::toNativeSeparators(f.path) + QStringLiteral(": ")
                + f.reason;
    return lines.join(QLatin1Char('\n'));
}

QString failureMessage(const std::vector<IntakeFailure>& failures)
{
    QString text = failures.size() == 1
        ? QStringLiteral("This file could not be loaded and was left out:\n")
        : QStringLiteral("These %1 files could not be loaded and were left out:\n").arg(failures.size());
    for (const IntakeFailure& f : failures) {
        QString reason = f.reason;
        // An empty reason has no first letter to raise.
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        text += QLatin1Char('\n') + QDir::toNativeSeparators(f.path) + QStringLiteral("\n    ") + reason
            + QLatin1Char('\n');
    }
    text += QStringLiteral("\nThe other files are loaded. Check the files above (a damaged or unfinished "
                           "copy, or a format the program cannot read) and load them again.");
    return text;
}

QString noRateMessage()
{
    return QStringLiteral("Cound not find FPS in clip, set manual and reload clips");
}
