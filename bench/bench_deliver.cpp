// What verifying and limiting deliveries cost: the delivery pass of the given
// files (their analysis done once beforehand), plain, with every delivery
// measured, and with every delivery through the true-peak limiter (measured,
// rendered again while the limiter takes loudness), ROUNDS of each in turn,
// JOBS processes at once. Prints every time, the medians, and seconds per
// hour of programme. Files with peaks over the limit after their correction
// show the renders again; the others the limiter's own cost. A file held back
// by its verdict is rendered anyway, as if only its loudness were off.
//
//   bench_deliver DATA_FOLDER OUT_FOLDER JOBS ROUNDS PATH...

#include "benchhost.h"
#include "joblist/takein.h"
#include "pass/passhost.h"
#include "pass/passwalk.h"
#include "pass/runner.h"
#include "settings/limitingbudget.h"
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
    // Every job through the limiter, whatever it would take: its cost is the question.
    prefs.setText(limitingbudget::kReductionKey, QString());
    prefs.setText(limitingbudget::kShareKey, QString());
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

    enum class Mode { Plain, Verified, Limited };
    int renders = 0;
    std::vector<int> measured; // the analysis's verdicts
    auto timePass = [&](PassJob job, Mode mode) {
        prefs.setFlag(QStringLiteral("verifydeliveries"), mode == Mode::Verified);
        prefs.setFlag(QStringLiteral("limittruepeak"), mode == Mode::Limited);
        for (size_t i = 0; i < todolist.size() && job == PassJob::Render; ++i) {
            ClipInfo& clip = *todolist[i];
            clip.render_done = RenderState::ToDo;
            // Every job rendered: plain and verified as if only its loudness were
            // off, limited through the limiter whatever its peaks.
            clip.peakOnly = mode == Mode::Limited;
            clip.FatalError = mode == Mode::Limited    ? verdict::PeakTrouble
                : verdict::blocksDelivery(measured[i]) ? verdict::Correctable
                                                       : measured[i];
        }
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
        const double seconds = clock.nsecsElapsed() / 1e9;
        renders = 0;
        for (const auto& clip : todolist) {
            if (clip->limiting)
                renders += clip->limiting->renders;
        }
        return seconds;
    };

    QDir().mkpath(out);
    timePass(PassJob::Analyze, Mode::Plain); // measured once; every delivery after uses it
    for (const auto& clip : todolist)
        measured.push_back(clip->FatalError);
    std::vector<double> plain, verified, limited;
    for (int round = 0; round < rounds; ++round) {
        plain.push_back(timePass(PassJob::Render, Mode::Plain));
        verified.push_back(timePass(PassJob::Render, Mode::Verified));
        limited.push_back(timePass(PassJob::Render, Mode::Limited));
        std::printf("round %d: plain %.3f s, verified %.3f s, limited %.3f s (%d renders)\n", round + 1,
            plain.back(), verified.back(), limited.back(), renders);
    }
    const double p = median(plain);
    const double v = median(verified);
    const double l = median(limited);
    std::printf("%.3f h of programme, --jobs %d: plain %.3f s (%.1f s per hour), verified %.3f s (%.1f s per "
                "hour, ratio %.3f), limited %.3f s (%.1f s per hour, ratio %.3f) (medians of %d)\n",
        hours, jobs, p, p / hours, v, v / hours, v / p, l, l / hours, l / p, rounds);
    return 0;
}
