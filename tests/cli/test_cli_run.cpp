/*
 * Runs the command-line program on generated tones and checks its exit status, both output streams
 * and the files it leaves behind. Each test makes its own Home and material, so none depends on
 * another having run. Settings are prepared through a Prefs object that is saved before the
 * program starts; snapshots of a folder before and after a run show what was left alone. Exit
 * status 0 stands for a run without failures, 1 for a run in which a job was fatal or not
 * delivered or a file was refused, and 2 for a request turned down up front. The loudness of
 * delivered files is measured again from the files, not taken from what the program says.
 */
#include "clifixture.h"
#include "joblist/jobtable.h"
#include "measure/ebuparser.h"
#include "media/bextloudness.h"
#include "plot/loudnessplot.h"
#include "support/foldersnapshot.h"
#include "support/testwindow.h"
#include "util/numtext.h"

#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace clitest;

namespace {

// Conform, correctable and fatal files, a multi-mono pair, a file in a
// sub-folder, a movie, and what intake must leave out.
void makeMixedFolder(const QString& folder)
{
    // The runs use the AES preset, with a target of -24 LUFS and a tolerance of 0.5 LU: this tone
    // is on target, while Loud at -20 needs -4 dB.
    writeTone(folder + "/Conform.wav", -24);
    writeTone(folder + "/Loud.wav", -20);
    writeTone(folder + "/Quiet.wav", -50); // 26 LU off: beyond the maximum correction
    writeTone(folder + "/Mix.L.wav", -24, 1);
    writeTone(folder + "/Mix.R.wav", -24, 1);
    // One LU above the target is outside the tolerance of 0.5, so this file needs a correction; it
    // also shows that sub-folders are searched.
    writeTone(folder + "/sub/Deep.wav", -23);
    writeMovie(folder + "/Picture.mov");
    // This one ends in .wav, so the extension alone would let it in; only the "._" at the front of
    // the name tells it apart.
    QFile hidden(folder + "/._Conform.wav");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("AppleDouble junk");
    QFile notes(folder + "/notes.txt");
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
}

// A value that is not a number, such as null, becomes an empty optional. Job fields can then be
// compared directly with the window's values, and a missing measurement on one side only is a
// mismatch, not an exception.
std::optional<double> numberOf(const Json& value)
{
    return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

// A table cell may hold no item at all; it reads as empty text, which toInt() turns into 0 and the
// comparison then reports, where a null pointer would end the whole test run.
QString cell(const Mywindow& w, int row, int column)
{
    const QTableWidgetItem* item = w.ui().tableWidget->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// The window is the yardstick: both front ends take in the same folder, and each JSON job must
// equal the row at the same index. A change to the verdicts or the columns therefore has to reach
// both.
TEST(CliAnalyze, JsonMatchesTheWindowForAMixedFolder)
{
    Home home;
    const QString folder = home.path() + "/material";
    makeMixedFolder(folder);

    // The window, from a first start: the folder taken in, then "Analyze".
    TestWindow w;
    w->prefs().setFlag("openreport", false); // no log opens on the desktop; the verdicts are the same
    w->getfiles({folder});
    // The intake has to be over before "Analyze" is asked for, and the analysis before the rows
    // are read; hence a wait after each of the two steps.
    waitUntilIdle(*w);
    w->render_the_stuff("analyze");
    waitUntilIdle(*w);
    // The junk file and the text file are left out without a word: a warning here would mean that
    // intake tripped over one of them.
    ASSERT_TRUE(w.prompter.warnTexts().isEmpty()) << w.prompter.warnTexts().join('\n').toStdString();
    std::vector<const ClipInfo*> rows;
    for (const ClipInfo* clip : w->todolist2()) {
        // The clip list also holds entries that have no row of their own. With those dropped,
        // index i means the same job in rows, in the table and in the JSON, which the two size
        // checks below make sure of.
        if (clip->display)
            rows.push_back(clip);
    }
    ASSERT_EQ(int(rows.size()), w->ui().tableWidget->rowCount());

    const CliRun run = runCli(home, {"analyze", "--json", folder});
    EXPECT_EQ(run.status, 1) << run.err.toStdString(); // Quiet is fatal
    const Json jobs = parseJson(run.out);
    ASSERT_TRUE(jobs.is_array());
    // This has to stop the test, since the loop below indexes jobs by the number of window rows.
    ASSERT_EQ(jobs.size(), rows.size()) << run.out.toStdString();

    QStringList names;
    std::set<int> codes;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ClipInfo& clip = *rows[i];
        const Json& job = jobs[i];
        const int row = int(i);
        SCOPED_TRACE(clip.fullpath.toStdString());
        names << QString::fromStdString(job["name"].get<std::string>());
        codes.insert(clip.FatalError);
        EXPECT_EQ(job["name"], cell(*w, row, ColFilename).toStdString());
        EXPECT_EQ(job["path"], clip.fullpath.toStdString());
        EXPECT_EQ(job["role"], roleText(clip.isStemMaster).toStdString());
        EXPECT_EQ(job["channels"], cell(*w, row, ColChan).toInt());
        EXPECT_EQ(numberOf(job["I"]), clip.I);
        EXPECT_EQ(numberOf(job["LRA"]), clip.LRA);
        EXPECT_EQ(numberOf(job["truePeakAfterCorrection"]), clip.TP);
        EXPECT_EQ(job["preset"], "AES");
        // The window's side is the text of its cell turned back into a number, so the JSON must
        // carry the correction as the table shows it, not a more exact value.
        EXPECT_EQ(numberOf(job["correction"]), numtext::toNumber(cell(*w, row, ColCorrection)));
        EXPECT_EQ(job["code"], clip.FatalError);
        EXPECT_EQ(job["verdict"], getError(clip.FatalError).trimmed().toStdString());
        EXPECT_EQ(job["status"], cell(*w, row, ColStatus).toStdString());
        EXPECT_EQ(job["fatal"], isFatal(clip.FatalError));
        // An analysis has no "outputs" key at all, whereas a delivery job that failed has one with
        // an empty list.
        EXPECT_FALSE(job.contains("outputs"));
        if (job["name"] == "Mix") {
            EXPECT_EQ(job["channels"], 2); // the pair is one job, with both files
            EXPECT_EQ(job["members"],
                Json::array({QString(folder + "/Mix.L.wav").toStdString(),
                    QString(folder + "/Mix.R.wav").toStdString()}));
        }
    }
    // The loop has already compared the order with the window's; sorting leaves just the question
    // of which files were taken in.
    names.sort();
    EXPECT_EQ(names, (QStringList {"Conform", "Deep", "Loud", "Mix", "Picture", "Quiet"}));
    // Guards the material itself: if all the tones came out with one verdict, the comparison above
    // would prove little. Code 10 is the fatal one that Quiet gets.
    EXPECT_EQ(codes, (std::set<int> {0, 1, 10}));
    // The log of a fatal job goes beside its source, so an analysis may add files to the source
    // folder even though it leaves the sources as they are.
    EXPECT_TRUE(QFileInfo::exists(folder + "/Quiet_Logfile.txt"));
}

// Standard output carries the table and standard error the progress, so the table can be piped on
// without progress lines in it.
TEST(CliAnalyze, PlainRowsAndProgressOnStandardError)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Conform.wav", -24);
    writeTone(folder + "/Loud.wav", -20);

    const CliRun run = runCli(home, {"analyze", folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    // Four lines: the preset, the column heads and one row for each of the two files. The indexing
    // below relies on this count.
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_EQ(lines[0], "Preset: AES");
    // simplified() folds the padding between columns into single blanks, so a change of column
    // width does not break the check.
    EXPECT_EQ(lines[1].simplified(), "Name Role Chan I LRA TP meas TP corr Correction Status");
    // The text stops at the decimal point, which leaves the measured tenths free to vary a little.
    EXPECT_TRUE(lines[2].simplified().startsWith("Conform Master 2 -24.")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("Fine"));
    EXPECT_TRUE(lines[3].simplified().startsWith("Loud Master 2 -20.")) << lines[3].toStdString();
    // Target -24 less the measured -20 gives -4.0. This end of the line is compared unfolded, so
    // the two blanks between the columns count.
    EXPECT_TRUE(lines[3].endsWith("-4.0  Correctable")) << lines[3].toStdString();
    // Not a terminal: plain lines, one per status text.
    EXPECT_FALSE(run.err.contains('\r'));
    EXPECT_TRUE(run.err.contains("Measured Conform")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Measured Loud"));
    EXPECT_EQ(run.err.count("Analyzing done\n"), 1); // once, when the pass has ended

    const CliRun quiet = runCli(home, {"analyze", "--quiet", folder});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    // Leaving out the progress must not touch the table: both runs measure the same files and have
    // to print the same bytes.
    EXPECT_EQ(quiet.out, run.out);
}

// Drawing needs a GUI platform even when nobody looks at it; this checks that a machine without a
// screen can still do it.
TEST(CliAnalyze, PlotWritesOnePicturePerMeasuredJobWithoutADisplay)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Conform.wav", -24);
    writeTone(folder + "/Loud.wav", -20);
    writeTone(folder + "/Mix.L.wav", -24, 1);
    writeTone(folder + "/Mix.R.wav", -24, 1);
    // Neither "plots" nor "new" exists yet, so the program has to create the whole path.
    const QString plots = home.path() + "/plots/new";

    // No display, and a platform that would need one: the plots are drawn offscreen.
    const CliRun run
        = runCli(home, {"analyze", "--quiet", "--plot", plots, folder}, [](QProcessEnvironment& env) {
              env.remove("DISPLAY");
              env.remove("WAYLAND_DISPLAY");
              // With both display variables gone, starting on xcb would fail. The run succeeds
              // only if the program does not follow this setting.
              env.insert("QT_QPA_PLATFORM", "xcb");
          });
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The pair Mix.L and Mix.R is one job and so gives one picture, named after the set.
    EXPECT_EQ(QDir(plots).entryList(QDir::Files), (QStringList {"Conform.png", "Loud.png", "Mix.png"}));
    for (const QString& name : QDir(plots).entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QImage picture(plots + "/" + name);
        EXPECT_EQ(picture.size(), kPlotSize);
    }

    // A file where the folder should be is a usage error, before anything is measured.
    const CliRun refused = runCli(home, {"analyze", "--plot", folder + "/Loud.wav", folder});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains("Cannot create the plot folder")) << refused.err.toStdString();
    // This run is made without --quiet, so a finished analysis would have left this line; its
    // absence shows the refusal came first.
    EXPECT_FALSE(refused.err.contains("Analyzing done"));
}

// Follows each job from the JSON to the file on the disk and on to the report. Loud has to come
// down by 4 dB and Soft to go up by 7, while Quiet would need 26, which is more than the maximum
// correction.
TEST(CliDeliver, OutputsMeasureOnTargetAndTheFatalJobIsNotDelivered)
{
    Home home;
    const QString folder = home.path() + "/material";
    const QString out = home.path() + "/delivery/new";
    writeTone(folder + "/Conform.wav", -24);
    writeTone(folder + "/Loud.wav", -20);
    writeTone(folder + "/Soft.wav", -31);
    writeTone(folder + "/Quiet.wav", -50);
    writeTone(folder + "/Mix.L.wav", -28, 1);
    writeTone(folder + "/Mix.R.wav", -28, 1);

    const CliRun run = runCli(home, {"deliver", "--quiet", "--json", "--out", out, folder});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const Json jobs = parseJson(run.out);
    ASSERT_EQ(jobs.size(), 5u) << run.out.toStdString();

    QStringList delivered;
    for (const Json& job : jobs) {
        const QString name = QString::fromStdString(job["name"].get<std::string>());
        SCOPED_TRACE(name.toStdString());
        // A job that was not delivered stays in the list, with its code and with empty lists in
        // place of missing keys, so a reader can loop over them without asking first.
        if (name == "Quiet") {
            EXPECT_EQ(job["code"], 10);
            EXPECT_TRUE(job["outputs"].empty());
            EXPECT_TRUE(job["outputLoudness"].empty());
            continue;
        }
        EXPECT_EQ(job["deliver"], "Done");
        ASSERT_EQ(job["outputs"].size(), 1u);
        const QString file = QString::fromStdString(job["outputs"][0].get<std::string>());
        EXPECT_EQ(QFileInfo(file).path(), out);
        // An independent measurement of the written file: had the correction been computed and
        // reported but not applied, Loud would still read -20 here.
        EXPECT_NEAR(measureI({file}, ""), -24.0, 0.1) << file.toStdString();
        // The loudness written into the file, as the file itself says it.
        const auto fields = readBextLoudness(file);
        // Two levels are checked, the result of the read and the loudness within it, because the
        // lines below dereference both.
        ASSERT_TRUE(fields && *fields);
        ASSERT_EQ(job["outputLoudness"].size(), 1u);
        const Json& stamp = job["outputLoudness"][0];
        EXPECT_EQ(stamp["file"], file.toStdString());
        EXPECT_EQ(stamp["bext"], "written");
        // The JSON and the file must hold the same number, not merely a close one; that the number
        // is also on target is a separate check with a tolerance of 0.1.
        EXPECT_DOUBLE_EQ(stamp["LoudnessValue"].get<double>(), *(*fields)->loudness.loudnessValue);
        EXPECT_DOUBLE_EQ(stamp["MaxTruePeakLevel"].get<double>(), *(*fields)->loudness.maxTruePeakLevel);
        EXPECT_NEAR(stamp["LoudnessValue"].get<double>(), -24.0, 0.1);
        delivered << QFileInfo(file).fileName();
    }
    delivered.sort();
    EXPECT_EQ(delivered, (QStringList {"Conform.wav", "Loud.wav", "Mix.wav", "Soft.wav"}));
    // The whole folder is compared, so a partial file left behind or an output for Quiet would
    // show up as well.
    const QStringList inOut = QDir(out).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(inOut,
        (QStringList {"Conform.wav", "DeliverManifest.json", "DeliverManifest.sha256", "DeliverReport.txt",
            "Loud.wav", "Mix.wav", "Soft.wav"}));
    QFile report(out + "/DeliverReport.txt");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    EXPECT_TRUE(text.startsWith("Joblist:\n"));
    // The report names a source by its full path, and a fatal job is listed there too, not just
    // left out.
    EXPECT_TRUE(text.contains("NOT processed: " + folder + "/Quiet.wav")) << text.toStdString();
    EXPECT_TRUE(text.contains("Processed: " + folder + "/Loud.wav\n")) << text.toStdString();
}

// Turned-down requests come in two kinds: bad arguments, which must not even create the data
// folder, and a missing tool, found with valid arguments but before any file is measured.
TEST(CliErrors, MissingPathUnknownPresetAndMissingFfmpeg)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Conform.wav", -24);

    struct Case {
        QStringList args;
        int status;
        QStringList said;
    };
    // The first case also names a folder that exists: one bad path refuses the whole run. "EBU" is
    // the beginning of a real preset name, yet it is not completed; the message lists the valid
    // names instead.
    const std::vector<Case> cases {
        {{"analyze", folder, home.path() + "/nothere"}, 2,
            {"No such file or folder: " + home.path() + "/nothere"}},
        {{"analyze", "--preset", "EBU", folder}, 2,
            {"Unknown preset \"EBU\"", "\"AES\"", "\"EBU R128\"", "\"Youtube\""}},
        {{"analyze", "--template", "Stage", folder}, 2,
            {"Unknown template \"Stage\". Use one of: \"Default\"."}},
        {{"deliver", folder}, 2, {"--out DIR"}},
        {{"analyze", "--data-folder", home.path(), folder}, 2, {"Unknown option --data-folder."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun run = runCli(home, c.args);
        EXPECT_EQ(run.status, c.status);
        // A script that reads standard output gets nothing, not half a result, and the reason fits
        // on exactly one line of standard error.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        for (const QString& part : c.said)
            EXPECT_TRUE(run.err.contains(part)) << run.err.toStdString();
    }
    // This has to come before the block below, which creates the data folder itself.
    EXPECT_FALSE(QFileInfo::exists(home.dataFolder()));

    // A preferences file that points at an ffmpeg that is not there.
    {
        Prefs prefs(QString::fromLatin1(Prefs::kVersion), home.dataFolder());
        prefs.loadprefs();
        prefs.setText("FFmpeg", home.path() + "/missing/ffmpeg");
        ASSERT_TRUE(prefs.saveprefs());
    }
    const auto before = folderSnapshot(home.dataFolder());
    // An existing but empty folder as the whole PATH rules out an ffmpeg installed on the test
    // machine, which would otherwise take over from the broken setting.
    const QString nothing = home.path() + "/empty";
    QDir().mkpath(nothing);
    const CliRun run
        = runCli(home, {"analyze", folder}, [&](QProcessEnvironment& env) { env.insert("PATH", nothing); });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // Compared whole: the user needs the path that was tried, the fact that the PATH had nothing
    // either, and the name of the setting to change.
    EXPECT_EQ(run.err,
        "tonvale-cli: ffmpeg does not run at \"" + home.path()
            + "/missing/ffmpeg\" and none is on the PATH; install it or set its path (FFmpeg) in the "
              "preferences.\n");
    // The broken path stays in the preferences as it was saved; the command line reports it and
    // repairs nothing.
    EXPECT_EQ(folderSnapshot(home.dataFolder()), before);
    EXPECT_FALSE(QFileInfo::exists(folder + "/Conform_Logfile.txt"));
}

// Options on the command line hold for one run. The template, preset, format and frame rate given
// here all have to take effect without a byte changing in the data folder.
TEST(CliSettings, FilesStayByteIdenticalWhateverTheChoices)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Mix.L.wav", -24, 1);
    writeTone(folder + "/Mix.R.wav", -24, 1);
    {
        Prefs prefs(QString::fromLatin1(Prefs::kVersion), home.dataFolder());
        prefs.loadprefs(); // a first start of the window
        // Naming the template before savetemplate() is what makes "Stage" known to the --template
        // option below.
        prefs.setText("template", "Stage");
        prefs.setText("outformat", "Inbetween");
        // With the flag left at its default, the mono format still writes stereo as one
        // interleaved file. Two files in the output therefore prove that the template was read,
        // not just the --format option.
        prefs.setFlag("stereoalwayspoly", false); // a stereo pair may become two files
        ASSERT_TRUE(prefs.savetemplate());
    }
    const auto before = folderSnapshot(home.dataFolder());
    // Two empty snapshots would be equal as well, so there must be something to compare.
    ASSERT_FALSE(before.isEmpty());

    const CliRun run = runCli(home,
        {"deliver", "--quiet", "--out", home.path() + "/out", "--template", "Stage", "--preset", "EBU R128",
            "--format", "24 bits Wave (multi) mono", "--fps", "24", folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(folderSnapshot(home.dataFolder()), before);
    // The choices took effect for this run: the template's two mono files at the EBU target.
    EXPECT_EQ(
        QDir(home.path() + "/out/Mix").entryList(QDir::Files), (QStringList {"Mix.L.wav", "Mix.R.wav"}));
    // Loudness adds up over channels, so the two mono files are merged into one stereo stream
    // first. Measured alone, each of two equal channels would read about 3 LU below the pair.
    EXPECT_NEAR(measureI({home.path() + "/out/Mix/Mix.L.wav", home.path() + "/out/Mix/Mix.R.wav"},
                    "[0:a][1:a]amerge=inputs=2"),
        -23.0, 0.1);

    Home fresh; // no data folder at all: the factory settings from memory
    const CliRun first = runCli(fresh, {"analyze", "--quiet", folder});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    // Running on the factory settings must not save them: the data home may be missing or empty,
    // but it may not have gained a file.
    EXPECT_TRUE(QDir(fresh.dataHome()).isEmpty() || !QFileInfo::exists(fresh.dataHome()));
}

// Preferences lost beside the user's own Default template: the command line
// uses that template, as the window does, and writes nothing.
TEST(CliSettings, WithoutPreferencesTheUsersDefaultTemplateIsUsed)
{
    Home home;
    writeTone(home.path() + "/material/Mix.wav", -24);
    {
        Prefs prefs(QString::fromLatin1(Prefs::kVersion), home.dataFolder());
        prefs.loadprefs();
        // A preset other than the factory's AES, so that the JSON shows which of the two was used.
        prefs.setText("preset", "EBU R128");
        ASSERT_TRUE(prefs.savetemplate());
    }
    // Only the preferences go; the template saved above stays in the data folder.
    ASSERT_TRUE(QFile::remove(home.dataFolder() + "/preferences.json"));
    const auto before = folderSnapshot(home.dataFolder());

    const CliRun run = runCli(home, {"analyze", "--quiet", "--json", home.path() + "/material"});
    // The tone at -24 is 1 LU below the EBU target of -23. That is correctable, and a correctable
    // job does not fail an analysis.
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const Json jobs = parseJson(run.out);
    ASSERT_EQ(jobs.size(), 1u) << run.out.toStdString();
    EXPECT_EQ(jobs[0].value("preset", ""), "EBU R128");
    EXPECT_EQ(folderSnapshot(home.dataFolder()), before);
}

// One unreadable file costs only itself: the run goes on, ends with status 1, and names the file
// on standard error, in the table and in the JSON.
TEST(CliAnalyze, AFileThatCannotBeReadIsToldAndTheOthersAreMeasured)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Conform.wav", -24);
    QFile broken(folder + "/Broken.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes, where a plain write would stop. The
    // 16 bytes break off right after the name of the format chunk, so the file looks like a WAV
    // but has no audio.
    broken.write("RIFF\x10\0\0\0WAVEfmt ", 16);
    broken.close();

    const CliRun run = runCli(home, {"analyze", "--quiet", folder});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("could not be loaded")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(folder + "/Broken.wav")) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    EXPECT_TRUE(lines[2].startsWith("Conform")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("Fine")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Not taken in: " + folder + "/Broken.wav: ")) << lines[3].toStdString();

    // A script reads why: the JSON lists the file with its reason, even when
    // nothing at all could be taken in.
    const Json jobs = parseJson(runCli(home, {"analyze", "--quiet", "--json", folder}).out);
    // The refused file follows the measured jobs as an entry of its own, with "path" and
    // "refused".
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1]["path"], QString(folder + "/Broken.wav").toStdString());
    EXPECT_TRUE(jobs[1]["refused"].is_string());
    // With the good file gone there is no job left, and the output must still be a list with the
    // refusal in it, not empty text.
    QFile::remove(folder + "/Conform.wav");
    const CliRun none = runCli(home, {"analyze", "--quiet", "--json", folder});
    EXPECT_EQ(none.status, 1);
    const Json only = parseJson(none.out);
    ASSERT_EQ(only.size(), 1u) << none.out.toStdString();
    EXPECT_EQ(only[0]["path"], QString(folder + "/Broken.wav").toStdString());
}

// Three deliveries into one folder: the first writes, the second leaves every existing output
// alone and says so, the third replaces them because it was asked to.
TEST(CliDeliver, RedeliveryNamesEverySkippedJobAndOverwriteReplacesThem)
{
    Home home;
    const QString folder = home.path() + "/material";
    const QString out = home.path() + "/out";
    writeTone(folder + "/Conform.wav", -24);
    writeTone(folder + "/Loud.wav", -20);
    const CliRun first = runCli(home, {"deliver", "--out", out, folder});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_TRUE(first.err.contains("Summary: 2 jobs, 2 delivered, 0 skipped")) << first.err.toStdString();
    // Progress: one line per job and pass, no ffmpeg statistics, each end once.
    EXPECT_EQ(first.err.count("Measured Loud"), 1) << first.err.toStdString();
    EXPECT_EQ(first.err.count("Delivered Loud"), 1) << first.err.toStdString();
    EXPECT_FALSE(first.err.contains("bitrate=")) << first.err.toStdString();
    EXPECT_FALSE(first.err.contains("speed=")) << first.err.toStdString();

    // A stale delivery, made with another preset.
    {
        // Five bytes that are no audio stand in for the old output: easy to tell from a real
        // delivery by size alone.
        QFile stale(out + "/Loud.wav");
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("stale");
    }
    const CliRun again = runCli(home, {"deliver", "--quiet", "--json", "--out", out, folder});
    // Skipping is not a failure. The status stays 0, so a script has to look at "skipped" or the
    // summary to learn that nothing was written.
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    for (const char* name : {"Conform", "Loud"}) {
        EXPECT_TRUE(again.err.contains(
            QString("Skipped, its output already exists: %1/%2.wav (--overwrite replaces it)\n")
                .arg(folder, name)))
            << again.err.toStdString();
    }
    EXPECT_TRUE(again.err.contains("Summary: 2 jobs, 0 delivered, 2 skipped (output existed)"))
        << again.err.toStdString();
    for (const Json& job : parseJson(again.out)) {
        EXPECT_EQ(job["skipped"], true);
        EXPECT_EQ(job["deliver"], "Skipped");
    }
    // Still the five bytes of "stale", so the skipped job did not touch the file.
    EXPECT_EQ(QFileInfo(out + "/Loud.wav").size(), 5);

    const CliRun replaced = runCli(home, {"deliver", "--quiet", "--overwrite", "--out", out, folder});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_FALSE(replaced.err.contains("Skipped")) << replaced.err.toStdString();
    // The third run really delivered: the stale bytes could not be measured, and the source itself
    // would read -20.
    EXPECT_NEAR(measureI({out + "/Loud.wav"}, ""), -24.0, 0.1);
}

// Without their sub-folders both sources lead to the same Final.wav. The first job in the list
// gets the name and the second is refused, so neither silently overwrites the other.
TEST(CliDeliver, OutputsWrittenTwiceAreRefusedAndSayHowToAvoidIt)
{
    Home home;
    const QString folder = home.path() + "/material";
    const QString out = home.path() + "/out";
    writeTone(folder + "/ep1/Final.wav", -24);
    writeTone(folder + "/ep2/Final.wav", -20);
    const CliRun run = runCli(home, {"deliver", "--quiet", "--json", "--out", out, folder});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    const Json jobs = parseJson(run.out);
    ASSERT_EQ(jobs.size(), 2u) << run.out.toStdString();
    EXPECT_EQ(jobs[0]["deliver"], "Done");
    EXPECT_EQ(jobs[1]["deliver"], "Name clash");
    EXPECT_TRUE(jobs[1]["outputs"].empty());
    // The reason is taken from the JSON and looked for again on standard error, so both must give
    // the same text, there with the path of the source in front.
    const QString why = QString::fromStdString(jobs[1]["notDelivered"].get<std::string>());
    EXPECT_TRUE(why.contains("Retain subfolders on output")) << why.toStdString();
    EXPECT_TRUE(run.err.contains(folder + "/ep2/Final.wav: " + why)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("1 delivered, 0 skipped (output existed), 1 not delivered"))
        << run.err.toStdString();
    EXPECT_NEAR(measureI({out + "/Final.wav"}, ""), -24.0, 0.1);
}

// An analysis may read sources but not change them; writing loudness into a file needs --stamp.
// The incomplete set rides along to show how it is told and that it fails both runs.
TEST(CliAnalyze, SourcesStayByteIdenticalUnlessStampIsAsked)
{
    Home home;
    const QString folder = home.path() + "/material";
    wavfixture::Spec plain; // no broadcast-wave chunk
    plain.frames = 4 * 48000;
    plain.tones.assign(2, wavfixture::Tone {1000, -24});
    QDir().mkpath(folder);
    ASSERT_TRUE(wavfixture::write(folder + "/Plain.wav", plain));
    // Three of the six channels of a 5.1 set, so LFE, Ls and Rs are what the message has to name
    // as lacking.
    for (const char* tag : {"L", "R", "C"})
        writeTone(folder + QString("/Mix.%1.wav").arg(tag), -24, 1);
    writeTone(folder + "/sub/Deep.wav", -24);
    const auto sources = folderSnapshot(folder);

    // The incomplete set fails the run (exit 1): it is not delivered.
    const CliRun run = runCli(home, {"analyze", "--json", "--no-subfolders", folder});
    EXPECT_EQ(run.status, 1) << run.err.toStdString();
    auto after = folderSnapshot(folder);
    // Goes through the files that were there before, so new files such as logs are allowed. A
    // source that vanished gives an empty value and fails as well.
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    // The incomplete set: told once, one job naming its files; the subfolder left alone.
    EXPECT_EQ(run.err.count("This multi-mono set is incomplete"), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("lacks LFE, Ls, Rs for 5.1")) << run.err.toStdString();
    QStringList jobs;
    // Each job becomes one line of name, verdict and member files. Plain has no "members", so its
    // line ends in a blank, which the expected text below includes.
    for (const Json& job : parseJson(run.out)) {
        QStringList files;
        for (const Json& member : job.value("members", Json::array()))
            files << QFileInfo(QString::fromStdString(member.get<std::string>())).fileName();
        jobs << QString::fromStdString(
                    job["name"].get<std::string>() + " " + job["verdict"].get<std::string>())
                + " " + files.join(",");
    }
    // Plain starts at its creation time, Mix at one o'clock: their order is the time of day's.
    jobs.sort();
    EXPECT_EQ(jobs,
        (QStringList {
            "Mix Fatal error! Incomplete multi-mono set. 3 files (C, L, R); lacks LFE, Ls, Rs for 5.1. "
            "Mix.C.wav,Mix.L.wav,Mix.R.wav",
            "Plain No problems. "}));

    const CliRun stamped = runCli(home, {"analyze", "--quiet", "--stamp", "--no-subfolders", folder});
    // Still 1: the incomplete set is fatal with or without --stamp, and it does not keep Plain
    // from being stamped.
    EXPECT_EQ(stamped.status, 1) << stamped.err.toStdString();
    // Plain had no broadcast-wave chunk, so stamping adds one: 8 bytes of chunk header and 602
    // bytes of fixed fields make 610.
    EXPECT_EQ(QFileInfo(folder + "/Plain.wav").size(), sources.value("Plain.wav").size() + 610);
}

// A saved tool that no longer runs gives way to the one on the PATH, for this
// run only, and says so; ffprobe is checked up front as ffmpeg is.
TEST(CliSettings, AStaleToolPathFallsBackToThePath)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Tone.wav", -24);
    {
        Prefs prefs(QString::fromLatin1(Prefs::kVersion), home.dataFolder());
        prefs.loadprefs();
        prefs.setText("FFmpeg", home.path() + "/gone/ffmpeg");
        prefs.setText("FFprobe", home.path() + "/gone/ffprobe");
        ASSERT_TRUE(prefs.saveprefs());
    }
    const auto before = folderSnapshot(home.dataFolder());
    // A folder with a link to ffmpeg and nothing else; as the PATH of the second run it lets
    // ffmpeg be found but not ffprobe.
    const QString onlyFfmpeg = home.path() + "/onlyffmpeg";
    QDir().mkpath(onlyFfmpeg);
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("ffmpeg"), onlyFfmpeg + "/ffmpeg"));

    const CliRun found = runCli(home, {"analyze", "--quiet", folder});
    // With the usual PATH both tools are replaced and the run succeeds. The notes about it appear
    // even under --quiet.
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_TRUE(found.err.contains("ffmpeg does not run at \"" + home.path() + "/gone/ffmpeg\"; using "))
        << found.err.toStdString();
    EXPECT_TRUE(found.err.contains("ffprobe does not run at \"" + home.path() + "/gone/ffprobe\"; using "))
        << found.err.toStdString();

    const CliRun noProbe = runCli(home, {"analyze", "--quiet", folder},
        [&](QProcessEnvironment& env) { env.insert("PATH", onlyFfmpeg); });
    // Finding ffmpeg is not enough: without ffprobe the run is turned down before it starts.
    EXPECT_EQ(noProbe.status, 2);
    EXPECT_TRUE(noProbe.err.contains("ffprobe does not run at \"" + home.path()
        + "/gone/ffprobe\" and none is on the PATH; install it or set its path (FFprobe) in the "
          "preferences."))
        << noProbe.err.toStdString();
    // Covers both runs: the tools found on the PATH are not saved over the stale paths.
    EXPECT_EQ(folderSnapshot(home.dataFolder()), before);
}

// The report a delivery operator hands on: what it was delivered to, one block
// per job in list order whatever finished first, a set by its set name, the
// files each delivered, and the files left out with why.
TEST(CliDeliver, TheReportSaysWhatWasDeliveredToWhatInListOrder)
{
    Home home;
    {
        // Stem mode: the table lists each master with its stems under it,
        // which is not the order of the names.
        Prefs prefs(QString::fromLatin1(Prefs::kVersion), home.dataFolder());
        prefs.loadprefs();
        prefs.setFlag("applytoother", true);
        ASSERT_TRUE(prefs.savetemplate());
    }
    const QString folder = home.path() + "/material";
    writeTone(folder + "/A_DX.wav", -30, 2, 12);
    writeTone(folder + "/A_PM_Nearfield.wav", -20, 2, 2);
    writeTone(folder + "/Mix.L.wav", -24, 1);
    writeTone(folder + "/Mix.R.wav", -24, 1);
    QFile broken(folder + "/Broken.wav");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF");
    broken.close();
    const QString out = home.path() + "/out";

    // Two jobs at a time may finish in either order, which is what makes the order of the report
    // worth checking.
    const CliRun run = runCli(home, {"deliver", "--quiet", "--jobs", "2", "--json", "--out", out, folder});
    EXPECT_EQ(run.status, 1) << run.err.toStdString(); // a file was not taken in
    QFile file(out + "/DeliverReport.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(
        report.startsWith("Joblist:\nPreset: AES (target -24.0 LUFS, tolerance +/- 0.5 LU, true peak at "
                          "most -1.0 dBTP)\nTemplate: Default\nOutput format: 24 bits Wave interleaved\n"))
        << report.toStdString();
    QStringList order;
    for (const Json& job : parseJson(run.out)) {
        // Broken.wav is in the JSON as a refusal, not as a job, and has no place in the order; the
        // report lists it separately.
        if (job.contains("refused"))
            continue;
        order << QString::fromStdString(job["name"].get<std::string>());
        for (const Json& output : job["outputs"])
            EXPECT_TRUE(report.contains("\nDelivered: " + QString::fromStdString(output.get<std::string>())))
                << job["name"];
    }
    // By name A_DX would come first. The master A_PM_Nearfield stands above it because A_DX is
    // listed as its stem.
    EXPECT_EQ(order, (QStringList {"A_PM_Nearfield", "A_DX", "Mix"}));
    // indexOf() gives -1 for a missing block. Starting at -1 and asking for strictly greater makes
    // a missing block fail, even the first, along with one that is out of order.
    qsizetype last = -1;
    for (const QString& name : order) {
        // A single file appears with its path and extension, but the set as folder and set name
        // only, hence the different line end for Mix.
        const qsizetype at
            = report.indexOf("Processed: " + folder + "/" + name + (name == "Mix" ? "\n" : ".wav\n"));
        EXPECT_GT(at, last) << name.toStdString() << "\n" << report.toStdString();
        last = at;
    }
    EXPECT_TRUE(report.contains("\nDelivered: " + out + "/Mix.wav")) << report.toStdString();
    // The empty line in front sets the files left out apart from the job blocks, and the colon
    // after the path leads on to the reason.
    EXPECT_TRUE(report.contains("\n\nNot taken in: " + folder + "/Broken.wav: ")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("\n"));
}
