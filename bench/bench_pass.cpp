// What a pass costs beyond its own ffmpeg runs: the analysis pass of the given
// files, timed from its start to its end, against the same argument lists run
// JOBS at a time with their output thrown away. Runs alternate, ROUNDS of
// each; prints every time and the medians with their ratio.
// Where short files share runs, also the pass with one run per file, and the
// least any pass could take: the short files split into JOBS equal shares, each
// measured by one ffmpeg run. What the pass takes beyond that, times JOBS over
// the files, is its fixed cost per file. Then the delivery of the measured
// files, with short files sharing runs and with one run per file.
//
//   bench_pass DATA_FOLDER JOBS ROUNDS PATH...

#include "benchhost.h"
#include "joblist/takein.h"
#include "measure/commandbuilder.h"
#include "pass/passhost.h"
#include "pass/runner.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// One ffmpeg run with its output thrown away, as a shell loop with 2>/dev/null runs it.
void runQuietly(const QStringList& args)
{
    std::vector<QByteArray> encoded {QByteArrayLiteral("ffmpeg")};
    for (const QString& arg : args)
        encoded.push_back(arg.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& arg : encoded)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_pass DATA_FOLDER JOBS ROUNDS PATH...\n");
        return 2;
    }
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), args.takeFirst());
    prefs.loadprefs();
    prefs.setText(QStringLiteral("FFmpeg"), QStringLiteral("ffmpeg"));
    // The pass writes no log or marker beside the sources: the ffmpeg runs do not either.
    prefs.setFlag(QStringLiteral("exportTxt"), false);
    prefs.setFlag(QStringLiteral("exportLocators"), false);
    const int jobs = args.takeFirst().toInt();
    const int rounds = args.takeFirst().toInt();

    JobList todolist;
    const TakeIn taken = takeIn(args, clipContextOf(prefs), prefs, todolist);
    if (!taken.refusal.isEmpty() || taken.nothingFound || !taken.intake.failures.empty()) {
        std::fprintf(stderr, "bench_pass: the files were not all taken in\n");
        return 1;
    }
    const PassSettings settings = freezePassSettings(prefs, todolist);
    std::vector<QStringList> lists;
    std::vector<std::vector<const ClipInfo*>> shares(size_t(std::max(1, jobs)));
    size_t share = 0;
    for (const auto& clip : todolist) {
        if (!clip->display)
            continue;
        if (batchable(*clip))
            shares[share++ % shares.size()].push_back(clip.get());
        else
            lists.push_back(buildAnalysis(*clip, settings).args);
    }
    const size_t files = lists.size() + share;
    std::vector<QStringList> shared;
    for (const auto& entries : shares) {
        for (const ClipInfo* clip : entries)
            lists.push_back(buildAnalysis(*clip, settings).args);
        if (!entries.empty())
            shared.push_back(buildAnalysisBatch(entries, settings).args);
    }
    // The long files alone, then one run per share.
    for (size_t i = 0; i + share < lists.size(); ++i)
        shared.push_back(lists[i]);

    auto timePass = [&](bool batching) {
        for (auto& clip : todolist) {
            clip->analyze_done = false;
            clip->FatalError = verdict::NotMeasured;
        }
        QuietHost host;
        QEventLoop loop;
        host.onEnd = [&loop] { loop.quit(); };
        Runner runner(todolist, prefs, host);
        runner.setJobs(jobs);
        runner.setBatching(batching);
        QElapsedTimer clock;
        clock.start();
        runner.render_the_stuff(PassJob::Analyze);
        if (runner.running())
            loop.exec();
        return clock.nsecsElapsed() / 1e9;
    };
    // The list measured once; each delivery into a folder of its own.
    auto timeDelivery = [&](bool batching) {
        QTemporaryDir out;
        QuietHost host;
        host.folder = out.path();
        QEventLoop loop;
        host.onEnd = [&loop] { loop.quit(); };
        Runner runner(todolist, prefs, host);
        runner.setJobs(jobs);
        runner.setBatching(batching);
        for (auto& clip : todolist)
            clip->render_done = RenderState::ToDo;
        QElapsedTimer clock;
        clock.start();
        runner.render_the_stuff(PassJob::Render);
        if (runner.running())
            loop.exec();
        return clock.nsecsElapsed() / 1e9;
    };
    auto timeRuns = [&](const std::vector<QStringList>& lists) {
        std::atomic<size_t> next {0};
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> workers;
        for (int worker = 0; worker < jobs; ++worker) {
            workers.emplace_back([&] {
                for (size_t i = next++; i < lists.size(); i = next++)
                    runQuietly(lists[i]);
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        return clock.nsecsElapsed() / 1e9;
    };

    timePass(true); // warm the caches for all
    std::vector<double> pass, single, runs, least;
    for (int round = 0; round < rounds; ++round) {
        runs.push_back(timeRuns(lists));
        pass.push_back(timePass(true));
        if (share > 1) {
            single.push_back(timePass(false));
            least.push_back(timeRuns(shared));
            std::printf("round %d: pass %.3f s, one run per file %.3f s, the lists one per run %.3f s, "
                        "one run per share %.3f s\n",
                round + 1, pass.back(), single.back(), runs.back(), least.back());
        } else {
            std::printf(
                "round %d: pass %.3f s, its ffmpeg runs %.3f s\n", round + 1, pass.back(), runs.back());
        }
    }
    timePass(true);
    std::vector<double> deliver, deliverSingle;
    for (int round = 0; round < rounds; ++round) {
        deliver.push_back(timeDelivery(true));
        deliverSingle.push_back(timeDelivery(false));
        std::printf("round %d: delivery %.3f s, with one run per file %.3f s\n", round + 1, deliver.back(),
            deliverSingle.back());
    }
    std::printf("%zu files, --jobs %d: delivery %.3f s, with one run per file %.3f s (medians of %d)\n",
        files, jobs, median(deliver), median(deliverSingle), rounds);
    std::printf(
        "%zu files, --jobs %d: pass %.3f s, ffmpeg runs one per file %.3f s, ratio %.3f (medians of %d)\n",
        files, jobs, median(pass), median(runs), median(pass) / median(runs), rounds);
    if (share > 1) {
        const double perFile = 1000.0 * std::max(1, jobs) / double(files);
        std::printf(
            "  pass with one run per file %.3f s; one run per share %.3f s\n", median(single), median(least));
        std::printf(
            "  fixed cost per file: pass %.1f ms, one run per file %.1f ms, the lists one per run %.1f ms\n",
            (median(pass) - median(least)) * perFile, (median(single) - median(least)) * perFile,
            (median(runs) - median(least)) * perFile);
    }
    return 0;
}
