/*
 * Runs the watch command from its checks to its exit status. runWatch prepares folders, settings
 * and tools, takes the lock and opens the journal, then hands control to an event loop in which
 * WatchDriver works. The driver reports through TerminalWatchEvents, whose stopped() ends the
 * loop, and runWatch then derives the status from the driver or the signal.
 */
#include "cli/cliwatch.h"

#include "cli/interruptwatch.h"
#include "cli/terminalhost.h"
#include "plot/certificatepdf.h"
#include "settings/prefs.h"
#include "watch/watchdriver.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <csignal>

namespace {

// Exit status for what keeps the watch from starting, except a journal that cannot be opened,
// which gives 1.
constexpr int kWatchUsage = 2;

// What the watch says, on the terminal: lines on standard error, each job's
// end (and each file not taken in) as a JSON line with --json.
class TerminalWatchEvents : public WatchEvents {
public:
    TerminalWatchEvents(CliStreams io, bool json, QEventLoop& loop)
        : m_io(io)
        , m_json(json)
        , m_loop(loop)
    {
    }

    void said(const QString& line) override
    {
        m_io.err << line << '\n';
        // Flushed line by line, so that a reader at the other end of a pipe sees each one without
        // waiting for a full buffer.
        m_io.err.flush();
    }
    void notTakenIn(const QString& path, const QString& reason) override
    {
        if (!m_json)
            return;
        // Wrapped as a job result, so that refused files and ended jobs share one line format.
        m_io.out << QString::fromUtf8(
            resultJsonLine(refusedResult(path, reason), QStringLiteral("not taken in")));
        m_io.out.flush();
    }
    void jobEnded(const JobResult& result, JobState state) override
    {
        if (!m_json)
            return;
        m_io.out << QString::fromUtf8(resultJsonLine(result, jobStateText(state)));
        m_io.out.flush();
    }
    void stopped() override { m_loop.quit(); }

private:
    // Holds references, so the streams must outlive this object.
    CliStreams m_io;
    bool m_json;
    QEventLoop& m_loop;
};

} // namespace

int runWatch(const CliOptions& options, CliStreams io)
{
    // Needs at least one path in the options. Both folders are made absolute and clean before they
    // are compared.
    const QString in = QDir::cleanPath(QFileInfo(options.paths.front()).absoluteFilePath());
    if (!QFileInfo(in).isDir())
        return cliFail(io.err, QStringLiteral("watch takes a folder: %1 is none.").arg(options.paths.front()),
            kWatchUsage);
    const QString out = QDir::cleanPath(QFileInfo(options.out).absoluteFilePath());
    // Checked before the output folder is made, so a refused pair leaves no new folder behind.
    if (const auto problem = watchFoldersProblem(in, out))
        return cliFail(io.err, *problem, kWatchUsage);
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
    // Set after the settings are loaded, so the folders of this run replace the stored ones.
    prefs.setText(QStringLiteral("lastinputloc"), in);
    prefs.setText(QStringLiteral("lastloc"), out);

    WatchSettings settings;
    settings.in = in;
    settings.out = out;
    settings.settleSeconds = options.settleSeconds;
    settings.setWaitSeconds = options.setWaitSeconds;
    // Without a jobs option the driver gets 0.
    settings.jobs = options.jobs ? options.jobs->toInt() : 0;
    // applyChoices has set the project rate to "0" for this option; the rate itself reaches the
    // driver here.
    if (options.fps)
        settings.fallbackRate = *options.fps;

    // Declared before the events and the driver, so it is destroyed after them.
    QEventLoop loop;
    TerminalWatchEvents events(io, options.json, loop);
    WatchDriver watcher(settings, prefs, events,
        [&io, &options] { return std::make_unique<TerminalHost>(io.err, io.errIsTerminal, options.quiet); });
    if (canDraw())
        watcher.setCertificateWriter(std::make_shared<PdfCertificates>());
    // Locked before the journal is opened: a run that is refused the lock never touches it.
    if (const Status locked = watcher.lock(); !locked)
        return cliFail(io.err, locked.error(), kWatchUsage);
    QStringList warnings;
    if (const Status opened = watcher.openJournal(warnings); !opened)
        return cliFail(io.err, opened.error(), 1);
    for (const QString& warning : warnings)
        host.warn(warning);

    // Declared after the driver, so it is gone before the driver its callback uses. The first
    // signal asks for an orderly stop; a second one, other than SIGPIPE, ends the process at once.
    InterruptWatch interrupt([&watcher] { watcher.stop(); });
    if (!options.quiet) {
        io.err << "Watching " << QDir::toNativeSeparators(in) << " for files whose size and time hold for "
               << options.settleSeconds << " s (sets wait up to " << options.setWaitSeconds
               << " s for their members); deliveries go into " << QDir::toNativeSeparators(out)
               << ". Stop with Ctrl-C or SIGTERM.\n";
        io.err.flush();
    }
    // Started from inside the loop: a quit() before exec() has no effect, so a start that stopped
    // at once would leave the loop running.
    QTimer::singleShot(0, &watcher, [&watcher] { watcher.start(); });
    loop.exec();
    if (!options.quiet && interrupt.interrupted()) {
        io.err << "The watch stopped.\n";
        io.err.flush();
    }
    // A failure of the driver counts before the signal.
    if (watcher.status() != 0)
        return watcher.status();
    // Stopped as asked (Ctrl-C, SIGTERM); a lost terminal or output pipe is
    // told as a shell tells it, so a service manager restarts the watch.
    const int signal = interrupt.signal();
    // SIGHUP (1) gives 129 and SIGPIPE (13) gives 141.
    return signal == SIGINT || signal == SIGTERM ? 0 : 128 + signal;
}
