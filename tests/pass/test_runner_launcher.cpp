// The pass runner against a stand-in for ffmpeg: what it does when the process
// crashes, cannot start, fails, is cancelled or asks to overwrite, without a
// process. The real ffmpeg runs in the pass tests.
#include "measure/deliveryloudness.h"
#include "scriptedrunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

using namespace scriptedrunner;

namespace {

const QByteArray kSummary = "[Parsed_ebur128_0 @ 0x1] Summary:\n\n"
                            "  Integrated loudness:\n    I:         -26.0 LUFS\n    Threshold: -36.0 LUFS\n\n"
                            "  Loudness range:\n    LRA:         3.0 LU\n\n"
                            "  True peak:\n    Peak:       -9.0 dBFS\n";

class RunnerLauncher : public ScriptedRunnerTest {
protected:
    void SetUp() override
    {
        ScriptedRunnerTest::SetUp();
        // Each fake speaks for one entry; batches have tests of their own.
        runner->setBatching(false);
    }
};

} // namespace

TEST_F(RunnerLauncher, AnalysisEndings)
{
    const struct {
        const char* name;
        bool failStart;
        QByteArray output;
        int exitCode;
        QProcess::ExitStatus status;
        bool cancel;
        PassEnd end;
        const char* warning; // the start of the one box, "" for none
        bool measured;
    } cases[] = {
        {"measured", false, kSummary, 0, QProcess::NormalExit, false, PassEnd::Done, "", true},
        {"crash", false, "frame 1\nSegmentation fault\n", -1, QProcess::CrashExit, false, PassEnd::Failed,
            "Something went wrong...\n", false},
        {"non-zero exit", false, "Error opening input files\n\n", 1, QProcess::NormalExit, false,
            PassEnd::Failed, "Something went wrong...\n", false},
        {"failed start", true, "", 0, QProcess::NormalExit, false, PassEnd::Failed,
            "Cannot start ffmpeg at \"ffmpeg\": No such file or directory\nSet the path of ffmpeg", false},
        {"cancel", false, "", 255, QProcess::NormalExit, true, PassEnd::Aborted, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        todolist.clear();
        launched.clear();
        host = RecordingHost();
        host.folder = out.path();
        ClipInfo& clip = addRecord(src.filePath("Song.wav"));
        prepare = [&c](FakeLauncher& fake) { fake.failStart = c.failStart; };

        runner->render_the_stuff(PassJob::Analyze);
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(last().program, "ffmpeg");
        EXPECT_TRUE(last().args.contains("-i"));
        if (!c.failStart) {
            EXPECT_TRUE(runner->running());
            EXPECT_EQ(runner->snapshot().curclip, &clip);
            EXPECT_EQ(runner->snapshot().jobtype, "analyze");
            last().say(c.output);
            if (c.cancel) {
                runner->render_the_stuff(PassJob::Analyze);
                EXPECT_EQ(last().stops, 1);
                EXPECT_EQ(last().stopRequest, "q");
                EXPECT_TRUE(runner->snapshot().forcestop);
                // The pass ends once its ffmpeg has.
                EXPECT_EQ(runner->state(), PassState::Stopping);
                EXPECT_TRUE(host.ends.empty());
            }
            last().end(c.exitCode, c.status);
        }
        EXPECT_FALSE(runner->running());
        EXPECT_EQ(launched.size(), 1u) << "a failed run must not start the next one";
        EXPECT_EQ(host.ends, std::vector<PassEnd> {c.end});
        if (QByteArray(c.warning).isEmpty()) {
            EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
        } else {
            ASSERT_EQ(host.warnings.size(), 1);
            EXPECT_TRUE(host.warnings[0].startsWith(c.warning)) << host.warnings[0].toStdString();
        }
        EXPECT_EQ(clip.analyze_done, c.measured);
        EXPECT_EQ(clip.I.has_value(), c.measured);
        if (c.measured) {
            EXPECT_EQ(clip.I, -26.0);
            EXPECT_EQ(clip.FatalError, verdict::Correctable);
        } else {
            EXPECT_EQ(clip.FatalError, verdict::NotMeasured);
        }
    }
    // The box of a failed run names the file and ffmpeg's last words.
    todolist.clear();
    host = RecordingHost();
    prepare = {};
    const ClipInfo& clip = addRecord(src.filePath("Other.wav"));
    runner->render_the_stuff(PassJob::Analyze);
    last().say("Error opening input files\n\n");
    last().end(1);
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_EQ(host.warnings[0], "Something went wrong...\n" + clip.fullpath + "\nError opening input files");
}

TEST_F(RunnerLauncher, UnwritableLogIsToldAndTheVerdictStands)
{
    data.prefs().setFlag("exportTxt", true);
    data.prefs().setFlag("exportLocators", true);
    // A source whose folder is gone: nothing can be written next to it.
    ClipInfo& clip = addRecord(src.filePath("gone/Song.wav"));
    runner->render_the_stuff(PassJob::Analyze);
    last().say(kSummary);
    last().end(0);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    EXPECT_EQ(clip.FatalError, verdict::Correctable);
    EXPECT_TRUE(clip.analyze_done);
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].contains("Song_Markers.txt")) << host.warnings[0].toStdString();
    EXPECT_TRUE(host.warnings[0].contains("Song_Logfile.txt")) << host.warnings[0].toStdString();

    // Where the folder exists both files are written and nothing is said.
    host = RecordingHost();
    todolist.clear();
    addRecord(src.filePath("Here.wav"));
    runner->render_the_stuff(PassJob::Analyze);
    last().say(kSummary);
    last().end(0);
    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(src.filePath("Here_Logfile.txt")));
    EXPECT_TRUE(QFile::exists(src.filePath("Here_Markers.txt")));
}

// ffmpeg writes hidden names only; a delivery gets its own name once it is
// whole, and a render that fails or is stopped leaves nothing of its own.
TEST_F(RunnerLauncher, RenderEndings)
{
    const struct {
        const char* name;
        bool existing; // the output is there before the pass, as an earlier delivery
        bool skipexisting;
        int exitCode;
        QProcess::ExitStatus status;
        bool cancel;
        PassEnd end;
        const char* kept; // what the output then holds: "" for nothing
        RenderState state;
        DeliveryOutcome outcome;
        const char* reportTail;
    } cases[] = {
        {"delivered", false, false, 0, QProcess::NormalExit, false, PassEnd::Done, "RIFF new",
            RenderState::Done, DeliveryOutcome::Delivered, " Gain change of 0.0 LU"},
        {"replaced", true, false, 0, QProcess::NormalExit, false, PassEnd::Done, "RIFF new",
            RenderState::Done, DeliveryOutcome::Delivered, " Gain change of 0.0 LU"},
        {"kept", true, true, 0, QProcess::NormalExit, false, PassEnd::Done, "RIFF earlier",
            RenderState::Skipped, DeliveryOutcome::Skipped, "\nSkipped. Output already existed."},
        // A render that fails or is stopped is no delivery, and the pass goes on.
        {"non-zero exit", false, false, 1, QProcess::NormalExit, false, PassEnd::Done, "", RenderState::Done,
            DeliveryOutcome::Failed, "\nRender failed (ffmpeg exit code 1); nothing was delivered."},
        {"crash", false, false, 11, QProcess::CrashExit, false, PassEnd::Done, "", RenderState::Done,
            DeliveryOutcome::Failed,
            "\nRender failed (ffmpeg crashed or was killed); nothing was delivered."},
        {"crash over an earlier delivery", true, false, 11, QProcess::CrashExit, false, PassEnd::Done,
            "RIFF earlier", RenderState::Done, DeliveryOutcome::Failed,
            "\nRender failed (ffmpeg crashed or was killed); nothing was delivered."},
        {"cancel", false, false, 255, QProcess::NormalExit, true, PassEnd::Aborted, "", RenderState::ToDo,
            DeliveryOutcome::Stopped, "\nStopped before its delivery was complete; nothing was delivered."},
    };
    Prefs& prefs = data.prefs();
    prefs.setText("lastloc", out.path());
    auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        todolist.clear();
        launched.clear();
        host = RecordingHost();
        host.folder = out.path();
        prefs.setFlag("skipexisting", c.skipexisting);
        ClipInfo& clip = addRecord(src.filePath("Song.wav"));
        clip.I = -24.0; // measured at the target: no question, no gain
        clip.FatalError = verdict::Conform;
        clip.analyze_done = true;
        const FfCommand cmd = buildRender(clip, prefs);
        ASSERT_EQ(cmd.outputs.size(), 1);
        const QString output = cmd.outputs.first();
        if (c.existing) {
            QFile earlier(output);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("RIFF earlier");
        }
        // The fake writes where ffmpeg would: the hidden name in its list.
        prepare = [](FakeLauncher& fake) {
            fake.onStart = [](FakeLauncher& self) {
                QFile made(self.args.last());
                if (made.open(QIODevice::WriteOnly))
                    made.write("RIFF new");
            };
        };

        runner->render_the_stuff(PassJob::Render);
        prepare = {};
        if (c.state == RenderState::Skipped) {
            EXPECT_TRUE(launched.empty()); // no ffmpeg for what is kept
        } else {
            ASSERT_EQ(launched.size(), 1u);
            EXPECT_EQ(launched.back()->args.last(), partialName(output));
            EXPECT_EQ(host.outputs, std::vector<QStringList> {cmd.outputs});
            EXPECT_EQ(contents(output), c.existing ? "RIFF earlier" : ""); // not yet
            QPointer<FakeLauncher> fake = launched.back();
            fake->say("size= 1kB time=00:00:01.00\n");
            if (c.cancel)
                runner->render_the_stuff(PassJob::Render);
            fake->end(c.exitCode, c.status);
        }
        // A delivery ends with its manifest, digested on a thread of its own.
        QElapsedTimer guard;
        guard.start();
        while (runner->running() && guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        EXPECT_FALSE(runner->running());
        EXPECT_EQ(host.ends, std::vector<PassEnd> {c.end});
        EXPECT_EQ(contents(output), QByteArray(c.kept));
        EXPECT_FALSE(QFile::exists(partialName(output)));
        EXPECT_EQ(clip.render_done, c.state);
        EXPECT_EQ(clip.delivery, c.outcome);
        const bool delivered
            = c.outcome == DeliveryOutcome::Delivered || c.outcome == DeliveryOutcome::Skipped;
        const QString report = runner->snapshot().deliverreport;
        EXPECT_TRUE(report.startsWith(reportStartFor(prefs) + "\n\n"
            + (delivered ? "Processed: " : "NOT processed: ") + clip.fullpath + "\nNo problems."))
            << report.toStdString();
        // The fake's outputs are no WAV files: their loudness fields are
        // reported as not written, after the gain.
        for (const LoudnessStamp& stamp : clip.loudnessStamps) {
            EXPECT_FALSE(stamp.outcome) << stamp.file.toStdString();
            EXPECT_EQ(stamp.file, output); // named by the delivery, not the hidden file
        }
        const QString files = c.outcome == DeliveryOutcome::Delivered ? filesLine("Delivered", {output})
            : c.outcome == DeliveryOutcome::Skipped                   ? filesLine("Kept", {output})
                                                                      : QString();
        EXPECT_TRUE(report.endsWith(c.reportTail + loudnessReportText(clip.loudnessStamps) + files + "\n"))
            << report.toStdString();
        QFile onDisk(out.filePath("DeliverReport.txt"));
        ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(onDisk.readAll()), report);
        QFile::remove(output);
    }
}

namespace {

QByteArray summaryOf(double loudness)
{
    QByteArray text = kSummary;
    return text.replace("-26.0 LUFS", QByteArray::number(loudness, 'f', 1) + " LUFS");
}

} // namespace

// Runs started ahead end in any order; their results land in list order, each
// when the walk reaches its entry, and a freed slot starts the next entry.
TEST_F(RunnerLauncher, RunsAheadAreTakenUpInListOrder)
{
    runner->setJobs(3);
    ClipInfo& a = addRecord(src.filePath("A.wav"));
    ClipInfo& b = addRecord(src.filePath("B.wav"));
    ClipInfo& c = addRecord(src.filePath("C.wav"));
    ClipInfo& d = addRecord(src.filePath("D.wav"));
    // Which entries are measured each time one is told done.
    QStringList done;
    host.onInfo = [&](const QString& text) {
        if (text.startsWith("Measured "))
            done << QString::number(a.analyze_done) + QString::number(b.analyze_done)
                    + QString::number(c.analyze_done) + QString::number(d.analyze_done);
    };

    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_TRUE(launched[1]->args.contains(b.fullpath));
    EXPECT_TRUE(launched[2]->args.contains(c.fullpath));
    EXPECT_EQ(runner->snapshot().running, (QStringList {"A", "B", "C"}));

    launched[2]->say(summaryOf(-30));
    launched[2]->end(0);
    EXPECT_FALSE(c.analyze_done); // waits for its turn
    ASSERT_EQ(launched.size(), 4u); // its slot went to D
    EXPECT_TRUE(launched[3]->args.contains(d.fullpath));
    launched[3]->say(summaryOf(-22));
    launched[3]->end(0);
    launched[1]->say(summaryOf(-20));
    launched[1]->end(0);
    EXPECT_TRUE(host.ends.empty());

    launched[0]->say(summaryOf(-26));
    launched[0]->end(0);
    // Runs that ended while waiting are taken up one per turn of the loop.
    EXPECT_EQ(done, (QStringList {"1000"}));
    for (int turn = 0; turn < 10 && host.ends.empty(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(launched.size(), 4u); // nothing ran twice
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    EXPECT_EQ(done, (QStringList {"1000", "1100", "1110", "1111"}));
    EXPECT_EQ(a.I, -26.0);
    EXPECT_EQ(b.I, -20.0);
    EXPECT_EQ(c.I, -30.0);
    EXPECT_EQ(d.I, -22.0);
}

// The longest entry ahead starts first, so it does not end the pass alone;
// the results still land in list order.
TEST_F(RunnerLauncher, TheCostliestEntryAheadStartsFirst)
{
    runner->setJobs(2);
    ClipInfo& a = addRecord(src.filePath("A.wav"));
    ClipInfo& b = addRecord(src.filePath("B.wav"));
    ClipInfo& c = addRecord(src.filePath("C.wav"));
    a.dur = 10.0;
    b.dur = 10.0;
    c.dur = 600.0;

    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_TRUE(launched[0]->args.contains(a.fullpath));
    EXPECT_TRUE(launched[1]->args.contains(c.fullpath));
    launched[0]->say(summaryOf(-26));
    launched[0]->end(0);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_TRUE(launched[2]->args.contains(b.fullpath));
    launched[1]->say(summaryOf(-30));
    launched[1]->end(0);
    EXPECT_FALSE(c.analyze_done); // B comes first
    launched[2]->say(summaryOf(-20));
    launched[2]->end(0);
    for (int turn = 0; turn < 10 && host.ends.empty(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    EXPECT_EQ(launched.size(), 3u);
    EXPECT_EQ(a.I, -26.0);
    EXPECT_EQ(b.I, -20.0);
    EXPECT_EQ(c.I, -30.0);
}

// A run that fails stops the chain: nothing new starts, the runs ahead are
// stopped and their results dropped, as one job at a time would never have
// measured them; the pass ends as failed once they have ended.
TEST_F(RunnerLauncher, AFailureStopsTheRunsAheadAndDropsTheirResults)
{
    runner->setJobs(3);
    ClipInfo& a = addRecord(src.filePath("A.wav"));
    ClipInfo& b = addRecord(src.filePath("B.wav"));
    ClipInfo& c = addRecord(src.filePath("C.wav"));
    ClipInfo& d = addRecord(src.filePath("D.wav"));
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 3u);

    launched[2]->say(summaryOf(-30));
    launched[2]->end(0); // ended before the failure: its result waits, and goes
    ASSERT_EQ(launched.size(), 4u); // D took its slot
    launched[0]->say("Error opening input files\n\n");
    launched[0]->end(1);
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.ends.empty());
    EXPECT_EQ(launched[1]->stops, 1);
    EXPECT_EQ(launched[3]->stops, 1);
    EXPECT_EQ(runner->state(), PassState::Stopping);
    launched[1]->say(summaryOf(-20));
    launched[1]->end(0);
    EXPECT_TRUE(host.ends.empty());
    launched[3]->end(255);

    EXPECT_EQ(launched.size(), 4u);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    EXPECT_FALSE(runner->running());
    for (const ClipInfo* clip : {&a, &b, &c, &d}) {
        EXPECT_FALSE(clip->analyze_done) << clip->fn.toStdString();
        EXPECT_FALSE(clip->I) << clip->fn.toStdString();
    }
}

// Cancel stops every running ffmpeg; each render removes only what it wrote.
TEST_F(RunnerLauncher, CancelStopsEveryRunAndRemovesWhatEachWrote)
{
    runner->setJobs(2);
    Prefs& prefs = data.prefs();
    prefs.setText("lastloc", out.path());
    prefs.setFlag("skipexisting", false);
    std::vector<QStringList> outputs;
    for (const char* name : {"A.wav", "B.wav", "C.wav"}) {
        ClipInfo& clip = addRecord(src.filePath(name));
        clip.I = -24.0;
        clip.FatalError = verdict::Conform;
        clip.analyze_done = true;
        outputs.push_back(buildRender(clip, prefs).outputs);
    }
    // C's output is there before the pass and is not touched by it.
    QFile kept(outputs[2].first());
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("an earlier delivery");
    kept.close();
    prepare = [](FakeLauncher& fake) {
        fake.onStart = [](FakeLauncher& self) {
            const QString output = self.args.last();
            QFile made(output);
            if (made.open(QIODevice::WriteOnly))
                made.write("RIFF");
        };
    };

    runner->render_the_stuff(PassJob::Render);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_TRUE(QFile::exists(partialName(outputs[0].first())));
    EXPECT_TRUE(QFile::exists(partialName(outputs[1].first())));

    runner->render_the_stuff(PassJob::Render); // Cancel
    EXPECT_EQ(launched[0]->stops, 1);
    EXPECT_EQ(launched[1]->stops, 1);
    launched[1]->end(255);
    launched[0]->end(255);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Aborted});
    for (size_t i : {0u, 1u}) {
        EXPECT_FALSE(QFile::exists(outputs[i].first()));
        EXPECT_FALSE(QFile::exists(partialName(outputs[i].first())));
    }
    // The report names both as stopped, in list order, and neither as
    // delivered; the one never reached as such.
    const QString report = runner->snapshot().deliverreport;
    const QString stopped = "\nStopped before its delivery was complete; nothing was delivered.";
    EXPECT_EQ(report,
        reportStartFor(prefs) + "\n\nNOT processed: " + src.filePath("A.wav") + "\nNo problems." + stopped
            + "\n\nNOT processed: " + src.filePath("B.wav") + "\nNo problems." + stopped
            + "\n\nNOT processed: " + src.filePath("C.wav")
            + "\nNo problems.\nThe delivery was stopped before it reached this job; nothing was "
              "delivered.\n");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "an earlier delivery");
}

// A cancel while a failed pass waits for its runs ahead is no new pass: once
// they end the pass is over, and the next delivery runs to its end even when
// its first entry is skipped.
TEST_F(RunnerLauncher, CancelWhileAFailedPassStopsLeavesNothingBehind)
{
    runner->setJobs(3);
    Prefs& prefs = data.prefs();
    prefs.setText("lastloc", out.path());
    for (const char* name : {"A.wav", "B.wav", "C.wav"})
        addRecord(src.filePath(name));
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 3u);
    launched[0]->end(1); // fails: B and C are stopped
    runner->render_the_stuff(PassJob::Analyze); // Cancel, while they end
    launched[1]->end(255);
    launched[2]->end(255);
    ASSERT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    EXPECT_EQ(runner->state(), PassState::Idle);

    // Delivered as they are; A's output is there already.
    for (auto& clip : todolist) {
        clip->I = -24.0;
        clip->FatalError = verdict::Conform;
        clip->analyze_done = true;
    }
    QFile existing(buildRender(*todolist[0], prefs).outputs.first());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    runner->render_the_stuff(PassJob::Render);
    for (int turn = 0; turn < 10 && launched.size() < 5; ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(launched.size(), 5u);
    launched[3]->end(0);
    launched[4]->end(0);
    for (int turn = 0; turn < 10 && host.ends.size() < 2; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(host.ends, (std::vector<PassEnd> {PassEnd::Failed, PassEnd::Done}));
    EXPECT_EQ(runner->state(), PassState::Idle);
    EXPECT_EQ(todolist[0]->render_done, RenderState::Skipped);
}

// A box shown during a pass runs the event loop, and a start can fail inside
// the start itself: neither may start a second ffmpeg for an entry.
TEST_F(RunnerLauncher, BoxesAndFailedStartsNeverStartAnEntryTwice)
{
    runner->setJobs(3);
    for (const char* name : {"A.wav", "B.wav", "C.wav", "D.wav", "E.wav"})
        addRecord(src.filePath(name));
    // B cannot be started; every box lets the loop run as a modal box does.
    QStringList started;
    prepare = [this, &started](FakeLauncher& fake) {
        fake.failStart = launched.size() == 1;
        fake.onArgs = [&started](const QStringList& args) { started << args.filter(".wav"); };
    };
    host.onWarn = [](const QString&) {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    };
    data.prefs().setFlag("exportTxt", true);
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_GE(launched.size(), 2u);
    launched[0]->say(summaryOf(-26));
    launched[0]->end(0);
    for (int turn = 0; turn < 20 && host.ends.empty(); ++turn) {
        for (auto& fake : launched) {
            if (fake && fake->running())
                fake->end(255);
        }
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].startsWith("Cannot start ffmpeg")) << host.warnings[0].toStdString();
    EXPECT_EQ(started.size(), int(launched.size()));
    const QStringList all = started;
    started.removeDuplicates();
    EXPECT_EQ(started, all) << "an entry was started twice";
    EXPECT_TRUE(todolist[0]->analyze_done);
    EXPECT_FALSE(todolist[1]->analyze_done);
}

// A pass works from the settings it started with: changing the preset, the
// format, the output folder or a mapping meanwhile leaves its commands and its
// report as they were, and applies to the next pass.
TEST_F(RunnerLauncher, SettingsChangedDuringAPassWaitForTheNext)
{
    Prefs& prefs = data.prefs();
    QTemporaryDir elsewhere;
    for (const char* name : {"A.wav", "B.wav", "C.wav"}) {
        ClipInfo& clip = addRecord(src.filePath(name));
        clip.I = -30.0;
        clip.FatalError = verdict::Correctable;
        clip.analyze_done = true;
    }
    auto argsOfAPass = [&](const std::function<void()>& meanwhile) {
        launched.clear();
        for (auto& clip : todolist)
            clip->render_done = RenderState::ToDo;
        std::vector<QStringList> args;
        prepare = [&](FakeLauncher& fake) {
            fake.onStart = [&](FakeLauncher& self) {
                args.push_back(self.args);
                if (args.size() == 1 && meanwhile)
                    meanwhile();
                self.end(0);
            };
        };
        host.folder = out.path();
        const size_t ends = host.ends.size();
        runner->render_the_stuff(PassJob::Render);
        for (int turn = 0; turn < 50 && host.ends.size() == ends; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(host.ends.size(), ends + 1);
        return std::make_pair(args, runner->snapshot().deliverreport);
    };
    prefs.setFlag("skipexisting", false);
    const auto quiet = argsOfAPass({});
    const auto busy = argsOfAPass([&] {
        Json preset = prefs.get("presetDict");
        preset["DB"] = "-16";
        prefs.set("presetDict", preset);
        prefs.setText("outformat", "32 bits Wave interleaved");
        prefs.setText("lastloc", elsewhere.path());
        prefs.setText("latency", "4800");
        prefs.setText("polyInputName", "");
        prefs.set("polymapdict", Json::object());
    });
    ASSERT_EQ(quiet.first.size(), 3u);
    EXPECT_EQ(busy.first, quiet.first);
    EXPECT_EQ(busy.second, quiet.second);
    EXPECT_TRUE(quiet.first[2].join(' ').contains("volume=6.0dB")) << quiet.first[2].join(' ').toStdString();

    // The next pass takes the new settings.
    const auto next = argsOfAPass({});
    ASSERT_EQ(next.first.size(), 3u);
    EXPECT_TRUE(next.first[0].join(' ').contains("volume=14.0dB"));
    EXPECT_TRUE(next.first[0].contains("pcm_f32le"));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()); // the report stayed where the pass began it
}

TEST_F(RunnerLauncher, ACheckThatCannotStartStopsThePassAndLeavesNothing)
{
    Prefs& prefs = data.prefs();
    prefs.setText("lastloc", out.path());
    prefs.setFlag("skipexisting", false);
    prefs.setFlag("verifydeliveries", true);
    for (const char* name : {"One.wav", "Two.wav"}) {
        ClipInfo& clip = addRecord(src.filePath(QString::fromLatin1(name)));
        clip.I = -24.0;
        clip.FatalError = verdict::Conform;
        clip.analyze_done = true;
    }
    // The render writes its hidden file; the measurement after it cannot start.
    int starts = 0;
    prepare = [&starts](FakeLauncher& fake) {
        if (starts++ == 0) {
            fake.onStart = [](FakeLauncher& self) {
                QFile made(self.args.last());
                if (made.open(QIODevice::WriteOnly))
                    made.write("RIFF new");
            };
        } else {
            fake.failStart = true;
        }
    };

    runner->render_the_stuff(PassJob::Render);
    ASSERT_EQ(launched.size(), 1u);
    launched.back()->end(0);
    for (int turn = 0; turn < 100 && runner->running(); ++turn)
        QCoreApplication::processEvents();

    EXPECT_FALSE(runner->running());
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    EXPECT_EQ(starts, 2); // the second entry never started
    const ClipInfo& one = *todolist[0];
    EXPECT_EQ(one.delivery, DeliveryOutcome::Failed);
    EXPECT_EQ(one.deliveryReason,
        QStringLiteral(
            "The delivery could not be measured (ffmpeg could not be started: No such file or directory)"));
    EXPECT_FALSE(QFile::exists(out.filePath("One.wav")));
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).filter("tonvale-partial").isEmpty());
    EXPECT_EQ(todolist[1]->delivery, DeliveryOutcome::NotReached);
    EXPECT_EQ(todolist[1]->deliveryReason, QStringLiteral("The delivery ended before it reached this job"));
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].startsWith("Cannot start ffmpeg at \"ffmpeg\""))
        << host.warnings[0].toStdString();
}

TEST_F(RunnerLauncher, ALimitedRenderThatCannotStartAgainLeavesNothing)
{
    Prefs& prefs = data.prefs();
    prefs.setText("lastloc", out.path());
    prefs.setFlag("skipexisting", false);
    prefs.setFlag("limittruepeak", true);
    ClipInfo& clip = addRecord(src.filePath("Loud.wav"));
    clip.I = -26.0;
    clip.FatalError = verdict::PeakTrouble;
    clip.peakOnly = true;
    clip.analyze_done = true;
    clip.sourceLoudness = BextLoudness {-26.0, 3.0, -1.5, -20.0, -22.0};
    // The render writes its hidden file; its measurement misses the target by
    // 2 LU, so it is rendered again, and that render cannot start.
    int starts = 0;
    std::vector<QStringList> args;
    prepare = [&](FakeLauncher& fake) {
        const int start = starts++;
        fake.onArgs = [&args](const QStringList& a) { args.push_back(a); };
        if (start == 0) {
            fake.onStart = [](FakeLauncher& self) {
                QFile made(self.args.last());
                if (made.open(QIODevice::WriteOnly))
                    made.write("RIFF new");
            };
        } else if (start == 2) {
            fake.failStart = true;
        }
    };

    runner->render_the_stuff(PassJob::Render);
    ASSERT_EQ(launched.size(), 1u);
    launched.back()->end(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(launched.size(), 2u); // the measurement
    launched.back()->say(kSummary);
    launched.back()->end(0);
    for (int turn = 0; turn < 100 && runner->running(); ++turn)
        QCoreApplication::processEvents();

    EXPECT_EQ(starts, 3);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_TRUE(args[0].join(' ').contains(
        "volume=2.0dB[tpin];[tpin]asplit=2[tpsig][tpside];[tpside]aresample=192000"))
        << args[0].join(' ').toStdString();
    EXPECT_TRUE(args[2].join(' ').contains(
        "volume=4.0dB[tpin];[tpin]asplit=2[tpsig][tpside];[tpside]aresample=192000"))
        << args[2].join(' ').toStdString();
    EXPECT_FALSE(runner->running());
    EXPECT_EQ(clip.delivery, DeliveryOutcome::Failed);
    EXPECT_FALSE(clip.limiting.has_value());
    EXPECT_FALSE(QFile::exists(out.filePath("Loud.wav")));
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).filter("tonvale-partial").isEmpty());
}
