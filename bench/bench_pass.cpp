// What a pass costs beyond its own ffmpeg runs: the analysis pass of the given
// files, timed from its start to its end, against the same argument lists run
// JOBS at a time with their output thrown away. Runs alternate, ROUNDS of
// each; prints every time and the medians with their ratio.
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
    for (const auto& clip : todolist) {
        if (clip->display)
            lists.push_back(buildAnalysis(*clip, settings).args);
    }

    auto timePass = [&] {
        for (auto& clip : todolist) {
            clip->analyze_done = false;
            clip->FatalError = verdict::NotMeasured;
        }
        QuietHost host;
        QEventLoop loop;
        host.onEnd = [&loop] { loop.quit(); };
        Runner runner(todolist, prefs, host);
        runner.setJobs(jobs);
        QElapsedTimer clock;
        clock.start();
        runner.render_the_stuff(PassJob::Analyze);
        if (runner.running())
            loop.exec();
        return clock.nsecsElapsed() / 1e9;
    };
    auto timeRuns = [&] {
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

    timePass(); // warm the caches for both
    std::vector<double> pass, runs;
    for (int round = 0; round < rounds; ++round) {
        runs.push_back(timeRuns());
        pass.push_back(timePass());
        std::printf("round %d: pass %.3f s, its ffmpeg runs %.3f s\n", round + 1, pass.back(), runs.back());
    }
    std::printf("%zu files, --jobs %d: pass %.3f s, ffmpeg runs %.3f s, ratio %.3f (medians of %d)\n",
        lists.size(), jobs, median(pass), median(runs), median(pass) / median(runs), rounds);
    return 0;
}
