/*
 * Carries one command line from its arguments to an exit status. runCli hands watch,
 * verify-manifest, report merge and the lists to functions of their own; analyze, deliver and plan
 * share one path through settings, tools and loadFiles. That path ends in a printed plan or in a
 * Runner pass under a local event loop. The job list filled by loadFiles is what the Runner works
 * on and what the results are read from, while files that could not be taken in travel beside it
 * and join the results at the end. Results go to the output stream, messages and progress to the
 * error stream.
 */
#include "cli/clirun.h"

#include "cli/clilists.h"
#include "cli/climanifest.h"
#include "cli/clioptions.h"
#include "cli/clisettings.h"
#include "cli/clishard.h"
#include "cli/clisteps.h"
#include "cli/cliwatch.h"
#include "cli/interruptwatch.h"
#include "cli/terminalhost.h"
#include "ffmpegtools/tooltest.h"
#include "joblist/grouping.h"
#include "joblist/jobtable.h"
#include "joblist/takein.h"
#include "measure/outputclash.h"
#include "outputs/jobresults.h"
#include "pass/passsettings.h"
#include "pass/runner.h"
#include "pass/testmode.h"
#include "plot/certificatepdf.h"
#include "plot/plotfiles.h"
#include "settings/prefs.h"
#include "settings/presetchoice.h"
#include "util/appinfo.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <QThread>

namespace {

// The exit status of a run that could not start: bad usage, missing paths or tools. Status 1 is
// left for runs whose jobs or files went wrong, so a script can tell the two apart.
constexpr int kUsage = 2;

QStringList absolutePaths(const QStringList& paths)
{
    // Relative paths are taken from the current folder. cleanPath works on the text alone, so
    // "a/../b" becomes "b" without a look at the disk, and symbolic links are not resolved.
    QStringList absolute;
    for (const QString& path : paths)
        absolute.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return absolute;
}

// The window's intake for the given paths; files that cannot be taken in go to
// `refused`. Returns an exit status when the run cannot go on.
std::optional<int> loadFiles(const QStringList& paths, const CliOptions& options, Prefs& prefs,
    JobList& todolist, TerminalHost& host, QTextStream& err, std::vector<JobResult>& refused)
{
    ClipContext context = clipContextOf(prefs);
    context.stampWav = options.stamp;
    // One file without a frame rate leaves out itself, not the run.
    context.refuseWithoutRate = true;
    // With "0" no fallback is set here, so that a file naming no rate can end up among those left
    // out.
    if (options.fps && *options.fps != QLatin1String("0"))
        context.fallbackRate = *options.fps;
    const TakeIn run = takeIn(
        paths, context, prefs, todolist, {},
        [&host] { host.info(QStringLiteral("Please wait while files are scanned")); },
        options.jobs ? options.jobs->toInt() : 0);
    if (!run.refusal.isEmpty())
        return cliFail(err, run.refusal, kUsage);
    for (const QString& folder : run.skippedFolders)
        host.warn(QStringLiteral("Left out, an output folder of an earlier delivery: ")
            + QDir::toNativeSeparators(folder));
    // Asked after the warnings about skipped folders, so a user who named only folders of earlier
    // deliveries can see why nothing was found.
    if (run.nothingFound)
        return cliFail(err, QStringLiteral("No compatible clips found."), kUsage);

    const IntakeResult& intake = run.intake;
    for (const QString& message : run.refusedMessages())
        host.warn(message);
    for (const IntakeFailure& failure : intake.failures)
        refused.push_back(refusedResult(failure.path, failure.reason));
    const QString noRate = QStringLiteral("no frame rate in the file or its name; choose one with --fps");
    // The same failures are needed twice: as results in `refused`, and as path and reason for the
    // text the host keeps for the report. Files without a rate are added to both lists below.
    std::vector<IntakeFailure> notTakenIn = intake.failures;
    for (const QString& path : intake.withoutRate) {
        refused.push_back(refusedResult(path, noRate));
        notTakenIn.push_back({path, noRate});
    }
    // Has to happen before a shard writes its part, because writePart takes the closing lines of
    // the report from the host.
    host.setNotTakenIn(notTakenInLines(notTakenIn));
    if (!intake.withoutRate.isEmpty()) {
        QStringList names;
        for (const QString& path : intake.withoutRate)
            names << QDir::toNativeSeparators(path);
        host.warn(noRateMessage() + QStringLiteral(" (left out; choose a rate for them with --fps): ")
            + names.join(QStringLiteral(", ")));
    }
    // Reads options.fps without a test, so it relies on the intake naming files here only when the
    // fallback rate came from --fps.
    if (!intake.fallbackRate.isEmpty()) {
        QStringList names;
        for (const QString& path : intake.fallbackRate)
            names << QDir::toNativeSeparators(path);
        host.warn(QStringLiteral("Frame rate %1 (--fps) used for the files that name none: %2")
                      .arg(*options.fps, names.join(QStringLiteral(", "))));
    }
    if (!intake.grouping.incompleteSets.empty())
        host.warn(incompleteSetsMessage(intake.grouping.incompleteSets));
    // Status 1 and not the usage status: files were found, but none of them could be used. Later
    // code can rely on a list that is not empty until a shard cuts it down.
    if (todolist.empty())
        return cliFail(err, QStringLiteral("None of the files could be loaded."), 1);
    host.info(QStringLiteral("Files are loaded"));
    return std::nullopt;
}

// What a delivery kept or left out, job by job and with the reason, and a
// count of every outcome.
void tellDeliveries(const std::vector<JobResult>& results, QTextStream& err)
{
    int delivered = 0, skipped = 0, notDelivered = 0, failed = 0, stopped = 0, notReached = 0, refused = 0;
    for (const JobResult& r : results) {
        const QString path = QDir::toNativeSeparators(r.jobPath.isEmpty() ? r.path : r.jobPath);
        // Counted before the switch and without a line of its own, because loadFiles has already
        // sent its warnings about such files to the host.
        if (!r.refused.isEmpty()) {
            ++refused;
            continue;
        }
        switch (r.delivery) {
        case DeliveryOutcome::Delivered:
            ++delivered;
            break;
        case DeliveryOutcome::Skipped:
            ++skipped;
            err << "Skipped, its output already exists: " << path << " (--overwrite replaces it)\n";
            break;
        case DeliveryOutcome::Failed:
            ++failed;
            err << "Failed: " << path << ": " << r.notDelivered << '\n';
            break;
        case DeliveryOutcome::Stopped:
            ++stopped;
            err << "Stopped: " << path << ": " << r.notDelivered << '\n';
            break;
        case DeliveryOutcome::NotReached:
        case DeliveryOutcome::None: // no render pass began (a refused output folder)
            ++notReached;
            err << "Not reached: " << path << ": "
                << (r.notDelivered.isEmpty() ? QStringLiteral("the delivery did not reach it")
                                             : r.notDelivered)
                << '\n';
            break;
        case DeliveryOutcome::Refused:
            ++notDelivered;
            err << "Not delivered: " << path << ": " << r.notDelivered << '\n';
            break;
        }
    }
    err << "Summary: " << results.size() << " jobs, " << delivered << " delivered, " << skipped
        << " skipped (output existed), " << notDelivered << " not delivered, " << failed << " failed, "
        << stopped << " stopped, " << notReached << " not reached, " << refused << " not taken in\n";
    err.flush();
}

// Draws the plots of the measured jobs; returns whether every one was written.
bool writeJobPlots(
    const JobList& todolist, const Prefs& prefs, const QString& folder, bool quiet, QTextStream& err)
{
    const auto files = plotFiles(displayList(todolist, prefs.flag(QStringLiteral("applytoother"))), folder);
    const QStringList failures = writePlots(files, prefs);
    for (const QString& failure : failures)
        err << "tonvale-cli: " << failure << '\n';
    // Quiet silences only the count; the failures above are printed in either case. The
    // subtraction takes each message as one plot that was not written.
    if (!quiet) {
        err << files.size() - static_cast<size_t>(failures.size()) << " loudness plots written to "
            << QDir::toNativeSeparators(folder) << '\n';
    }
    err.flush();
    return failures.isEmpty();
}

} // namespace

int runCli(const QStringList& arguments, CliStreams io)
{
    const Result<CliOptions> parsed = parseCliOptions(arguments);
    if (!parsed)
        return cliFail(io.err, parsed.error() + QStringLiteral(" See tonvale-cli --help."), kUsage);
    const CliOptions& options = *parsed;
    // The parser returns early for help and version, with the command still at its default and no
    // paths. Both must be answered before the command is looked at.
    if (options.help) {
        io.out << cliUsage();
        return 0;
    }
    if (options.version) {
        io.out << "tonvale-cli " << appinfo::kVersion << '\n';
        return 0;
    }
    if (options.command == CliCommand::Watch)
        return runWatch(options, io);
    // The folder arrives in options.out, not in the paths. One that does not exist gives status 2,
    // so that it is not mistaken for a folder that differs from its manifest, which gives 1.
    if (options.command == CliCommand::VerifyManifest) {
        if (!QFileInfo(options.out).isDir())
            return cliFail(io.err, QStringLiteral("No such folder: ") + options.out, kUsage);
        return verifyManifest(options.out, options.json, options.quiet, io.out, io.err);
    }
    if (options.command == CliCommand::ReportMerge) {
        if (!QFileInfo(options.out).isDir())
            return cliFail(io.err, QStringLiteral("No such folder: ") + options.out, kUsage);
        return mergeReports(options.out, options.quiet, io.out, io.err);
    }
    // Needs the settings but no tools, so the lists can be printed on a machine where
    // chooseCliTools would stop the run.
    if (options.command == CliCommand::List) {
        TerminalHost host(io.err, io.errIsTerminal, options.quiet);
        Prefs prefs;
        const Status chosen = loadCliSettings(prefs, options, host);
        if (!chosen)
            return cliFail(io.err, chosen.error(), kUsage);
        const int status = printListing(options.listing, options.json, prefs, io.out, io.err);
        io.out.flush();
        io.err.flush();
        return status;
    }
    // Every path is checked before a folder is created or a file scanned, so a mistyped name among
    // many ends the run with nothing written.
    for (const QString& path : options.paths) {
        if (!QFileInfo::exists(path))
            return cliFail(io.err, QStringLiteral("No such file or folder: ") + path, kUsage);
    }
    const bool deliver = options.command == CliCommand::Deliver;

    TerminalHost host(io.err, io.errIsTerminal, options.quiet);
    // From here on a script always gets a result to read, if only the files
    // that could not be taken in.
    std::vector<JobResult> refused;
    // The common way out for a run that ends early. The argument is worked out first, so the error
    // message precedes the results. JSON is written even when there is nothing to list, while the
    // table appears only when some file was refused.
    const auto stopWith = [&](int status) {
        host.finishProgress();
        if (options.json)
            io.out << QString::fromUtf8(resultJson(refused, deliver));
        else if (!refused.empty())
            io.out << resultTable(refused, deliver);
        io.out.flush();
        return status;
    };
    Prefs prefs;
    const Status chosen = loadCliSettings(prefs, options, host);
    if (!chosen)
        return stopWith(cliFail(io.err, chosen.error(), kUsage));

    if (const auto problem = chooseCliTools(prefs, io.err))
        return stopWith(cliFail(io.err, *problem, kUsage));
    QString plotFolder;
    if (options.plot) {
        if (!canDraw())
            return stopWith(cliFail(io.err, QStringLiteral("--plot cannot draw in this program."), kUsage));
        // A folder name that is not empty is also the sign, after the pass, that plots are wanted.
        plotFolder = QDir::cleanPath(QFileInfo(*options.plot).absoluteFilePath());
        if (!QDir().mkpath(plotFolder))
            return stopWith(cliFail(io.err,
                QStringLiteral("Cannot create the plot folder %1.").arg(QDir::toNativeSeparators(plotFolder)),
                kUsage));
    }
    // Only a delivery creates the output folder; a plan just names paths below it.
    if (deliver) {
        const QString out = QDir::cleanPath(QFileInfo(options.out).absoluteFilePath());
        if (!QDir().mkpath(out))
            return stopWith(
                cliFail(io.err, QStringLiteral("Cannot create the output folder ") + out, kUsage));
        host.setOutputFolder(out);
    }

    JobList todolist;
    if (const auto stop
        = loadFiles(absolutePaths(options.paths), options, prefs, todolist, host, io.err, refused))
        return stopWith(*stop);

    // A shard takes its units of the plan of the whole run; the blocks of its
    // report keep their places in the report the whole run writes.
    std::optional<ShardChoice> shard;
    std::unordered_map<const ClipInfo*, size_t> reportPlaces;
    PassSettings planned;
    QString fingerprint;
    if (options.command == CliCommand::Plan || options.shard) {
        const QString out = QDir::cleanPath(
            QFileInfo(options.out.isEmpty() ? QDir::currentPath() : options.out).absoluteFilePath());
        // Put into the settings before they are frozen, so that the plan is made with this run's
        // output folder.
        prefs.setText(QStringLiteral("lastloc"), out);
        planned = freezePassSettings(prefs, todolist);
        // Made from the whole list, before keepShard cuts it. Each shard has to divide the same
        // units, or a job could be delivered twice or not at all.
        const RunPlan plan = planRun(todolist, planned);
        if (options.command == CliCommand::Plan) {
            host.finishProgress();
            printPlan(plan, out, refused, options.json, io.out);
            io.out.flush();
            return refused.empty() ? 0 : 1;
        }
        shard = parseShard(*options.shard); // checked with the options
        // A shard sees only its own sources: the folder is judged by all of them.
        if (const auto refusal = outputFolderRefusal(todolist, planned.outputFolder))
            return stopWith(cliFail(io.err, *refusal, kUsage));
        fingerprint = planFingerprint(plan);
        // The places are counted over the whole list, so this has to come before keepShard. The
        // map is keyed by the address of the clip, so the clips kept must stay where they are
        // until the part is written.
        reportPlaces = reportPositions(rowClips(displayList(todolist, planned.applytoother)), todolist);
        keepShard(todolist, plan, *shard);
        // A part left by an earlier run goes before the new one starts. Otherwise, if this run is
        // stopped, a merge could take the old part for its result.
        removeReportPart(planned.outputFolder, *shard);
        const auto mine = std::count_if(plan.units.begin(), plan.units.end(),
            [&shard](const PlanUnit& unit) { return inShard(unit, *shard); });
        host.info(QStringLiteral("Shard %1 of %2: %3 of the run's %4 units")
                      .arg(shard->k)
                      .arg(shard->n)
                      .arg(mine)
                      .arg(plan.units.size()));
    }
    // May be called only with a shard set: it reads the shard without a test, and the plan's
    // values are filled in only on that path. Looking up a place with at() throws for a clip that
    // the whole list did not hold.
    const auto writePart = [&](const std::vector<std::pair<const ClipInfo*, QString>>& blocks) {
        ReportPart part;
        part.shard = *shard;
        part.plan = fingerprint;
        part.head
            = reportHeadLines(planned.presetName, planned.limits, planned.templateName, planned.outformat);
        part.tail = host.notTakenInText();
        for (const auto& [entry, block] : blocks)
            part.blocks.emplace_back(reportPlaces.at(entry), block);
        return writeReportPart(planned.outputFolder, part);
    };

    // Only keepShard can have emptied the list, since loadFiles ends the run when nothing was
    // loaded. The part is written without blocks so that a merge does not wait for this shard.
    if (shard && todolist.empty()) {
        // More shards than units: this one has nothing to deliver but its part.
        const Status written = writePart({});
        if (!written)
            return stopWith(cliFail(io.err, written.error(), 1));
        tellDeliveries(refused, io.err);
        return stopWith(refused.empty() ? 0 : 1);
    }

    QEventLoop loop;
    Runner runner(todolist, prefs, host);
    if (canDraw())
        runner.setCertificateWriter(std::make_shared<PdfCertificates>());
    if (shard)
        runner.setShardReport(reportPartTextName(*shard), planned.mappings);
    // Without --jobs the pass uses the number of cores, whereas loadFiles passes 0 to the intake
    // and leaves the choice there.
    runner.setJobs(options.jobs ? options.jobs->toInt() : QThread::idealThreadCount());
    // Takes a fresh snapshot at each call, so the progress line follows the pass. Two running jobs
    // give "2 jobs: " and both names, a single one gives its display name, and none gives an empty
    // text.
    host.setSubject([&runner] {
        const PassSnapshot pass = runner.snapshot();
        if (pass.running.size() > 1)
            return QStringLiteral("%1 jobs: %2")
                .arg(pass.running.size())
                .arg(pass.running.join(QStringLiteral(", ")));
        return pass.curclip ? pass.curclip->displayName() : QString();
    });
    host.setOnFinished([&loop] { loop.quit(); });
    const QString job = deliver ? QStringLiteral("render") : QStringLiteral("analyze");
    // Cancel as the window does: the running ffmpeg stops, its outputs go.
    InterruptWatch interrupt([&runner, &job, &loop] {
        // With no pass running there is nothing to cancel, and the same call would start one, so
        // the loop is ended instead.
        if (runner.state() != PassState::Idle)
            runner.render_the_stuff(job); // on a running pass this is its Cancel
        else
            loop.quit();
    });
    runner.render_the_stuff(job);
    // A pass may be over before render_the_stuff returns. Its quit would then have come before the
    // loop ran and be lost, and exec would wait without end.
    if (!host.end())
        loop.exec();
    host.finishProgress();

    const bool plotted
        = plotFolder.isEmpty() || writeJobPlots(todolist, prefs, plotFolder, options.quiet, io.err);

    // Only a shard that ran to its end gives its part: a merge then waits for
    // the rest of it.
    bool partWritten = true;
    // Any other end leaves the shard without a part, since the old one was removed before the
    // pass. A part that cannot be written is remembered, and the results are still printed.
    if (shard && host.end() == PassEnd::Done) {
        const Status written = writePart(runner.report().blocks());
        if (!written) {
            partWritten = false;
            io.err << "tonvale-cli: " << written.error() << '\n';
        }
    }

    // Jobs come first and the files not taken in after them, the order that the help promises for
    // JSON.
    auto results = jobResults(todolist, prefs);
    results.insert(results.end(), refused.begin(), refused.end());
    if (deliver)
        tellDeliveries(results, io.err);
    if (options.json)
        io.out << QString::fromUtf8(resultJson(results, deliver));
    else
        io.out << resultTable(results, deliver);
    io.out.flush();
    // Sidecars are files beside the sources and deliveries, not settings: a
    // read-only run writes, moves and deletes them like the window.
    const QString testReport = testModeReport(host.testOutcome());
    if (!testReport.isEmpty()) {
        io.err << testReport << '\n';
        io.err.flush();
    }

    // As a shell reports a program ended by the signal: 130 for Ctrl-C.
    if (interrupt.interrupted())
        return 128 + interrupt.signal();
    // A pass that left no end is counted as failed, so it cannot pass for a success.
    const int status = exitStatusOf(results, host.end().value_or(PassEnd::Failed));
    // These extras only turn a 0 into 1. A status that already reports trouble is passed on
    // unchanged.
    return status == 0 && (!plotted || !partWritten || runner.certificatesMissing()) ? 1 : status;
}
