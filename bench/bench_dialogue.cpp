// What the dialogue-gated loudness costs: the analysis pass of a folder of
// masters with their stems, with the dialogue stems measured (the markers as
// set) and without (no markers: the stems are only grouped), ROUNDS of each in
// turn, one job at a time so the stem's run is not hidden behind its master's.
// The difference is the stem's measurement; printed in wall and CPU seconds
// (the pass and its ffmpeg runs) per hour of programme, the masters' length.
// Then the gate alone, the pure function over the frame rows of both series,
// timed over the series of the last round and scaled per hour.
//
//   bench_dialogue DATA_FOLDER ROUNDS PATH...

#include "benchhost.h"
#include "joblist/dialoguestems.h"
#include "joblist/takein.h"
#include "measure/dialoguegate.h"
#include "pass/passhost.h"
#include "pass/runner.h"
#include "settings/prefs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds()
{
    double sum = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage {};
        getrusage(who, &usage);
        sum += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return sum;
}

struct Timed {
    double wall = 0;
    double cpu = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_dialogue DATA_FOLDER ROUNDS PATH...\n");
        return 2;
    }
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), args.takeFirst());
    prefs.loadprefs();
    prefs.setText(QStringLiteral("FFmpeg"), QStringLiteral("ffmpeg"));
    prefs.setFlag(QStringLiteral("exportTxt"), false);
    prefs.setFlag(QStringLiteral("exportLocators"), false);
    prefs.setFlag(QStringLiteral("applytoother"), true);
    const QString markers = prefs.text(QStringLiteral("dialoguestem"));
    const int rounds = std::max(1, args.takeFirst().toInt());

    JobList todolist;
    double hours = 0;
    int stems = 0;
    // Taken in afresh for every pass: grouping decides which stems are measured.
    auto takeInAll = [&](bool dialogue) {
        prefs.setText(QStringLiteral("dialoguestem"), dialogue ? markers : QString());
        todolist.clear();
        const TakeIn taken = takeIn(args, clipContextOf(prefs), prefs, todolist);
        if (!taken.refusal.isEmpty() || taken.nothingFound || !taken.intake.failures.empty()) {
            std::fprintf(stderr, "bench_dialogue: the files were not all taken in\n");
            std::exit(1);
        }
        hours = 0;
        stems = 0;
        for (const auto& clip : todolist) {
            if (clip->display && clip->isStemMaster == Role::Master)
                hours += clip->length / 3600;
            stems += clip->dialogueStem ? 1 : 0;
        }
    };
    auto timePass = [&](bool dialogue) {
        takeInAll(dialogue);
        QuietHost host;
        QEventLoop loop;
        host.onEnd = [&loop] { loop.quit(); };
        Runner runner(todolist, prefs, host);
        runner.setJobs(1);
        const double cpu = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        runner.render_the_stuff(PassJob::Analyze);
        if (runner.running())
            loop.exec();
        return Timed {clock.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
    };

    timePass(true); // warm the caches
    if (stems == 0 || hours <= 0) {
        std::fprintf(
            stderr, "bench_dialogue: no master with a dialogue stem (markers \"%s\")\n", qPrintable(markers));
        return 1;
    }
    std::vector<double> withWall, withoutWall, withCpu, withoutCpu;
    for (int round = 0; round < rounds; ++round) {
        const Timed without = timePass(false);
        const Timed with = timePass(true);
        withoutWall.push_back(without.wall);
        withoutCpu.push_back(without.cpu);
        withWall.push_back(with.wall);
        withCpu.push_back(with.cpu);
        std::printf("round %d: without %.3f s (cpu %.3f s), with dialogue %.3f s (cpu %.3f s)\n", round + 1,
            without.wall, without.cpu, with.wall, with.cpu);
    }
    const double extraWall = median(withWall) - median(withoutWall);
    const double extraCpu = median(withCpu) - median(withoutCpu);
    std::printf("%.3f h of programme, %d dialogue stem%s, --jobs 1 (medians of %d):\n", hours, stems,
        stems == 1 ? "" : "s", rounds);
    std::printf("  pass without %.3f s, with dialogue %.3f s: %.1f s more per hour of programme (%.0f %%)\n",
        median(withoutWall), median(withWall), extraWall / hours, 100 * extraWall / median(withoutWall));
    std::printf("  CPU without %.3f s, with dialogue %.3f s: %.1f s more per hour of programme\n",
        median(withoutCpu), median(withCpu), extraCpu / hours);

    // The gate over the last pass's series, as settleDialogue runs it.
    std::vector<std::pair<const LoudnessSeries*, const LoudnessSeries*>> pairs;
    size_t rows = 0;
    for (size_t i = 0; i < todolist.size(); ++i) {
        const ClipInfo* stem = dialogueStemOf(todolist, int(i));
        if (stem && todolist[i]->series && stem->dialogueSeries) {
            pairs.emplace_back(todolist[i]->series.get(), stem->dialogueSeries.get());
            rows += todolist[i]->series->points.size();
        }
    }
    if (pairs.empty()) {
        std::fprintf(stderr, "bench_dialogue: no dialogue was measured\n");
        return 1;
    }
    int calls = 0;
    double checksum = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000 || calls < 3) {
        for (const auto& [master, stem] : pairs)
            checksum += dialogueGate(*master, *stem).share;
        ++calls;
    }
    const double gate = clock.nsecsElapsed() / 1e9 / calls;
    std::printf(
        "  the gate alone: %.3f ms over %zu master rows, %.2f ms per hour of programme (%d calls, %g)\n",
        gate * 1e3, rows, gate * 1e3 / hours, calls, checksum / calls);
    return 0;
}
