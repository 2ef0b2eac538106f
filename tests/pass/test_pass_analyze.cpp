/*
 * Runs the runner's "analyze" job on generated sound and video and checks what it leaves on the
 * entries, on the scripted host and next to the sources. A test makes its material in the src
 * folder, lists it through loadFolder or one of the add helpers, and then calls runPass, which
 * returns once the host has been told of an end and no launcher is left. Expected loudness comes
 * from separate ffmpeg runs over the same files. The host's lists keep growing from pass to pass,
 * which is why some tests clear them or read only the last item.
 */
#include "joblist/jobtable.h"
#include "measure/loudnessseries.h"
#include "passfixture.h"
#include "timecode/timecode.h"

#include <QFile>
#include <QStandardPaths>
#include <cmath>

namespace {

class AnalyzePass : public PassTest { };

} // namespace

TEST_F(AnalyzePass, MeasuresEveryKindOfEntryAndJudgesIt)
{
    makeStereo("Stereo.wav");
    // The file order is the one the fixture sets for six channels, L C R Ls Rs LFE, so the pass
    // has to reorder it before measuring.
    makeInterleaved("Film.wav", {"L", "C", "R", "Ls", "Rs", "LFE"}, 4, 96000);
    makeMultiMono("My.Set"); // a dot in the group name is no extension
    makeMovie("Movie.mov");
    makeOver("Over.wav");
    loadFolder();
    ClipInfo& stereo = listed("Stereo.wav");
    ClipInfo& film = listed("Film.wav");
    ClipInfo& set = group("My.Set");
    ClipInfo& movie = listed("Movie.mov");
    ClipInfo& over = listed("Over.wav");
    ASSERT_EQ(set.memberCount(), 6);

    runPass("analyze");

    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    EXPECT_EQ(host.buttons.front(), PassState::Analysing);
    EXPECT_EQ(host.buttons.back(), PassState::Idle);
    EXPECT_EQ(runner->state(), PassState::Idle);
    EXPECT_EQ(host.infos.count("Analyzing done"), 1);

    // The film mix brings file order L C R Ls Rs LFE to L R C LFE Ls Rs: R is taken from channel
    // 2, C from 1, LFE from 5. Code 1 fits the stereo tone: about -30 LUFS is 6 LU under the
    // preset's -24, far outside its 0.5.
    const struct {
        ClipInfo* clip;
        int code;
        double expectedI; // measured here with the mix the engine must build
    } cases[] = {
        {&stereo, 1, measureI({stereo.fullpath}, "")},
        {&film, 1, measureI({film.fullpath}, "[0:0]pan=5.1|c0=c0|c1=c2|c2=c1|c3=c5|c4=c3|c5=c4")},
        {&set, 1,
            measureI({src.filePath("My.Set.L.wav"), src.filePath("My.Set.R.wav"),
                         src.filePath("My.Set.C.wav"), src.filePath("My.Set.LFE.wav"),
                         src.filePath("My.Set.Ls.wav"), src.filePath("My.Set.Rs.wav")},
                "amerge=inputs=6")},
        {&movie, 1, measureI({movie.fullpath}, "[0:1]anull")},
        {&over, 3, measureI({over.fullpath}, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip->fullpath.toStdString());
        EXPECT_TRUE(c.clip->analyze_done);
        EXPECT_EQ(c.clip->FatalError, c.code);
        ASSERT_TRUE(c.clip->I);
        EXPECT_NEAR(*c.clip->I, c.expectedI, 0.05);
    }
    EXPECT_NEAR(*stereo.I, -30, 0.5);

    // Every entry needs work, so every log is opened; it lies next to the source.
    QStringList logs = {src.filePath("Stereo_Logfile.txt"), src.filePath("Film_Logfile.txt"),
        src.filePath("My.Set_Logfile.txt"), src.filePath("Movie_Logfile.txt"),
        src.filePath("Over_Logfile.txt")};
    QStringList opened = host.opened;
    logs.sort();
    opened.sort();
    EXPECT_EQ(opened, logs);
    for (const QString& log : logs)
        EXPECT_TRUE(QFile::exists(log)) << log.toStdString();
    // Group members are never measured on their own.
    for (const auto& clip : todolist) {
        if (!clip->display) {
            EXPECT_EQ(clip->FatalError, 99);
        }
    }
}

TEST_F(AnalyzePass, KeepsTheLoudnessSeriesOfEachMeasuredEntry)
{
    // Skipping one second of the five leaves four, which is 40 rows of 100 ms. The first row lies
    // at 1.1 s, counted in the time of the whole file.
    prefs->setText("skipstart", "1");
    prefs->setFlag("exportLocators", true);
    const QString tone = makeStereo("Tone.wav", 5);
    makeOver("Over.wav");
    loadFolder();
    runPass("analyze");
    ClipInfo& toneClip = listed("Tone.wav");
    ClipInfo& over = listed("Over.wav");

    // One row per 100 ms of the measured four seconds, from the skipped second on,
    // holding what ebur128 prints for the same cut.
    ASSERT_TRUE(toneClip.series);
    const auto& points = toneClip.series->points;
    ASSERT_EQ(points.size(), 40u);
    // The reference rows. Seeking before the input makes ffmpeg count from zero again, so 1.0 is
    // given to frameRow to bring the times back to the file's own. Lines that are not frame rows
    // give nothing and are skipped.
    std::vector<FrameRow> log;
    for (const QString& line : ffmpegOut({"-nostats", "-ss", "1", "-i", tone, "-t", "4", "-filter_complex",
                                             "ebur128=peak=true", "-f", "null", "-"})
                                   .split('\n')) {
        if (const auto row = frameRow(line.toStdString(), 1.0))
            log.push_back(*row);
    }
    ASSERT_EQ(log.size(), points.size());
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(points[i].t, log[i].t, 1e-4);
        // A level of minus infinity has no value in the series, so the log's infinity is turned
        // into nullopt first. The comparison is exact: keeping a row must not round it.
        EXPECT_EQ(LoudnessSeries::level(points[i].M),
            std::isinf(log[i].M) ? std::nullopt : std::optional(log[i].M));
        EXPECT_EQ(LoudnessSeries::level(points[i].S),
            std::isinf(log[i].S) ? std::nullopt : std::optional(log[i].S));
    }
    EXPECT_NEAR(points.front().t, 1.1, 1e-4);
    EXPECT_NEAR(*LoudnessSeries::level(points.back().S), *toneClip.I, 0.5);
    EXPECT_TRUE(toneClip.series->marks.empty());

    // The file with overs has a mark for every trouble line of its marker list.
    ASSERT_TRUE(over.series);
    QFile markers(src.filePath("Over_Markers.txt"));
    ASSERT_TRUE(markers.open(QIODevice::ReadOnly));
    const int troubles = QString::fromUtf8(markers.readAll()).count(QStringLiteral("\nTrouble\t"));
    EXPECT_GT(troubles, 0);
    EXPECT_EQ(over.series->marks.size(), size_t(troubles));

    // A reset forgets the series with the measurement.
    resetMeasurements(todolist, *prefs);
    EXPECT_FALSE(toneClip.series);
}

TEST_F(AnalyzePass, ProgressLineEveryTenSecondsAtTheWorkingRate)
{
    // 21 seconds put the frame at 20 s well inside the file. At 25 frames a second, 9.99998 s cut
    // down would read 00:00:09:24, so the check on the line's ending catches a missing rounding.
    addWav(makeStereo("Long.wav", 21), 2, 21, 4800000);
    runPass("analyze");
    // ffmpeg prints the frame at ten seconds as 9.99998, the one at twenty as 20.
    EXPECT_TRUE(host.infos.contains("Scanning loudness at: 00:00:20:00"));
    for (const QString& line : host.infos.filter("Scanning loudness at: "))
        EXPECT_TRUE(line.endsWith("0:00")) << line.toStdString();
    EXPECT_EQ(runner->testlist().size(), 210u); // one row per 100 ms frame, none lost between reads
}

TEST_F(AnalyzePass, StemsFollowTheirMasterAndExceptionsAreNotMeasured)
{
    // The stem is listed before its master and still takes its result.
    ClipInfo& stem = addWav(makeStereo("Mix_Stem.wav", 3, "-20dB"), 2, 3, 4800000);
    ClipInfo& master = addWav(makeStereo("Mix_PM_Nearfield.wav", 3), 2, 3, 4800000);
    ClipInfo& exception = addWav(makeStereo("Mix_Theatrical.wav", 3), 2, 3, 4800000);
    stem.isStemMaster = Role::Stem;
    stem.myStemMaster = 1;
    // Set by hand, as addWav makes every entry a master. Code 100 and the done flag have to come
    // through the pass as they are.
    exception.isStemMaster = Role::Exception;
    exception.FatalError = 100;
    exception.analyze_done = true;

    runPass("analyze");

    EXPECT_EQ(master.FatalError, 1);
    EXPECT_EQ(stem.I, master.I);
    EXPECT_EQ(stem.FatalError, master.FatalError);
    EXPECT_FALSE(exception.I);
    EXPECT_EQ(exception.FatalError, 100);
    EXPECT_FALSE(QFile::exists(src.filePath("Mix_Stem_Logfile.txt")));
    EXPECT_FALSE(QFile::exists(src.filePath("Mix_Theatrical_Logfile.txt")));
}

TEST_F(AnalyzePass, RefusesWithoutClipsOrFrameRate)
{
    runPass("analyze");
    EXPECT_EQ(host.warnings, QStringList {"No clips loaded!"});
    EXPECT_EQ(host.ends.back(), PassEnd::Refused);

    ClipInfo& clip = addWav(makeStereo("NoRate.wav", 1), 2, 1, 4800000);
    // With the clip's own rate unknown, none from the file name and the setting at 0, no source of
    // a rate is left.
    clip.fps = "unknown"; // as for a sound file without a rate of its own
    prefs->setText("colorsystem", "0");
    runPass("analyze");
    EXPECT_EQ(host.warnings.back(), QStringLiteral("Error, cannot continue!\nNoRate Has no FPS!\n"));
    EXPECT_EQ(host.ends.back(), PassEnd::Refused);
    EXPECT_FALSE(clip.analyze_done);
    // Both refusals come before the buttons change, so the host never got a state to undo.
    EXPECT_TRUE(host.buttons.empty());

    clip.fnfps = "25"; // a rate from the file name serves
    runPass("analyze");
    EXPECT_TRUE(clip.analyze_done);
}

TEST_F(AnalyzePass, FfmpegErrorStopsThePassAndReturnsTheButtons)
{
    const QString broken = src.filePath("Broken.wav");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    // The bytes are no WAV, so the record is filled in by hand. It is listed first so that the
    // unmeasured good file shows where the pass stopped.
    ClipInfo& bad = addUnreadable(broken, 2, 1);
    ClipInfo& good = addWav(makeStereo("Good.wav", 1), 2, 1, 4800000);

    runPass("analyze");

    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].startsWith("Something went wrong...\n" + broken));
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    EXPECT_EQ(host.buttons.back(), PassState::Idle);
    EXPECT_EQ(runner->state(), PassState::Idle);
    EXPECT_FALSE(bad.analyze_done);
    EXPECT_EQ(bad.FatalError, 99);
    EXPECT_FALSE(good.analyze_done); // the pass stopped there
}

TEST_F(AnalyzePass, MissingFfmpegIsNamedAndNothingHangs)
{
    const QString missing = data.filePath("no/such/ffmpeg");
    prefs->setText("FFmpeg", missing);
    ClipInfo& clip = addWav(makeStereo("Song.wav", 1), 2, 1, 4800000);

    // A program that never starts sends no finish either; if the runner waited for one, runPass
    // would report a failure after 120 seconds.
    runPass("analyze");

    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].contains(missing)) << host.warnings[0].toStdString();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    EXPECT_EQ(host.buttons.back(), PassState::Idle);
    EXPECT_FALSE(clip.analyze_done);
}

TEST_F(AnalyzePass, CancelLeavesTheEntryUnmeasured)
{
    ClipInfo& clip = addWav(makeStereo("Long.wav", 60), 2, 60, 4800000);
    bool cancelled = false;
    host.onInfo = [&](const QString& text) {
        if (!cancelled && text.startsWith("Scanning loudness at: ")) {
            // Set before the call, which may send texts to this same handler. It also stays set
            // for the second pass below, whose progress lines must not cancel it.
            cancelled = true;
            runner->render_the_stuff("analyze"); // the button reads "Cancel" now
        }
    };
    runPass("analyze");
    // The second message comes from a delayed call; waiting for it keeps it out of the pass
    // started below.
    waitFor([&] { return host.infos.count("Job aborted!") == 2; }); // now and 700 ms later

    EXPECT_TRUE(cancelled);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Aborted});
    EXPECT_EQ(host.buttons.back(), PassState::Idle);
    EXPECT_FALSE(clip.analyze_done);
    EXPECT_EQ(clip.FatalError, 99);
    EXPECT_FALSE(host.infos.contains("Analyzing done"));

    runPass("analyze"); // the next pass resumes with it
    EXPECT_TRUE(clip.analyze_done);
}

TEST_F(AnalyzePass, EventLoopKeepsTurningWhileFfmpegRuns)
{
    addWav(makeStereo("Long.wav", 30), 2, 30, 4800000);
    int ticksWhileRunning = 0;
    QTimer ticker;
    // A blocking wait inside the runner would hold up these 1 ms ticks and leave the count at 0.
    // Ticks before and after the process are not counted.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (runner->processRunning())
            ++ticksWhileRunning;
    });
    ticker.start(1);
    runPass("analyze");
    EXPECT_GT(ticksWhileRunning, 0);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
}

TEST_F(AnalyzePass, OpensTheLogOnlyWhenWorkIsNeeded)
{
    // -6dB is 6 dB louder than the usual -12dB, so about -30 LUFS becomes -24, the preset's
    // target, and the entry needs no work.
    ClipInfo& conform = addWav(makeStereo("Conform.wav", 3, "-6dB"), 2, 3, 4800000);
    ClipInfo& quiet = addWav(makeStereo("Quiet.wav", 3), 2, 3, 4800000);
    runPass("analyze");
    ASSERT_EQ(conform.FatalError, 0);
    ASSERT_EQ(quiet.FatalError, 1);
    EXPECT_EQ(host.opened, QStringList {src.filePath("Quiet_Logfile.txt")});

    prefs->setFlag("onlyfatal", false);
    host.opened.clear();
    // Entries already done are not measured again, so the flag is cleared to get a second
    // evaluation.
    conform.analyze_done = quiet.analyze_done = false;
    runPass("analyze");
    EXPECT_EQ(
        host.opened, QStringList({src.filePath("Conform_Logfile.txt"), src.filePath("Quiet_Logfile.txt")}));

    prefs->setFlag("exportTxt", false); // no log written, none opened
    host.opened.clear();
    conform.analyze_done = false;
    runPass("analyze");
    EXPECT_TRUE(host.opened.isEmpty());
}

TEST_F(AnalyzePass, OutputWithoutASummaryMarksTheEntryAndGoesOn)
{
    // A tool that ends well but prints nothing: the evaluation has no summary.
    const QString silentTool = QStandardPaths::findExecutable("true");
    ASSERT_FALSE(silentTool.isEmpty());
    // makeStereo calls ffmpeg by name and not through this setting, so the files below are still
    // made.
    prefs->setText("FFmpeg", silentTool);
    ClipInfo& first = addWav(makeStereo("First.wav", 1), 2, 1, 4800000);
    ClipInfo& second = addWav(makeStereo("Second.wav", 1), 2, 1, 4800000);

    runPass("analyze");

    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    ASSERT_EQ(host.warnings.size(), 2);
    EXPECT_TRUE(host.warnings[0].startsWith("TROUBLE\n" + first.fullpath));
    for (ClipInfo* clip : {&first, &second}) {
        EXPECT_EQ(clip->FatalError, 10);
        EXPECT_TRUE(clip->analyze_done);
        // The suffix follows the full file name, giving First.wav_ERROR.txt, where a log drops the
        // extension. The heading stands alone because no frame row was read.
        QFile error(clip->fullpath + "_ERROR.txt");
        ASSERT_TRUE(error.open(QIODevice::ReadOnly)) << error.fileName().toStdString();
        EXPECT_EQ(error.readAll(), QByteArray("t\tM\tS\tFTPK per channel\n"));
    }
}
