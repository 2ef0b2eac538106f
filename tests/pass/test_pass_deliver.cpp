/*
 * Runs delivery passes on sound and video files made for the purpose and compares the output
 * folder, the report, the entries and the host's messages with what is expected. A test fills the
 * list, scripts the host's folder and answers, and calls runPass("render"). Answer true puts an
 * analysis before the delivery, false delivers without volume change. Cancelling and killing are
 * done from the host's callbacks in the middle of a render. Expected reports lean on the report's
 * own text helpers, so they check order, number and choice of blocks.
 */
#include "joblist/jobtable.h"
#include "measure/deliveryloudness.h"
#include "measure/ebuparser.h"
#include "outputs/archive.h"
#include "outputs/deliverreport.h"
#include "passfixture.h"
#include "support/foldersnapshot.h"
#include "timecode/timecode.h"
#include "util/numtext.h"

#include <QFile>
#include <zip.h>

namespace {

// Compared as a whole with what the host was asked, line break included.
const QString kAskFirst = QStringLiteral(
    "Clips are not yet analyzed, Analyze first?\n(If no I'll continue without volume change.)");

// Holds no state of its own; list, preferences, host and folders come from PassTest.
class DeliverPass : public PassTest {
protected:
    QString outFile(const QString& name) const { return QDir(out.path()).filePath(name); }

    static QString gainLine(const ClipInfo& clip, double target = -24)
    {
        return QStringLiteral(" Gain change of ") + numtext::rounded(target - clip.I.value_or(target), 2)
            + QStringLiteral(" LU");
    }

    // What the delivery wrote into its broadcast-wave chunks, as the report says it.
    static QString loudnessLines(const ClipInfo& clip) { return loudnessReportText(clip.loudnessStamps); }

    // Peaks of the channels relative to the first, in dB.
    static std::vector<double> relativePeaks(const std::vector<double>& peaks)
    {
        // Measured against the first channel, the gain of the delivery drops out, since it shifts
        // each peak by the same number of dB; what stays is the order and the balance of the
        // channels. An empty input gives an empty result without reaching front().
        std::vector<double> rel;
        for (double p : peaks)
            rel.push_back(p - peaks.front());
        return rel;
    }

    static std::vector<double> expectedRelative(const QStringList& labels)
    {
        std::vector<double> rel;
        for (const QString& l : labels)
            rel.push_back(levels().at(l) - levels().at(labels.front()));
        return rel;
    }

    static void expectNear(const std::vector<double>& a, const std::vector<double>& b, double tol)
    {
        // Guards b[i] below. In a helper this assertion ends the helper alone, and the calling
        // test goes on.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], tol) << "channel " << i;
    }

    static QStringList zipMembers(const QString& path)
    {
        QStringList names;
        int error = 0;
        // Opened for reading only; an archive that is missing or damaged gives an empty list,
        // which then fails the caller's comparison.
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!archive)
            return names;
        // The names belong to the archive, so they are copied into QStrings before zip_close.
        // Sorting makes the result independent of the order in which the members were added.
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
            names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        zip_close(archive);
        names.sort();
        return names;
    }
};

} // namespace

TEST_F(DeliverPass, AnalyzesFirstThenDeliversCorrectedFilesInStandardOrder)
{
    // A latency of 100 samples has to come off each time reference: the 4800000 of the stereo file
    // becomes 4799900.
    prefs->setText("latency", "100");
    makeStereo("Stereo.wav");
    // Source order L C R Ls Rs LFE, unlike the delivery order in std6, so a plain copy of the
    // channels would fail the peak comparison.
    makeInterleaved("Film.wav", {"L", "C", "R", "Ls", "Rs", "LFE"}, 4, 96000);
    makeMultiMono("Set");
    makeMovie("Movie.mov");
    loadFolder();
    ASSERT_EQ(todolist.size(), 9u); // the set's five members are listed too, hidden
    ClipInfo& stereo = listed("Stereo.wav");
    ClipInfo& film = listed("Film.wav");
    ClipInfo& set = group("Set");
    ClipInfo& movie = listed("Movie.mov");
    ASSERT_EQ(set.memberCount(), 6);
    host.answers = {true};

    runPass("render");

    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
    EXPECT_EQ(host.questions, QStringList {kAskFirst});
    EXPECT_EQ(host.folderTitles, QStringList {"Select an Output folder."});
    EXPECT_EQ(prefs->text("lastloc"), out.path());
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done}); // one chain: analysis, then delivery
    // "done" is said once the pass has ended, not after each entry.
    EXPECT_EQ(host.infos.count("Analyzing done"), 1);
    EXPECT_EQ(host.infos.back(), QStringLiteral("All done"));
    EXPECT_EQ(host.buttons.back(), PassState::Idle);

    const QStringList std6 = {"L", "R", "C", "LFE", "Ls", "Rs"};
    const struct {
        ClipInfo* clip;
        QString output;
        qint64 timeReference;
        QStringList channels; // source labels expected in the delivered channels
    } cases[] = {
        {&stereo, outFile("Stereo.wav"), 4800000 - 100, {}},
        {&film, outFile("Film_" + kFive + ".wav"), 96000 - 100, std6},
        {&set, outFile("Set_" + kFive + ".wav"), 48000 - 100, std6},
        {&movie, outFile("Movie.wav"), Timecode::fromText("25", "01:00:00:00").sam() - 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        EXPECT_EQ(c.clip->render_done, RenderState::Done);
        ASSERT_TRUE(QFile::exists(c.output));
        // The delivered file is measured afresh, not taken from the values the pass kept.
        EXPECT_NEAR(measureI({c.output}, ""), -24.0, 0.1);
        EXPECT_EQ(probeTag(c.output, "time_reference"), QString::number(c.timeReference));
        EXPECT_EQ(probeTag(c.output, "encoded_by"), QStringLiteral("Tonvale")); // the bext originator
        if (!c.channels.isEmpty())
            expectNear(relativePeaks(channelPeaks(c.output)), expectedRelative(c.channels), 0.1);
    }
    // One block per shown entry, in job-list order, each with its gain.
    QString expectedReport = reportStart();
    // Hidden members of the set get no block; the set reports through its head.
    for (const auto& clip : todolist) {
        if (clip->display)
            expectedReport += QStringLiteral("\n\nProcessed: ") + clip->jobPath() + QStringLiteral("\n")
                + getError(1) + gainLine(*clip) + loudnessLines(*clip)
                + filesLine("Delivered", clip->delivered);
    }
    expectedReport += "\n";
    // Stereo sources keep left in left: the right channel is the same tone here.
    EXPECT_EQ(channelPeaks(outFile("Stereo.wav")).size(), 2u);
    EXPECT_EQ(report(), expectedReport);
    EXPECT_EQ(runner->snapshot().deliverreport, expectedReport);
}

TEST_F(DeliverPass, StemsTakeTheirMastersGainExceptionsPassAndTroubleIsRefused)
{
    ClipInfo& master = addWav(makeStereo("Mix_PM_Nearfield.wav", 3), 2, 3, 4800000);
    ClipInfo& stem = addWav(makeStereo("Mix_Dialog.wav", 3, "-20dB"), 2, 3, 4800000);
    ClipInfo& exception = addWav(makeStereo("Mix_Theatrical.wav", 3), 2, 3, 4800000);
    ClipInfo& over = addWav(makeOver("Over.wav"), 2, 3, 1);
    stem.isStemMaster = Role::Stem;
    // Index 0 is the master, the first clip added. The stem gets the master's gain, not one of its
    // own.
    stem.myStemMaster = 0;
    exception.isStemMaster = Role::Exception;
    // Code and analysis mark are set by hand. The report is expected to show the text for 100
    // together with a gain of 0.0.
    exception.FatalError = 100;
    exception.analyze_done = true;

    runPass("analyze");
    ASSERT_EQ(master.FatalError, 1);
    ASSERT_EQ(over.FatalError, 3);
    // A master at -30 gives 6: a stem at -38 is then expected at -32, not at -24, while the
    // exception keeps its source loudness.
    const double masterGain = -24 - *master.I;
    const double stemSource = measureI({stem.fullpath}, "");
    const double exceptionSource = measureI({exception.fullpath}, "");

    runPass("render");

    EXPECT_EQ(host.ends.back(), PassEnd::Done);
    EXPECT_NEAR(measureI({outFile("Mix_PM_Nearfield.wav")}, ""), -24.0, 0.1);
    EXPECT_NEAR(measureI({outFile("Mix_Dialog.wav")}, ""), stemSource + masterGain, 0.1);
    EXPECT_NEAR(measureI({outFile("Mix_Theatrical.wav")}, ""), exceptionSource, 0.05);
    EXPECT_FALSE(QFile::exists(outFile("Over.wav")));
    // Done means that the pass has dealt with the entry, not that a file exists: a refused entry
    // gets it too.
    EXPECT_EQ(over.render_done, RenderState::Done);

    // In the order of the table: by start (Over starts earlier), then by name.
    const QString expected = reportStart() + "\n\nNOT processed: " + over.fullpath + "\n" + getError(3)
        + "\n\nProcessed: " + stem.fullpath + "\n" + getError(1) + gainLine(master) + loudnessLines(stem)
        + filesLine("Delivered", {outFile("Mix_Dialog.wav")}) + "\n\nProcessed: " + master.fullpath + "\n"
        + getError(1) + gainLine(master) + loudnessLines(master)
        + filesLine("Delivered", {outFile("Mix_PM_Nearfield.wav")}) + "\n\nProcessed: " + exception.fullpath
        + "\n" + getError(100) + " Gain change of 0.0 LU" + loudnessLines(exception)
        + filesLine("Delivered", {outFile("Mix_Theatrical.wav")}) + "\n";
    EXPECT_EQ(report(), expected) << report().toStdString();
}

TEST_F(DeliverPass, RedeliveryReportHoldsOneCompleteBlockPerJobInListOrder)
{
    makeStereo("A.wav", 2);
    makeStereo("B.wav", 2);
    makeStereo("C.wav", 2);
    loadFolder();
    host.answers = {false}; // deliver without analysis: gain 0 dB
    runPass("render");
    ASSERT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});

    // The next day: A's delivery was removed, B's and C's stay.
    ASSERT_TRUE(QFile::remove(outFile("A.wav")));
    // The new list knows nothing of the first pass, so whether B and C were delivered can be told
    // by the files in the output folder alone.
    todolist.clear();
    loadFolder();
    host.answers = {false};
    runPass("render");

    EXPECT_EQ(host.ends.back(), PassEnd::Done);
    EXPECT_EQ(listed("A.wav").render_done, RenderState::Done);
    EXPECT_EQ(listed("B.wav").render_done, RenderState::Skipped);
    EXPECT_EQ(listed("C.wav").render_done, RenderState::Skipped);
    EXPECT_TRUE(QFile::exists(outFile("A.wav")));
    // B and C have a "Kept" line in place of "Delivered", and no gain, as nothing was rendered for
    // them.
    const QString expected = reportStart() + "\n\nProcessed: " + listed("A.wav").fullpath
        + "\nNo problems. Gain change of 0.0 LU" + loudnessLines(listed("A.wav"))
        + filesLine("Delivered", {outFile("A.wav")}) + "\n\nProcessed: " + listed("B.wav").fullpath
        + "\nNo problems.\nSkipped. Output already existed." + filesLine("Kept", {outFile("B.wav")})
        + "\n\nProcessed: " + listed("C.wav").fullpath + "\nNo problems.\nSkipped. Output already existed."
        + filesLine("Kept", {outFile("C.wav")}) + "\n";
    EXPECT_EQ(report(), expected);

    // Again at once: every job is done and named as it was, none twice.
    runPass("render");
    EXPECT_EQ(report(), expected);
    EXPECT_EQ(host.infos.back(), QStringLiteral("All done"));
}

TEST_F(DeliverPass, SkippedOutputIsKeptByteForByte)
{
    ClipInfo& a = addWav(makeStereo("A.wav", 2), 2, 2, 4800000);
    {
        // The braces close the file before the pass starts. Its content is no sound at all: that
        // the name exists is enough for the render to be skipped.
        QFile old(outFile("A.wav"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an earlier delivery");
    }
    prefs->setFlag("zip", true);
    host.answers = {false};
    runPass("render");
    EXPECT_EQ(a.render_done, RenderState::Skipped);
    QFile old(outFile("A.wav"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier delivery"));
    EXPECT_FALSE(QFile::exists(outFile("A.zip"))); // an old delivery is not archived as this one
}

TEST_F(DeliverPass, OutputsWrittenTwiceAreCaughtBeforeRendering)
{
    // Flat, both sources map to Final.wav and the second is refused. With subfolders kept they
    // part into ep1 and ep2. With the output folder being the source folder each output falls on
    // its own source, so neither is delivered.
    const struct {
        bool retainSub;
        bool intoSources; // the output folder holds the sources' folders
        QStringList delivered; // relative to the output folder
        bool secondDelivered;
    } cases[] = {
        {false, false, {"Final.wav"}, false},
        {true, false, {"ep1/Final.wav", "ep2/Final.wav"}, true},
        {true, true, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.retainSub ? "retain" : c.intoSources ? "into sources" : "flat");
        QTemporaryDir sources, into;
        QDir(sources.path()).mkpath("ep1");
        QDir(sources.path()).mkpath("ep2");
        const QString one = sources.filePath("ep1/Final.wav");
        const QString two = sources.filePath("ep2/Final.wav");
        // The two tones differ by 8 dB, so the loudness of a lone Final.wav tells which source it
        // came from.
        QFile::copy(makeStereo("one.wav", 2, "-12dB"), one);
        QFile::copy(makeStereo("two.wav", 2, "-20dB"), two);
        const QString folder = c.intoSources ? sources.path() : into.path();
        const QByteArray sourceBytes = [&] {
            QFile f(one);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        todolist.clear();
        prefs->setFlag("retainSub", c.retainSub);
        prefs->setFlag("sourceSub", true);
        prefs->setText("lastinputloc", sources.path());
        const Collection found = collectFiles({sources.path()}, true);
        ClipContext ctx;
        ctx.colorsystem = prefs->text("colorsystem");
        runIntake(found.paths, ctx, *prefs, todolist);
        ASSERT_EQ(todolist.size(), 2u);
        host.folder = folder;
        host.answers = {false};
        runPass("render");

        // Both entries are called Final.wav and listed() finds one of them, so the second is taken
        // by its place; the check below makes sure they are two.
        ClipInfo& first = listed("Final.wav");
        ClipInfo& second = *todolist[1];
        ASSERT_NE(&first, &second);
        EXPECT_EQ(bool(second.clash), !c.secondDelivered);
        EXPECT_EQ(second.render_done, RenderState::Done);
        for (const QString& file : c.delivered)
            EXPECT_TRUE(QFile::exists(QDir(folder).filePath(file))) << file.toStdString();
        QFile f(one);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), sourceBytes); // a source is never overwritten
        // With both delivered there is no clash, and second.clash must not be read below.
        if (c.secondDelivered)
            continue;
        QFile reportFile(deliverReportPath(folder));
        ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(reportFile.readAll());
        const QString secondBlock
            = "\n\nNOT processed: " + second.fullpath + "\nNo problems.\n" + clashText(*second.clash);
        EXPECT_TRUE(text.endsWith(secondBlock + "\n")) << text.toStdString();
        // A block of a delivered entry has one gain text, a refused one has none: one in the flat
        // case, none when both are refused.
        EXPECT_EQ(text.count(" Gain change"), c.intoSources ? 0 : 1);
        if (c.intoSources) {
            EXPECT_TRUE(first.clash && first.clash->withSource);
            EXPECT_TRUE(clashText(*second.clash).contains("would overwrite the source file"));
        } else {
            // The clash names the other source, not the shared output path.
            EXPECT_EQ(second.clash->with, QDir::cleanPath(one));
            EXPECT_NEAR(measureI({QDir(folder).filePath("Final.wav")}, ""), measureI({one}, ""), 0.05);
        }
    }
}

// An output channel mapping names the files: two channels with one tag would
// leave the delivery a channel short, and a tag with ".." would write outside
// the output folder. Such an entry is refused before anything is rendered.
TEST_F(DeliverPass, AnOutputMappingThatWouldLoseAChannelIsRefused)
{
    prefs->setText("outformat", "24 bits Wave (multi) mono");
    ClipInfo& set = addMultiMono("Set", 2);
    const QString name = set.outputmapping.first;
    // Each case changes a copy of the original mapping, so the tag of the first case is gone when
    // the second is saved under the same name.
    const Json original = *prefs->readMapping(name);
    const struct {
        const char* what;
        const char* tag; // given to the second channel
        bool itself;
    } cases[] = {{"a tag twice", nullptr, true}, {"a tag that climbs out", "../../../../Evil", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json changed = original;
        // Without a tag of its own the case copies the first channel's value, which makes the
        // duplicate.
        auto second = std::next(changed.begin());
        *second = c.tag ? Json(c.tag) : *changed.begin();
        ASSERT_TRUE(prefs->saveMapping(name, changed));
        QTemporaryDir folder;
        host.folder = folder.path();
        host.answers = {false};
        // The refusal in the case before marked the entry done; without this reset the next pass
        // would pass it by.
        set.render_done = RenderState::ToDo;
        runPass("render");
        ASSERT_TRUE(set.clash);
        EXPECT_EQ(set.clash->withItself, c.itself);
        EXPECT_EQ(set.clash->outsideFolder, !c.itself);
        EXPECT_EQ(set.delivery, DeliveryOutcome::Refused);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
            QStringList {"DeliverReport.txt"});
        QFile report(deliverReportPath(folder.path()));
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(report.readAll()).contains(clashText(*set.clash)));
    }
}

// An output folder that holds a source of the list is refused before anything
// is written there: no delivery, and no report that would make a later load
// take the source folder for an output folder.
TEST_F(DeliverPass, AFolderOfSourcesIsRefusedAndKeptAsItWas)
{
    addWav(makeStereo("A.wav", 2), 2, 2, 4800000);
    // Names and contents before the pass; equality afterwards excludes a new file as well as a
    // changed one.
    const QMap<QString, QByteArray> before = folderSnapshot(src.path());
    host.folder = src.path();
    host.answers = {false};
    runPass("render");

    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Refused});
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].contains(
        "holds source files of this delivery, such as " + QDir::toNativeSeparators(src.filePath("A.wav"))))
        << host.warnings[0].toStdString();
    EXPECT_EQ(folderSnapshot(src.path()), before);
    // A pass that goes ahead stores its folder in lastloc; the refused one must not end up there.
    EXPECT_NE(prefs->text("lastloc"), src.path());
}

TEST_F(DeliverPass, ZipsAnInterleavedFileAndAMultiMonoSubfolder)
{
    prefs->setFlag("zip", true);
    prefs->setText("outformat", "24 bits Wave (multi) mono");
    addWav(makeStereo("Stereo.wav", 2), 2, 2, 4800000);
    addMultiMono("Set", 2);
    host.answers = {false};

    runPass("render");

    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    // "Stereo always interleaved" keeps the stereo file whole.
    EXPECT_EQ(zipMembers(outFile("Stereo.zip")), QStringList {"Stereo.wav"});
    const QStringList tags = {"L", "R", "C", "LFE", "Ls", "Rs"};
    QStringList files;
    // The set goes into a subfolder with one file per channel, and its archive lists the bare
    // names without that folder.
    for (const QString& tag : tags) {
        const QString file = outFile("Set/Set." + tag + ".wav");
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        files << "Set." + tag + ".wav";
        // Each mono delivery carries its own channel.
        EXPECT_NEAR(channelPeaks(file).front() - channelPeaks(outFile("Set/Set.L.wav")).front(),
            levels().at(tag) - levels().at("L"), 0.1);
    }
    files.sort();
    EXPECT_EQ(zipMembers(outFile("Set.zip")), files);
    EXPECT_TRUE(host.infos.contains("zipping " + outFile("Set")));
}

TEST_F(DeliverPass, CancelledRenderLeavesNoOutputThatLooksDelivered)
{
    prefs->setText("outformat", "Inbetween");
    ClipInfo& movie = addMovie(makeMovie("Movie.mov", 30, "640x480"));
    host.answers = {false};
    bool cancelled = false;
    // Progress texts arrive repeatedly, so the flag limits this to the first one. Calling
    // render_the_stuff while a pass is running cancels it.
    host.onInfo = [&](const QString& text) {
        if (!cancelled && text.startsWith("rendering at: ")) {
            cancelled = true;
            runner->render_the_stuff("render");
        }
    };

    runPass("render");
    // The messages may trail the end of the pass, so the test waits until the abort has been said
    // twice.
    waitFor([&] { return host.infos.count("Job aborted!") == 2; });

    ASSERT_TRUE(cancelled);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Aborted});
    EXPECT_EQ(movie.render_done, RenderState::ToDo);
    EXPECT_FALSE(QFile::exists(outFile("Movie.mov")));
    EXPECT_TRUE(report().endsWith("\nStopped before its delivery was complete; nothing was delivered.\n"))
        << report().toStdString();
    EXPECT_EQ(movie.delivery, DeliveryOutcome::Stopped);

    // The next delivery renders it in full instead of skipping a stub.
    host.onInfo = {};
    runPass("render");
    EXPECT_EQ(movie.render_done, RenderState::Done);
    ASSERT_TRUE(QFile::exists(outFile("Movie.mov")));
    // A file cut off in the middle would be shorter than the 30 seconds of the source.
    const QString duration = runTool("ffprobe",
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
            outFile("Movie.mov")});
    EXPECT_NEAR(duration.trimmed().toDouble(), 30, 0.2);
}

// Cancel and start again as soon as the buttons allow: the cancelled ffmpeg's
// clean-up is over by then and cannot remove the file the new pass writes
// under the same name. While it is stopping, a second click does nothing.
TEST_F(DeliverPass, RestartAfterCancelKeepsTheNewDelivery)
{
    prefs->setText("outformat", "Inbetween");
    ClipInfo& movie = addMovie(makeMovie("Movie.mov", 20, "640x480"));
    host.answers = {false};
    bool restarted = false;
    host.onInfo = [&](const QString& text) {
        if (!restarted && text.startsWith("rendering at: ")) {
            restarted = true;
            runner->render_the_stuff("render"); // cancel
            runner->render_the_stuff("render"); // too early: still stopping
            EXPECT_EQ(runner->state(), PassState::Stopping);
        }
    };
    // Idle is reported before the end of the pass is noted, so an empty ends singles out the first
    // pass. When the second one goes idle, ends already holds Aborted and no third start follows.
    host.onButtons = [&](PassState state) {
        // A timer of 0 ms starts the new pass from the event loop, after the runner has returned
        // from this callback; with the runner as context the call is dropped if the runner is
        // gone.
        if (restarted && state == PassState::Idle && host.ends.empty())
            QTimer::singleShot(0, runner.get(), [&] { runner->render_the_stuff("render"); });
    };

    runPass("render");
    waitFor([&] { return host.ends.size() == 2; });
    // Launchers still owned by the runner may belong to the cancelled render; the file is judged
    // after the last of them is gone.
    waitFor([&] { return runner->findChildren<Launcher*>().isEmpty(); });

    ASSERT_TRUE(restarted);
    EXPECT_EQ(host.ends, (std::vector<PassEnd> {PassEnd::Aborted, PassEnd::Done}));
    EXPECT_EQ(movie.render_done, RenderState::Done);
    ASSERT_TRUE(QFile::exists(outFile("Movie.mov")));
    const QString duration = runTool("ffprobe",
        {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1",
            outFile("Movie.mov")});
    EXPECT_NEAR(duration.trimmed().toDouble(), 20, 0.2);
}

TEST_F(DeliverPass, FailedRenderIsReportedAndItsOutputRemoved)
{
    prefs->setText("outformat", "Inbetween");
    ClipInfo& movie = addMovie(makeMovie("Movie.mov", 30, "640x480"));
    host.answers = {false};
    bool killed = false;
    host.onInfo = [&](const QString& text) {
        if (!killed && text.startsWith("rendering at: ")) {
            killed = true;
            // Killing the processes beneath the runner makes ffmpeg die without a cancel, so the
            // pass must treat it as a failure and not as a stop.
            for (Launcher* process : runner->findChildren<Launcher*>())
                process->kill();
        }
    };

    runPass("render");

    ASSERT_TRUE(killed);
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done}); // the pass went on to its end
    EXPECT_FALSE(QFile::exists(outFile("Movie.mov")));
    EXPECT_EQ(movie.render_done, RenderState::Done);
    EXPECT_EQ(movie.delivery, DeliveryOutcome::Failed);
    EXPECT_EQ(host.infos.back(), QStringLiteral("Done, but 1 not delivered: see DeliverReport.txt"));
    EXPECT_EQ(host.buttons.back(), PassState::Idle);
    EXPECT_TRUE(report().endsWith("\nRender failed (ffmpeg crashed or was killed); nothing was delivered.\n"))
        << report().toStdString();
    EXPECT_TRUE(report().contains("NOT processed: " + movie.fullpath)) << report().toStdString();
}

TEST_F(DeliverPass, RefusesWhenTheReportCannotBeWritten)
{
    ClipInfo& clip = addWav(makeStereo("A.wav", 1), 2, 1, 4800000);
    // The parent folder does not exist, so the report file cannot be created there.
    host.folder = out.filePath("not/there");
    host.answers = {false};

    runPass("render");

    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].contains(deliverReportPath(host.folder))) << host.warnings[0].toStdString();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Refused});
    // No button state was reported: the refusal comes before the pass begins.
    EXPECT_TRUE(host.buttons.empty());
    EXPECT_EQ(clip.render_done, RenderState::ToDo);

    // "No" and then a cancelled folder dialog change nothing either: the entry
    // keeps no faked target loudness and no "No problems".
    host.folder.clear();
    host.answers = {false};
    runPass("render");
    EXPECT_EQ(host.ends.back(), PassEnd::Refused);
    EXPECT_EQ(host.warnings.size(), 1);
    // One question for each attempt, but still one warning: a cancelled dialog is not reported as
    // trouble.
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_FALSE(clip.I.has_value());
    EXPECT_EQ(clip.FatalError, 99);
}

// A preset written by hand with JSON numbers: the gain, the report, the job
// table and the log all read the target the evaluation reads.
TEST_F(DeliverPass, NumericPresetValuesReadLikeTheirText)
{
    // The whole preset is copied, changed and stored back with numbers in place of text.
    Json preset = prefs->get("presetDict");
    preset["DB"] = -16;
    preset["DIFF"] = 0.5;
    prefs->set("presetDict", preset);
    ClipInfo& clip = addWav(makeStereo("Loud.wav", 3), 2, 3, 4800000);

    runPass("analyze");
    ASSERT_TRUE(clip.I.has_value());
    EXPECT_EQ(clip.FatalError, 1); // about -30 LUFS is far from -16
    // A clip at -30 needs 14 LU to reach -16. The same target must show up in the table cell, in
    // the log, where the integer -16 reads "-16.0", and in the report.
    const QString gain = numtext::rounded(-16 - *clip.I, 2);
    EXPECT_EQ(rowTexts(clip, *prefs)[ColCorrection], correctionCell(-16.0, clip.I));
    QFile log(logFilePath(clip.fullpath));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("Target Integrated Loudness (I): -16.0"));

    runPass("render");
    EXPECT_NEAR(measureI({outFile("Loud.wav")}, ""), -16.0, 0.1);
    EXPECT_TRUE(report().contains(" Gain change of " + gain + " LU")) << report().toStdString();
}
