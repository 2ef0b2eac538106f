/*
 * Keeps the lasting record of what became of each delivery job, and separately tracks how long
 * each file has gone unchanged. Opening the journal replays its readable lines through the same
 * take() that append() uses, so the state after a restart follows from the lines on disk. That
 * state is keyed by unit signatures made from paths and stamps, so a changed source counts as a
 * new unit with no history. open() has to succeed before append(), which writes to the file that
 * open() leaves open.
 */
#include "watch/watchjournal.h"

#include "util/outsidefile.h"
#include "util/outsidejson.h"
#include "util/writeguard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace {

using JournalJson = nlohmann::ordered_json;

// These words are the file format. Writing and reading both go through this table, so rewording an
// entry would make lines written with the old word unreadable. A new state needs an entry here and
// a larger array size.
constexpr std::array<std::pair<JobState, const char*>, 7> kStateNames {{
    {JobState::Started, "started"},
    {JobState::Delivered, "delivered"},
    {JobState::Kept, "kept"},
    {JobState::NotDelivered, "not delivered"},
    {JobState::Failed, "failed"},
    {JobState::Stopped, "stopped"},
    {JobState::Replaced, "replaced"},
}};

std::optional<JobState> stateNamed(const std::string& name)
{
    for (const auto& [state, text] : kStateNames) {
        if (name == text)
            return state;
    }
    return std::nullopt;
}

JournalJson journalList(const QStringList& items)
{
    JournalJson list = JournalJson::array();
    for (const QString& item : items)
        list.push_back(item.toStdString());
    return list;
}

} // namespace

QString jobStateText(JobState state)
{
    for (const auto& [s, text] : kStateNames) {
        if (s == state)
            return QString::fromLatin1(text);
    }
    return {};
}

bool isFinalState(JobState state)
{
    // Started is not final, so a job cut off between its "started" line and its end is taken again
    // after a restart.
    return state == JobState::Delivered || state == JobState::Kept || state == JobState::NotDelivered
        || state == JobState::Replaced;
}

FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    // A missing file keeps the default size of -1, so its stamp differs from that of an existing
    // empty file, whose size is 0.
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString unitSignature(const std::vector<std::pair<QString, FileStamp>>& files)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The order of the files counts: the same files listed the other way round give another
    // signature. A file "a.wav" of size 10 modified at 5 is hashed as its path, a line break, "10
    // 5" and a line break.
    for (const auto& [path, stamp] : files) {
        hash.addData(path.toUtf8());
        hash.addData(QStringLiteral("\n%1 %2\n").arg(stamp.size).arg(stamp.modified).toUtf8());
    }
    // Sixteen hex digits keep 64 bits of the hash, short enough to repeat on each journal line.
    return QString::fromLatin1(hash.result().toHex().left(16));
}

void Arrivals::observe(const std::map<QString, FileStamp>& present, qint64 now)
{
    // Built afresh from what is present, so a file that went away and came back starts its settle
    // time again.
    std::map<QString, Seen> next;
    for (const auto& [path, stamp] : present) {
        const auto known = m_files.find(path);
        // An unchanged stamp carries its first sighting over. Seen at 1000 and again at 2500 it
        // still counts from 1000; with another size or time at 2500 it counts from 2500.
        if (known != m_files.end() && known->second.stamp == stamp)
            next.emplace(path, known->second);
        else
            next.emplace(path, Seen {stamp, now});
    }
    m_files = std::move(next);
}

bool Arrivals::settled(const QString& path, qint64 now, qint64 settle) const
{
    const auto found = m_files.find(path);
    // With a first sighting at 1000 and a settle time of 2000 this is false at 2999 and true at
    // 3000. A path absent from the last observe() is not settled.
    return found != m_files.end() && now - found->second.since >= settle;
}

qint64 Arrivals::settlesAt(const QString& path, qint64 settle) const
{
    const auto found = m_files.find(path);
    // 0 stands for a path that the last observe() did not see.
    return found == m_files.end() ? 0 : found->second.since + settle;
}

FileStamp Arrivals::stamp(const QString& path) const
{
    const auto found = m_files.find(path);
    return found == m_files.end() ? FileStamp {} : found->second.stamp;
}

QStringList Arrivals::files() const
{
    QStringList paths;
    for (const auto& entry : m_files)
        paths << entry.first;
    return paths;
}

QString WatchJournal::fileName()
{
    return QStringLiteral("TonvaleWatch.journal");
}

std::optional<JournalEntry> parseJournalLine(const QByteArray& bytes)
{
    const auto line = outsidejson::parse(bytes);
    if (!line || !line->is_object())
        return std::nullopt;
    const auto stateText = outsidejson::text(*line, "state");
    const auto state = stateText ? stateNamed(stateText->toStdString()) : std::nullopt;
    const auto unit = outsidejson::text(*line, "unit");
    const auto job = outsidejson::text(*line, "job");
    // These three are what take() files an entry under, so a line lacking one is rejected whole. A
    // missing reason merely stays empty.
    if (!state || !unit || !job)
        return std::nullopt;
    JournalEntry entry;
    entry.unit = *unit;
    entry.job = *job;
    entry.state = *state;
    entry.reason = outsidejson::text(*line, "reason").value_or(QString());
    // Both lists are filled through pointers into the entry. An absent key leaves its list empty,
    // but a value that is not an array, or one bad name in it, rejects the line.
    for (const auto& [key, list] :
        {std::pair {"outputs", &entry.outputs}, std::pair {"files", &entry.files}}) {
        const auto found = line->find(key);
        if (found == line->end())
            continue;
        if (!found->is_array())
            return std::nullopt;
        for (const JournalJson& item : *found) {
            // Outputs are replaced by a later delivery: none may lead out of the folder.
            const auto name = item.is_string() ? nameBeneath(QString::fromStdString(item.get<std::string>()))
                                               : std::nullopt;
            if (!name)
                return std::nullopt;
            *list << *name;
        }
    }
    return entry;
}

Status WatchJournal::open(const QString& folder)
{
    const QString path = QDir(folder).filePath(fileName());
    m_path = path;
    const auto refused = [&path](const QString& what, const QString& why) {
        return Status::failure(
            QStringLiteral("Cannot %1 the watch journal %2: %3. Remove it or choose another "
                           "output folder.")
                .arg(what, QDir::toNativeSeparators(path), why));
    };
    // Stays true for a missing or empty journal, so no blank line is put at its start.
    bool endsWithBreak = true;
    if (fileKindAt(path) != FileKind::Missing) {
        const Result<int> opened = openBeneath(folder, fileName());
        if (!opened)
            return refused(QStringLiteral("read"), opened.error());
        QFile in;
        if (!in.open(*opened, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return refused(QStringLiteral("read"), in.errorString());
        // Line by line, each bounded as one JSON text: a journal grows with its folder.
        QByteArray pending;
        bool overlong = false;
        const auto takeLine = [this, &overlong](const QByteArray& raw) {
            const QByteArray line = raw.trimmed();
            // Reached at the break that ends an overlong line: what is left of it is dropped
            // unparsed, and the line counts once however many chunks it spanned.
            if (overlong) {
                ++m_unreadable;
                overlong = false;
            } else if (!line.isEmpty()) {
                if (const auto entry = parseJournalLine(line))
                    take(*entry);
                else
                    ++m_unreadable;
            }
        };
        while (true) {
            const QByteArray chunk = in.read(1 << 16);
            // An empty read means the end or a failure; the file's error state tells them apart.
            if (chunk.isEmpty()) {
                if (in.error() != QFileDevice::NoError)
                    return refused(QStringLiteral("read"), in.errorString());
                break;
            }
            // Overwritten by each chunk, so after the loop it describes the last byte of the file.
            endsWithBreak = chunk.endsWith('\n');
            pending += chunk;
            qsizetype from = 0;
            for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', from)) {
                takeLine(pending.mid(from, end - from));
                from = end + 1;
            }
            // What remains is the start of a line whose break comes in a later chunk.
            pending.remove(0, from);
            // Dropping the part read so far bounds the memory one line can take; the flag makes
            // takeLine() discard the rest.
            if (pending.size() > outsidejson::kMaxBytes) {
                overlong = true;
                pending.clear();
            }
        }
        // A last line without its break is still tried: if just the break was lost, the entry
        // counts.
        if (!pending.isEmpty() || overlong)
            takeLine(pending);
    }
    const Result<int> appending = openForAppending(path);
    if (!appending)
        return refused(QStringLiteral("write"), appending.error());
    if (!m_file.open(*appending, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
        return refused(QStringLiteral("write"), m_file.errorString());
    // A line cut off by a crash is ended, so the next one stands on its own.
    if (!endsWithBreak)
        m_file.write("\n");
    return success();
}

QStringList WatchJournal::deliveredUnits(const QString& job) const
{
    QStringList units;
    for (auto unit = m_jobs.cbegin(); unit != m_jobs.cend(); ++unit) {
        const auto state = unit->constFind(job);
        if (state != unit->cend() && state.value() == JobState::Delivered)
            units << unit.key();
    }
    // QHash iterates in no fixed order; sorting gives the same list for the same journal.
    units.sort();
    return units;
}

bool WatchJournal::finished(const QString& signature) const
{
    const auto found = m_jobs.constFind(signature);
    // An unknown signature has to be caught here, as all_of() is true for an empty range.
    if (found == m_jobs.constEnd() || found->isEmpty())
        return false;
    return std::all_of(found->cbegin(), found->cend(), isFinalState);
}

Status WatchJournal::append(const JournalEntry& entry)
{
    JournalJson line = JournalJson::object();
    line["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    line["unit"] = entry.unit.toStdString();
    line["job"] = entry.job.toStdString();
    line["state"] = jobStateText(entry.state).toStdString();
    if (!entry.reason.isEmpty())
        line["reason"] = entry.reason.toStdString();
    if (!entry.files.isEmpty())
        line["files"] = journalList(entry.files);
    if (!entry.outputs.isEmpty())
        line["outputs"] = journalList(entry.outputs);
    // Compact output escapes line breaks inside strings, so an entry stays on one line. The
    // replace handler substitutes invalid UTF-8 where the default would throw.
    const QByteArray bytes
        = QByteArray::fromStdString(line.dump(-1, ' ', false, JournalJson::error_handler_t::replace)) + '\n';
    const auto failed = [this](const QString& why) {
        return Status::failure(QStringLiteral("Cannot write the watch journal %1: %2")
                                   .arg(QDir::toNativeSeparators(m_path), why));
    };
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        return failed(m_file.errorString());
#if defined(Q_OS_UNIX)
    // flush() hands the bytes to the system; fsync() waits until they are on the disk.
    if (::fsync(m_file.handle()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
#else
    if (const Status synced = syncToDisk(m_path); !synced)
        return synced;
#endif
    // Memory follows the disk: after a failed write or sync the earlier state stands, and the
    // caller gets the failure.
    take(entry);
    return success();
}

void WatchJournal::take(const JournalEntry& entry)
{
    // The last line about a job in a unit wins, so "started" followed by "delivered" leaves it
    // delivered.
    m_jobs[entry.unit][entry.job] = entry.state;
    // A delivery made again from a grown set: its files are gone.
    if (entry.state == JobState::Replaced) {
        QStringList& known = m_outputs[entry.job];
        for (const QString& output : entry.outputs)
            known.removeAll(output);
    }
    // Only what the job wrote is its own: not what it found there and kept.
    if (entry.state == JobState::Delivered) {
        // Outputs add up over a job's deliveries, across units. One that wrote "a" and a later one
        // that wrote "a" and "b" leave "a", "b", until a "replaced" line names one of them.
        QStringList& known = m_outputs[entry.job];
        for (const QString& output : entry.outputs) {
            if (!known.contains(output))
                known << output;
        }
    }
}
