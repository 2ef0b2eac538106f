#pragma once

#include "outputs/jobresults.h"
#include "util/result.h"
#include "watch/watchjournal.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CertificateWriter;
class PassHost;
class Prefs;
class Runner;
struct PlanUnit;
struct PassSettings;

// How a folder is watched. Both folders absolute and clean.
struct WatchSettings {
    QString in;
    QString out;
    double settleSeconds = 2;
    double setWaitSeconds = 30;
    int jobs = 0; // ffmpeg runs at once; 0: the cores
    QString fallbackRate; // for files that name no frame rate; "" none
};

// What a watch tells its front end.
class WatchEvents {
public:
    virtual ~WatchEvents() = default;
    // A line for the user: a job's end, a set's wait, a refusal, a failure.
    virtual void said(const QString& line) = 0;
    // A settled file that could not be taken in (told once per version).
    virtual void notTakenIn(const QString& path, const QString& reason)
    {
        (void)path;
        (void)reason;
    }
    // A job's delivery ended (journaled before this is called).
    virtual void jobEnded(const JobResult& result, JobState state)
    {
        (void)result;
        (void)state;
    }
    // The watch has stopped: after stop(), or when it cannot go on.
    virtual void stopped() { }
};

// Why a folder cannot be watched into that output folder, or nothing: they
// must lie apart, neither inside the other.
std::optional<QString> watchFoldersProblem(const QString& in, const QString& out);

// Keeps a folder delivered: a loop of ordinary delivery passes over what has
// settled. A file is taken once its size and time have held for the settle
// time and it reads to its end; a set or a stem waits for its members up to the
// set wait. The journal in the output folder makes a restart finish what was
// started and skip what was delivered; a source that changes is delivered
// again over its own earlier delivery.
class WatchDriver : public QObject {
public:
    // A pass host for each pass, as the front end shows passes.
    using HostFactory = std::function<std::unique_ptr<PassHost>()>;

    WatchDriver(WatchSettings settings, Prefs& prefs, WatchEvents& events, HostFactory makeHost);
    ~WatchDriver() override;

    // Takes the output folder: creates it and locks it against a second watch.
    Status lock();
    // Reads the folder's journal; a damaged one is warned about in `warnings`.
    Status openJournal(QStringList& warnings);
    void setCertificateWriter(std::shared_ptr<const CertificateWriter> writer)
    {
        m_certificates = std::move(writer);
    }

    void start();
    // The running pass is cancelled as the window's Cancel does it; what it had
    // finished stays delivered and journaled. events.stopped() follows.
    void stop();
    // 0, or 1 when the watch stopped on a failure of its own (its journal).
    int status() const { return m_status; }

private:
    class PassHostTap;

    QString below(const QString& path) const;
    QString belowOut(const QString& path) const;
    void poll();
    void holdUntil(qint64 when);
    void takeIn(qint64 now);
    QString lacks(const PlanUnit& unit) const;
    bool mayGrow(const PlanUnit& unit) const;
    void replaceEarlier();
    bool waits(const PlanUnit& unit, qint64 now);
    void refuse(const QString& path, const QString& reason);
    QString reportName() const;
    void startPass(std::unique_ptr<JobList> todolist, const PassSettings& planned);
    bool journal(const JournalEntry& entry);
    void takeEnded(bool passOver);
    void passEnded();
    void finish();

    const WatchSettings m_settings;
    Prefs& m_prefs;
    WatchEvents& m_events;
    HostFactory m_makeHost;
    std::shared_ptr<const CertificateWriter> m_certificates;
    std::unique_ptr<QLockFile> m_lock;
    WatchJournal m_journal;
    const qint64 m_settle;
    const qint64 m_setWait;
    QElapsedTimer m_clock;
    QTimer m_timer;
    Arrivals m_arrivals;
    std::map<QString, FileStamp> m_done; // files of finished units, as they were then
    std::map<QString, FileStamp> m_refused; // not taken in, as they were then
    std::set<QString> m_failed; // units that failed in this run: taken again when changed
    QStringList m_channelTags; // of the mappings: a file so named belongs to a set
    std::vector<QStringList> m_tagSets; // the same, mapping by mapping
    QString m_lastLook; // the pending files the last intake looked at
    qint64 m_holdUntil = 0; // when the first held set's wait ends; 0: none held
    bool m_stopping = false;
    int m_status = 0;

    // The pass that runs.
    std::unique_ptr<JobList> m_todolist;
    std::unique_ptr<PassHostTap> m_host;
    std::unique_ptr<Runner> m_runner;
    bool m_applytoother = false;
    std::unordered_map<const ClipInfo*, QString> m_unitOf; // entry -> its unit's signature
    std::unordered_map<QString, QStringList> m_units; // signature -> source files
    std::unordered_set<const ClipInfo*> m_told; // rows whose end is journaled
    // Jobs delivered again whose earlier units go when the pass is over.
    struct Replacement {
        QString job;
        QStringList earlier; // their units
        QStringList stale; // their outputs the new delivery did not write
    };
    std::vector<Replacement> m_replacing;
    QStringList m_passOutputs; // below the output folder: what this pass delivered
};
