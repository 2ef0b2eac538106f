#include "watch/watchjournal.h"

#include "util/writeguard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <nlohmann/json.hpp>

namespace {

using JournalJson = nlohmann::ordered_json;

constexpr std::array<std::pair<JobState, const char*>, 6> kStateNames {{
    {JobState::Started, "started"},
    {JobState::Delivered, "delivered"},
    {JobState::Kept, "kept"},
    {JobState::NotDelivered, "not delivered"},
    {JobState::Failed, "failed"},
    {JobState::Stopped, "stopped"},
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

QStringList journalStrings(const JournalJson& list)
{
    QStringList items;
    if (!list.is_array())
        return items;
    for (const JournalJson& item : list) {
        if (item.is_string())
            items << QString::fromStdString(item.get<std::string>());
    }
    return items;
}

QString journalText(const JournalJson& line, const char* key)
{
    const auto found = line.find(key);
    return found != line.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                     : QString();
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
    return state == JobState::Delivered || state == JobState::Kept || state == JobState::NotDelivered;
}

FileStamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QString unitSignature(const std::vector<std::pair<QString, FileStamp>>& files)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& [path, stamp] : files) {
        hash.addData(path.toUtf8());
        hash.addData(QStringLiteral("\n%1 %2\n").arg(stamp.size).arg(stamp.modified).toUtf8());
    }
    return QString::fromLatin1(hash.result().toHex().left(16));
}

void Arrivals::observe(const std::map<QString, FileStamp>& present, qint64 now)
{
    std::map<QString, Seen> next;
    for (const auto& [path, stamp] : present) {
        const auto known = m_files.find(path);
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
    return found != m_files.end() && now - found->second.since >= settle;
}

qint64 Arrivals::settlesAt(const QString& path, qint64 settle) const
{
    const auto found = m_files.find(path);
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

Status WatchJournal::open(const QString& folder)
{
    m_file.setFileName(QDir(folder).filePath(fileName()));
    if (m_file.exists()) {
        QFile in(m_file.fileName());
        if (!in.open(QIODevice::ReadOnly))
            return Status::failure(QStringLiteral("Cannot read the watch journal %1: %2")
                                       .arg(QDir::toNativeSeparators(in.fileName()), in.errorString()));
        while (!in.atEnd()) {
            const QByteArray raw = in.readLine().trimmed();
            if (raw.isEmpty())
                continue;
            const JournalJson line = JournalJson::parse(raw.toStdString(), nullptr, false);
            const auto state = line.is_object() && line.contains("state") && line["state"].is_string()
                ? stateNamed(line["state"].get<std::string>())
                : std::nullopt;
            if (!state) {
                ++m_unreadable;
                continue;
            }
            JournalEntry entry;
            entry.unit = journalText(line, "unit");
            entry.job = journalText(line, "job");
            entry.state = *state;
            entry.outputs = journalStrings(line.value("outputs", JournalJson::array()));
            take(entry);
        }
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Status::failure(QStringLiteral("Cannot write the watch journal %1: %2")
                                   .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    // A line cut off by a crash is ended, so the next one stands on its own.
    if (m_file.size() > 0) {
        QFile tail(m_file.fileName());
        if (tail.open(QIODevice::ReadOnly) && tail.seek(tail.size() - 1) && tail.read(1) != "\n")
            m_file.write("\n");
    }
    return success();
}

bool WatchJournal::finished(const QString& signature) const
{
    const auto found = m_jobs.constFind(signature);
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
    const QByteArray bytes
        = QByteArray::fromStdString(line.dump(-1, ' ', false, JournalJson::error_handler_t::replace)) + '\n';
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        return Status::failure(QStringLiteral("Cannot write the watch journal %1: %2")
                                   .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString()));
    if (const Status synced = syncToDisk(m_file.fileName()); !synced)
        return synced;
    take(entry);
    return success();
}

void WatchJournal::take(const JournalEntry& entry)
{
    m_jobs[entry.unit][entry.job] = entry.state;
    // Only what the job wrote is its own: not what it found there and kept.
    if (entry.state == JobState::Delivered) {
        QStringList& known = m_outputs[entry.job];
        for (const QString& output : entry.outputs) {
            if (!known.contains(output))
                known << output;
        }
    }
}
