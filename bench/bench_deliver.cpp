// What verifying deliveries costs: the delivery pass of the given files (their
// analysis done once beforehand), plain and with every delivery measured,
// ROUNDS of each alternating, JOBS processes at once. Prints every time, the
// medians, and seconds per hour of programme.
//
//   bench_deliver DATA_FOLDER OUT_FOLDER JOBS ROUNDS PATH...

#include "benchhost.h"
#include "engine/passhost.h"
#include "engine/runner.h"
#include "joblist/takein.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: bench_deliver DATA_FOLDER OUT_FOLDER JOBS ROUNDS PATH...\n");
        return 2;
    }
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), args.takeFirst());
    prefs.loadprefs();
    const QString out = args.takeFirst();
    prefs.setText(QStringLiteral("FFmpeg"), QStringLiteral("ffmpeg"));
    prefs.setFlag(QStringLiteral("exportTxt"), false);
    prefs.setFlag(QStringLiteral("exportLocators"), false);
    prefs.setFlag(QStringLiteral("skipexisting"), false);
    prefs.setFlag(QStringLiteral("openreport"), false);
    const int jobs = std::max(1, args.takeFirst().toInt());
    const int rounds = std::max(1, args.takeFirst().toInt());

    JobList todolist;
    const TakeIn taken = takeIn(args, clipContextOf(prefs), prefs, todolist);
    if (!taken.refusal.isEmpty() || taken.nothingFound || !taken.intake.failures.empty()) {
        std::fprintf(stderr, "bench_deliver: the files were not all taken in\n");
        return 1;
    }
    double hours = 0;
    for (const auto& clip : todolist)
        hours += clip->display ? clip->length / 3600 : 0;

    auto timePass = [&](PassJob job, bool verify) {
        prefs.setFlag(QStringLiteral("verifydeliveries"), verify);
        for (auto& clip : todolist)
            clip->render_done = RenderState::ToDo;
        QuietHost host;
        host.answer = true;
        host.folder = out;
        QEventLoop loop;
        host.onEnd = [&loop] { loop.quit(); };
        Runner runner(todolist, prefs, host);
        runner.setJobs(jobs);
        QElapsedTimer clock;
        clock.start();
        runner.render_the_stuff(job);
        if (runner.running())
            loop.exec();
        return clock.nsecsElapsed() / 1e9;
    };

    QDir().mkpath(out);
    timePass(PassJob::Analyze, false); // measured once; every delivery after uses it
    std::vector<double> plain, verified;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(timePass(PassJob::Render, false));
        verified.push_back(timePass(PassJob::Render, true));
        std::printf("round %d: plain %.3f s, verified %.3f s\n", round + 1, plain.back(), verified.back());
    }
    const double p = median(plain);
    const double v = median(verified);
    std::printf("%.3f h of programme, --jobs %d: plain %.3f s (%.1f s per hour), verified %.3f s (%.1f s per "
                "hour), ratio %.3f (medians of %d)\n",
        hours, jobs, p, p / hours, v, v / hours, v / p, rounds);
    return 0;
}
