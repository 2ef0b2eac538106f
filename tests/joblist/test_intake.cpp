/*
 * Checks the step that turns collected paths into job records: which files are taken in, which are
 * reported, and in what order both come out. New records join the shared list, and grouping then
 * runs over the whole of it, unless a file without a frame rate stops the run. Hooks report
 * progress and grouping, so a test has to set them before it loads. The media are real files, made
 * by the WAV fixture or ffmpeg, because reading them is part of what is tested.
 */
#include "jobfixture.h"
#include "joblist/collector.h"
#include "joblist/intake.h"
#include "joblist/jobtable.h"
#include "joblist/takein.h"
#include "measure/workingrate.h"
#include "support/slowprobe.h"

#include <QFile>
#include <QProcess>
#include <atomic>

namespace {

// Makes a short media file with ffmpeg's generated sources.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList {"-hide_banner", "-loglevel", "error", "-y"} + args);
    // False covers a program that does not start, one still running after 60 seconds, a crash and
    // an error code. The exit code means something only after a normal exit, hence the order. The
    // -y above lets ffmpeg overwrite a file instead of asking.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// load() looks into subfolders whatever the preferences say, and repeated loads in one test add to
// the same list.
class Intake : public PrefsFixture {
protected:
    IntakeResult load(const QStringList& paths)
    {
        const Collection c = collectFiles(paths, true);
        return runIntake(c.paths, context(), prefs, todolist, hooks);
    }
    IntakeResult load() { return load({media.path()}); }
    QStringList fns() const
    {
        QStringList out;
        for (const auto& c : todolist)
            out << c->fn;
        return out;
    }

    JobList todolist;
    IntakeHooks hooks;
};

} // namespace

TEST_F(Intake, ABrokenFileIsReportedAndTheRestLoads)
{
    const QString earlier = wav("earlier/Earlier.wav", 2);
    ASSERT_EQ(load({earlier}).added, 1);

    wav("new/a.wav", 2);
    const QString broken = media.filePath("new/b.wav");
    // The length is given because the bytes include zeros, at which a plain C string would end: 4
    // + 4 + 8 + 2 = 18. The header breaks off inside the size field of its fmt chunk, so no format
    // can be read from it.
    const QByteArray garbage("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00", 18);
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    wav("new/c.wav", 2);
    int progress = 0;
    hooks.progress = [&] { ++progress; };
    const IntakeResult r = load({media.filePath("new")});

    EXPECT_EQ(r.added, 2);
    // Progress is told for records added, not for files tried, so the broken file leaves it at 2.
    EXPECT_EQ(progress, 2);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].path, broken);
    EXPECT_FALSE(r.failures[0].reason.isEmpty());
    EXPECT_EQ(fns(), (QStringList {"Earlier.wav", "a.wav", "c.wav"}));
    // Grouping ran over the whole list, the earlier record included.
    for (const auto& c : todolist)
        EXPECT_EQ(c->isStemMaster, Role::Master);

    const QString box = failureMessage(r.failures);
    EXPECT_TRUE(box.contains(QDir::toNativeSeparators(broken))) << box.toStdString();
    EXPECT_TRUE(box.contains(r.failures[0].reason.mid(1))) << box.toStdString();
    EXPECT_TRUE(box.startsWith("This file could not be loaded")) << box.toStdString();
    EXPECT_TRUE(
        failureMessage({r.failures[0], r.failures[0]}).startsWith("These 2 files could not be loaded"));

    // Nothing was written into the file that could not be read.
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), garbage);
}

// Files are read side by side; a slow one holds back those after it, so the
// records, the failures and the progress come in the order of the paths.
TEST_F(Intake, RecordsArriveInPathOrderWhateverFinishesFirst)
{
    QStringList paths;
    for (const char* name : {"slow.mp3", "a.mp3", "bad.mp3", "b.mp3", "c.mp3"}) {
        paths << media.filePath(name);
        if (QString(name) == "bad.mp3") {
            QFile bad(paths.back());
            ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
            bad.write("not a sound file");
        } else {
            ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", paths.back()}));
        }
    }
    ClipContext ctx = context();
    ctx.ffprobe = writeSlowProbe(media.path(), 1.5);
    QStringList arrived;
    // The hook runs after the record has been appended, so the last entry is the one just taken
    // in.
    hooks.progress = [&] { arrived << todolist.back()->fn; };
    std::atomic<int> reads = 0;
    auto run = std::make_unique<IntakeRun>(paths, ctx, prefs, todolist, hooks, 4, [&] { ++reads; });

    // advance(false) returns without waiting, and its false means the run is not finished. Files
    // after slow.mp3 may already be read but have to wait behind it. advance(true) waits until all
    // five are dealt with.
    EXPECT_FALSE(run->advance(false)); // the first file is still being read
    EXPECT_TRUE(arrived.isEmpty());
    EXPECT_TRUE(run->advance(true));
    EXPECT_EQ(arrived, (QStringList {"slow.mp3", "a.mp3", "b.mp3", "c.mp3"}));
    ASSERT_EQ(run->result().failures.size(), 1u);
    EXPECT_EQ(run->result().failures[0].path, paths[2]);
    EXPECT_EQ(run->result().added, 4);
    // The run is ended before the counter is compared, so no read can still change it. The count
    // is 5 because the unreadable file was read too, against 4 added.
    run.reset();
    EXPECT_EQ(reads, 5);
}

TEST_F(Intake, ProbedFileWithoutVideoComesFirst)
{
    wav("a.wav", 2, 10);
    wav("b.wav", 2, 5);
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=0.2", media.filePath("z.mp3")}));
    const IntakeResult r = load();
    ASSERT_TRUE(r.failures.empty()) << r.failures[0].reason.toStdString();
    // A probed file without video has the start value -1, which sorts ahead of 5 and 10, so z.mp3
    // comes first although its name is last.
    EXPECT_EQ(fns(), (QStringList {"z.mp3", "b.wav", "a.wav"}));
    EXPECT_EQ(todolist[0]->startSecs, -1);
}

TEST_F(Intake, MonoMovieIsRefusedByTheVideoMapping)
{
    // The -ac 1 gives the movie a single audio channel, which the stereo mapping for videos cannot
    // take. The file therefore loads without a failure and is refused by the grouping.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-f", "lavfi", "-i",
        "sine=frequency=500:duration=0.4", "-ac", "1", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest",
        media.filePath("mono.mov")}));
    const IntakeResult r = load();
    ASSERT_TRUE(r.failures.empty()) << r.failures[0].reason.toStdString();
    ASSERT_EQ(todolist.size(), 1u);
    const ClipInfo& clip = *todolist[0];
    EXPECT_EQ(clip.numchan, 1);
    EXPECT_EQ(clip.SourceError, 11);
    EXPECT_EQ(rowColour(clip), (Rgb {200, 20, 20}));
    const auto cells = rowTexts(clip, prefs);
    EXPECT_EQ(cells[ColDeliver], "Not delivered");
    EXPECT_EQ(cells[ColKind], "Master");
    EXPECT_EQ(cells[ColInputMapping], "Stereo (L R)");
    EXPECT_EQ(cells[ColTc], "00:00:00:00");
}

TEST_F(Intake, SameAsSourceStopsAtAFileWithoutRate)
{
    prefs.setText("colorsystem", "0");
    const QString earlier = wav("earlier/E_25fps.wav", 2);
    ASSERT_EQ(load({earlier}).added, 1);
    ASSERT_EQ(todolist[0]->isStemMaster, Role::Master);

    wav("new/A_25fps.wav", 2); // rate from the name
    wav("new/B.wav", 2, 0, "sSPEED=025.000-ND\r\n"); // rate from the header
    const QString none = wav("new/C.wav", 2); // neither
    wav("new/D_25fps.wav", 2);
    bool grouped = false;
    // Tells whether the run got as far as grouping. C.wav stops it before that, so A and B stay in
    // the list with Role::None, D is not taken in, and the earlier record keeps the role from its
    // own load.
    hooks.group = [&] { grouped = true; };
    const IntakeResult r = load({media.filePath("new")});

    ASSERT_TRUE(r.noRate);
    EXPECT_EQ(*r.noRate, none);
    EXPECT_EQ(r.added, 2);
    EXPECT_FALSE(grouped);
    EXPECT_EQ(fns(), (QStringList {"E_25fps.wav", "A_25fps.wav", "B.wav"}));
    EXPECT_EQ(todolist[1]->isStemMaster, Role::None);
    EXPECT_EQ(todolist[0]->isStemMaster, Role::Master);
    EXPECT_EQ(noRateMessage(), "Cound not find FPS in clip, set manual and reload clips");
}

TEST_F(Intake, RateCheckOnlyAtSameAsSource)
{
    wav("C.wav", 2);
    const IntakeResult r = load();
    EXPECT_FALSE(r.noRate);
    EXPECT_EQ(r.added, 1);

    ClipInfo clip = *record("/m/Clip.wav");
    // Neither "unknown" nor "0" counts as a rate, while a drop-frame rate such as 29.97d does. A
    // rate in the file name is enough as well.
    clip.fps = "unknown";
    EXPECT_FALSE(hasFrameRate(clip, prefs));
    clip.fps = "0";
    EXPECT_FALSE(hasFrameRate(clip, prefs));
    clip.fps = "29.97d";
    EXPECT_TRUE(hasFrameRate(clip, prefs));
    clip = *record("/m/Clip_59.94fps.wav");
    EXPECT_TRUE(hasFrameRate(clip, prefs));
}

// A WAV without a broadcast-wave chunk gets one only when the intake takes it
// in: the file that stops a run for want of a frame rate, and every file after
// it, stay byte for byte as they were.
TEST_F(Intake, OnlyFilesTakenInAreStamped)
{
    prefs.setText("colorsystem", "0");
    auto plain = [&](const QString& relative) {
        const QString path = media.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        wavfixture::Spec spec;
        spec.frames = 4800;
        EXPECT_TRUE(wavfixture::write(path, spec));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return std::make_pair(path, f.readAll());
    };
    const auto taken = plain("run/A_25fps.wav"); // rate from the name
    const auto stopper = plain("run/B.wav"); // no rate: stops the run
    const auto after = plain("run/C_25fps.wav");

    const IntakeResult r = load({media.filePath("run")});
    ASSERT_TRUE(r.noRate) << "taken: " << fns().join(QLatin1Char(' ')).toStdString() << "\n"
                          << notTakenInLines(r.failures).toStdString();
    EXPECT_EQ(*r.noRate, stopper.first);
    EXPECT_EQ(fns(), QStringList {"A_25fps.wav"});
    for (const auto& [path, bytes] : {stopper, after}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes) << path.toStdString();
    }
    QFile f(taken.first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray stamped = f.readAll();
    // 610 is the 8-byte chunk header plus the 602 bytes of a bext chunk without coding history.
    EXPECT_EQ(stamped.size(), taken.second.size() + 610); // the chunk appended
    // The RIFF size field follows these four bytes and changes when a chunk is appended, so a
    // longer comparison would fail.
    EXPECT_TRUE(stamped.startsWith(taken.second.mid(0, 4)));
}

// The command line's choices for such a file: a fallback rate for it alone, or
// leaving it out alone; the files around it are taken in either way.
TEST_F(Intake, AFileWithoutARateTakesTheFallbackOrIsLeftOutAlone)
{
    prefs.setText("colorsystem", "0");
    for (const char* name : {"A_25fps.wav", "B.wav", "C_25fps.wav"})
        wav(QStringLiteral("run/") + name, 2);
    for (const bool fallback : {true, false}) {
        SCOPED_TRACE(fallback ? "fallback" : "left out");
        // Both rounds read the same folder, and files already in the list are not added again, so
        // it has to be emptied.
        todolist.clear();
        ClipContext ctx = context();
        // With this set the run goes on past a file without a rate. B.wav is then either taken in
        // at the fallback rate 24 or named in withoutRate; in neither case is it a failure.
        ctx.refuseWithoutRate = true;
        if (fallback)
            ctx.fallbackRate = "24";
        const Collection c = collectFiles({media.filePath("run")}, true);
        const IntakeResult r = runIntake(c.paths, ctx, prefs, todolist, hooks);
        EXPECT_FALSE(r.noRate);
        EXPECT_TRUE(r.failures.empty());
        const QString b = media.filePath("run/B.wav");
        EXPECT_EQ(r.fallbackRate, fallback ? QStringList {b} : QStringList {});
        EXPECT_EQ(r.withoutRate, fallback ? QStringList {} : QStringList {b});
        const QStringList taken = fallback ? QStringList {"A_25fps.wav", "B.wav", "C_25fps.wav"}
                                           : QStringList {"A_25fps.wav", "C_25fps.wav"};
        EXPECT_EQ(fns(), taken);
        for (const auto& clip : todolist) {
            const bool isB = clip->fn == "B.wav";
            EXPECT_EQ(clip->fpsFallback, isB) << clip->fn.toStdString();
            EXPECT_EQ(workingRate(*clip, prefs), isB ? "24" : "25") << clip->fn.toStdString();
        }
    }
}

// The intake both front ends run: what it refuses and tells, in order.
TEST_F(Intake, TakeInCollectsRemembersAndTells)
{
    int scans = 0;
    const auto scanning = [&] { ++scans; };

    const TakeIn none = takeIn({}, context(), prefs, todolist, hooks, scanning);
    EXPECT_EQ(none.refusal, "No compatible clips found.");

    QDir().mkpath(media.filePath("notes"));
    QFile text(media.filePath("notes/readme.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();
    // A folder without media is not a refusal: nothingFound is set instead, and the folder is
    // remembered as the last input. scanning is not called here or for the empty path list, so the
    // count stays at 0.
    const TakeIn empty = takeIn({media.filePath("notes")}, context(), prefs, todolist, hooks, scanning);
    EXPECT_TRUE(empty.refusal.isEmpty());
    EXPECT_TRUE(empty.nothingFound);
    EXPECT_EQ(prefs.text("lastinputloc"), media.filePath("notes"));
    EXPECT_EQ(scans, 0);

    // A broken file and an ignored orphan: two boxes, the broken file first.
    prefs.setFlag("applytoother", true);
    prefs.setText("orphanpolicy", "Ignore");
    for (const char* tag : {"C", "L", "LFE", "Ls", "R", "Rs"})
        wav(QString("show/Show_PM_Nearfield.") + tag + ".wav");
    wav("show/Show_MX.wav", 2);
    QFile broken(media.filePath("show/Broken.wav"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF");
    broken.close();
    const TakeIn run = takeIn({media.filePath("show")}, context(), prefs, todolist, hooks, scanning);
    EXPECT_EQ(scans, 1);
    // Six files of the master set plus Show_MX.wav. The ignored orphan is still added to the list;
    // the policy hides its row and counts it for the message.
    EXPECT_EQ(run.intake.added, 7);
    ASSERT_EQ(run.intake.failures.size(), 1u);
    EXPECT_EQ(run.refusedMessages(), (QStringList {failureMessage(run.intake.failures), orphanMessage(1)}));
    EXPECT_EQ(prefs.text("lastinputloc"), media.filePath("show"));
}

TEST_F(Intake, AFileIsTakenOnceHoweverOftenItIsGiven)
{
    const QString a = wav("sub/A.wav", 2);
    wav("sub/B.wav", 2);
    QFile::link(a, media.filePath("Link.wav"));
    const QString roundabout = media.filePath("sub/../sub/A.wav");
    // The same file is given directly, through its folder, through a path with "..", a second time
    // and through a link. One record is expected for all of them, so comparing the paths as
    // written would not be enough.
    const IntakeResult first = load({a, media.filePath("sub"), roundabout, a, media.filePath("Link.wav")});
    EXPECT_TRUE(first.failures.empty());
    auto sorted = [this] {
        QStringList names = fns();
        names.sort();
        return names;
    };
    EXPECT_EQ(sorted(), (QStringList {"B.wav", "Link.wav"})); // A.wav through its link, which sorts first
    // Loading them again adds nothing: the list holds them already.
    load({media.path()});
    EXPECT_EQ(sorted(), (QStringList {"B.wav", "Link.wav"}));
    EXPECT_FALSE(todolist.front()->clash);
}
