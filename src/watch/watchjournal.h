#pragma once

#include "util/result.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

// What a watched folder's delivery did with a job, as its journal keeps it.
// Replaced: an earlier delivery of a job whose set grew, made again whole.
enum class JobState { Started, Delivered, Kept, NotDelivered, Failed, Stopped, Replaced };

QString jobStateText(JobState state);
// A job in one of these states is not taken again while its sources stay as
// they are, not even after a restart; a failed or stopped one is, after one.
bool isFinalState(JobState state);

// What tells one version of a file from the next.
struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0; // ms since the epoch
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path);

// One version of a unit's sources: their paths (below the watched folder) and
// stamps, in the unit's order. Another version of any file is another value.
QString unitSignature(const std::vector<std::pair<QString, FileStamp>>& files);

// A file's stamps over time: when it last changed, so a file still being
// copied in is told from one that has arrived.
class Arrivals {
public:
    // The files present at `now` (ms) with their stamps; those gone are forgotten.
    void observe(const std::map<QString, FileStamp>& present, qint64 now);
    // Its stamp has held for `settle` ms.
    bool settled(const QString& path, qint64 now, qint64 settle) const;
    // When it settles (or settled): its last change plus `settle`.
    qint64 settlesAt(const QString& path, qint64 settle) const;
    FileStamp stamp(const QString& path) const;
    QStringList files() const;

private:
    struct Seen {
        FileStamp stamp;
        qint64 since = 0;
    };
    std::map<QString, Seen> m_files;
};

// One line of the journal.
struct JournalEntry {
    QString unit; // the unit's signature
    QString job; // its job path below the watched folder
    JobState state = JobState::Started;
    QString reason; // why not delivered, failed or stopped
    QStringList outputs; // below the output folder: written, or to be written when started
    QStringList files; // started: the unit's sources below the watched folder
};

// One line of a journal, checked: its state, unit and job, and names of
// outputs and files that stay below their folders; nullopt when it is not such a line.
std::optional<JournalEntry> parseJournalLine(const QByteArray& bytes);

// The journal of a watched folder's deliveries, one JSON line per job and
// state, appended and flushed to disk line by line, so a restart after a crash
// knows what was started and what was finished.
class WatchJournal {
public:
    static QString fileName();

    // Reads the journal in the folder (a line cut off by a crash is passed
    // over) and opens it for appending.
    Status open(const QString& folder);
    int unreadableLines() const { return m_unreadable; }
    // Every job begun under this signature reached a final state.
    bool finished(const QString& signature) const;
    // The outputs that deliveries of this job wrote before ("delivered" lines).
    QStringList outputsOf(const QString& job) const { return m_outputs.value(job); }
    // The units whose last word on this job is "delivered".
    QStringList deliveredUnits(const QString& job) const;
    Status append(const JournalEntry& entry);

private:
    void take(const JournalEntry& entry);

    QString m_path;
    QFile m_file; // opened from a descriptor: it knows no name
    int m_unreadable = 0;
    QHash<QString, QHash<QString, JobState>> m_jobs; // signature -> job -> last state
    QHash<QString, QStringList> m_outputs;
};
