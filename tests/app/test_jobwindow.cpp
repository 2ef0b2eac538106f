/*
 * Tests how files get into the job window and what its table, status line and message boxes show
 * afterwards. A typical test writes small sound files into a temporary folder of its own, hands a
 * path to the scripted prompter, clicks a real button and waits until the intake is idle. Results
 * are then read from the table cells, from the records behind them and from the calls the prompter
 * kept. The answer has to be queued before the click that uses it, and the wait has to come before
 * the checks. Records count files while rows count groups, so the two numbers often differ.
 */
#include "joblist/jobtable.h"
#include "pass/runner.h"
#include "support/qtprint.h"
#include "support/slowprobe.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class JobWindow : public ::testing::Test {
protected:
    // Folders named in `relative` are made first, so "sub/one.wav" works in an empty folder. The
    // start is stored as a sample count at 48000 a second: 2 seconds become 96000. A failed write
    // is only recorded as a failure, and the path is returned all the same.
    QString wav(const QString& relative, int channels = 1, double startSeconds = 0)
    {
        const QString path = media.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        wavfixture::Spec spec;
        spec.channels = channels;
        spec.frames = 4800;
        spec.bext = wavfixture::Bext {static_cast<quint64>(startSeconds * 48000), {}};
        EXPECT_TRUE(wavfixture::write(path, spec));
        return path;
    }
    // The six mono files differ only in the channel tag, as in "Show_DX.LFE.wav"; the intake joins
    // them by name into one 5.1 row.
    void surroundSet(const QString& group)
    {
        for (const char* tag : {"C", "L", "LFE", "Ls", "R", "Rs"})
            wav(group + "." + tag + ".wav");
    }
    // The answer is queued before the click, which uses it up. The path goes through unchecked, so
    // a caller may also name a single file here.
    void pickFolder(const QString& folder)
    {
        w.prompter.answerPick(folder);
        w->ui().picksource->click();
        waitUntilIdle(*w);
    }

    QTableWidget* table() const { return w->ui().tableWidget; }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QStringList column(int c) const
    {
        QStringList out;
        for (int row = 0; row < table()->rowCount(); ++row)
            out << cell(row, c);
        return out;
    }
    // Reads the first column only and dereferences its item, so the row must exist.
    QColor background(int row) const { return table()->item(row, 0)->background().color(); }
    QString status() const { return w->ui().info->text(); }

    // Declared before the window and therefore destroyed after it: the folder is still there while
    // the window shuts down.
    QTemporaryDir media;
    TestWindow w;
};

} // namespace

TEST_F(JobWindow, PickedFolderBecomesOneRowPerGroup)
{
    surroundSet("Show_DX");
    wav("Interview.wav", 2);
    pickFolder(media.path());

    const auto picks = w.prompter.calls(ScriptedPrompter::Call::PickFolder);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].text, "Select a folder.");
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty()) << w.prompter.warnTexts().join("|").toStdString();
    // Six mono files and one stereo file make 7 records, yet the six share a row, which leaves the
    // two rows checked next.
    EXPECT_EQ(w->todolist().size(), 7u);
    EXPECT_EQ(column(ColFilename), (QStringList {"Interview", "Show_DX"}));
    EXPECT_EQ(cell(1, ColChan), "6");
    EXPECT_EQ(cell(1, ColInputMapping), "5.1");
    EXPECT_EQ(cell(1, ColKind), "Master");
    EXPECT_EQ(background(1), QColor(0, 0, 60));
    EXPECT_EQ(status(), "Files are loaded");
    EXPECT_EQ(w->prefs().text("lastinputloc"), media.path());

    // The menu entry asks for a folder too, opening where the last intake was.
    w->ui().action_pick_source->trigger();
    waitUntilIdle(*w);
    // No answer was queued this time, so the dialog counts as cancelled: its start folder is
    // recorded and the 7 records stay. back() is needed because the first pick is still in the
    // prompter's list.
    EXPECT_EQ(w.prompter.calls(ScriptedPrompter::Call::PickFolder).back().startDir, media.path());
    EXPECT_EQ(w->todolist().size(), 7u);
}

TEST_F(JobWindow, CancelledPickersChangeNothing)
{
    wav("a.wav", 2);
    pickFolder(media.path());
    // A marker text: if either cancelled picker wrote to the status line, the marker would be
    // gone.
    w->info("before");
    w->ui().picksource->click();
    w->ui().picksingle->click();
    EXPECT_EQ(status(), "before");
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
    const auto files = w.prompter.calls(ScriptedPrompter::Call::PickFile);
    // The two buttons ask through different calls, so one PickFile is recorded although two
    // pickers were opened.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].text, "Pick a media file:");
    EXPECT_EQ(files[0].filter,
        QString("all media files(*.mp4 *.mts *.wav *.mov *.mxf *.m2ts *.avi *.m2v *.mkv *.aif *.aiff *.mp3 "
                "*.aac)"));
}

TEST_F(JobWindow, SingleFileAndClearList)
{
    const QString file = wav("sub/one.wav", 2);
    w.prompter.answerPick(file);
    w->ui().picksingle->click();
    waitUntilIdle(*w);
    EXPECT_EQ(table()->rowCount(), 1);
    // For a single file the folder around it is remembered, not the file itself.
    EXPECT_EQ(w->prefs().text("lastinputloc"), media.filePath("sub"));

    w->ui().clearlist->click();
    EXPECT_TRUE(w->todolist().empty());
    EXPECT_EQ(table()->rowCount(), 0);
    // The same file once more: clearing must also forget that it was taken in before, or this pick
    // would leave the list empty.
    w.prompter.answerPick(file);
    w->ui().picksingle->click();
    waitUntilIdle(*w);
    EXPECT_EQ(w->todolist().size(), 1u);
    // Not while a job runs: the window pass tests show it with a real pass.
}

// A folder of files ffprobe reads slowly: the window answers meanwhile, the
// rows come in as files are read, and nothing may change the list until the
// last one is in.
TEST_F(JobWindow, IntakeKeepsTheWindowAlive)
{
    for (const char* name : {"a.mp3", "b.mp3", "slow.mp3"}) {
        QProcess ffmpeg;
        ffmpeg.start(
            "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", media.filePath(name)});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    }
    QTemporaryDir tools;
    // Set before the click, because the intake has to use the slow probe from its first file on.
    w->prefs().setText("FFprobe", writeSlowProbe(tools.path(), 2));
    w.prompter.answerPick(media.path());
    w->ui().picksource->click();
    // Checked with no turn of the event loop in between: click() has to return while there are
    // still files to read.
    EXPECT_TRUE(w->intakeRunning());
    EXPECT_EQ(status(), "Please wait while files are scanned");

    // The macro keeps the event loop turning while it compares, so rows can arrive. Two rows of
    // three mean that the slow file is still being read, which is the state the refusals below
    // need.
    QTRY_COMPARE_WITH_TIMEOUT(table()->rowCount(), 2, 20000);
    EXPECT_TRUE(w->intakeRunning());
    w->ui().clearlist->click();
    EXPECT_EQ(status(), "Not while files are being read: clearing the list waits until they are loaded.");
    w->ui().Analyze->click();
    EXPECT_EQ(status(), "Not while files are being read: start the job once they are loaded.");
    // The refusal has to come before the runner is touched; a status text alone would not prove
    // that no pass began.
    EXPECT_EQ(w->runner().state(), PassState::Idle);

    waitUntilIdle(*w);
    EXPECT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(w->todolist().size(), 3u);
    EXPECT_EQ(waitForStatus(*w, "Files are loaded"), "Files are loaded");
}

// Stamping waits for the disk beside the window; the intake ends only when
// every file taken in is stamped.
TEST_F(JobWindow, IntakeEndsWhenEveryFileIsStamped)
{
    QStringList paths;
    for (int i = 0; i < 24; ++i) {
        paths << media.filePath(QString("plain%1.wav").arg(i, 2, 10, QChar('0')));
        wavfixture::Spec spec;
        // The bext field is left alone here, unlike in wav(), so that the chunk looked for below
        // is the work of the intake.
        spec.frames = 480;
        ASSERT_TRUE(wavfixture::write(paths.back(), spec));
    }
    pickFolder(media.path());
    EXPECT_EQ(w->todolist().size(), 24u);
    EXPECT_EQ(status(), "Files are loaded");
    for (const QString& path : paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Looks for the four letters anywhere in the bytes, which shows that the chunk is there
        // but not what it holds. Reading right after the idle wait is the point: a stamp still
        // pending would be missed here.
        EXPECT_TRUE(file.readAll().contains("bext")) << path.toStdString();
    }
}

TEST_F(JobWindow, DropOfFileAndFolder)
{
    const QString single = wav("elsewhere/single.wav", 2);
    wav("folder/x.wav", 2);
    wav("folder/y.wav", 2);

    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(single), QUrl::fromLocalFile(media.filePath("folder"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    // The event is handed to the window directly and handled before sendEvent returns, so its
    // accepted state can be read on the next line. The event only points to the mime data, which
    // must outlive it.
    QCoreApplication::sendEvent(&*w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&*w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Delivers what the drop may have posted, so that an intake begun through the event loop is
    // under way before the wait judges whether the window is idle.
    QCoreApplication::processEvents();
    waitUntilIdle(*w);
    EXPECT_EQ(w->todolist().size(), 3u);
    // One file and a folder of two give the 3 records. The remembered place is the folder around
    // the file, which came first in the list of URLs, and not the dropped folder.
    EXPECT_EQ(w->prefs().text("lastinputloc"), media.filePath("elsewhere"));

    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent textEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&*w, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
    QDropEvent textDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // A desktop would not send a drop after a refused enter. Sending it anyway shows that the drop
    // handler does its own check.
    QCoreApplication::sendEvent(&*w, &textDrop);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->todolist().size(), 3u);
}

TEST_F(JobWindow, OrphanBoxAndBrokenFileBox)
{
    w->prefs().setFlag("applytoother", true);
    w->prefs().setText("orphanpolicy", "Ignore");
    surroundSet("Show_PM_Nearfield");
    surroundSet("Show_DX");
    wav("Show_MX.wav", 2);
    const QString broken = media.filePath("Show_ZZ.wav");
    {
        // The inner block closes the file, which writes its four bytes to disk before the intake
        // reads it. A RIFF header needs a size and a form type after these letters, so the file
        // cannot be read as sound.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    pickFolder(media.path());

    const QStringList boxes = w.prompter.warnTexts();
    ASSERT_EQ(boxes.size(), 2) << boxes.join("|").toStdString();
    EXPECT_EQ(boxes[0], "6 Orphan files were found,\nbut ignored due to Orphan policy in Stem settings.");
    EXPECT_TRUE(boxes[1].contains(QDir::toNativeSeparators(broken)));
    // The master stands first although "Show_DX" sorts before "Show_PM_Nearfield": a stem follows
    // its master.
    EXPECT_EQ(column(ColFilename), (QStringList {"Show_PM_Nearfield", "Show_DX"}));
    EXPECT_EQ(column(ColKind), (QStringList {"Master", "Stem"}));
    EXPECT_EQ(background(1), QColor(0, 60, 0));
    // The folder holds 14 files (6 + 6 + 1 + 1) and 13 records remain, while the two rows stand
    // for only 12 of them. A record can therefore be in the list without having a row.
    EXPECT_EQ(w->todolist().size(), 13u);
}

// "Clear list" leaves no trace of the old list: no mappings in the overview,
// no message of an earlier pass on the status line.
TEST_F(JobWindow, ClearListClearsTheOverviewAndTheStatus)
{
    wav("Two.wav", 2);
    pickFolder(media.path());
    // Makes sure the mapping line is there to begin with; otherwise its absence after the click
    // would prove nothing.
    ASSERT_TRUE(w->ui().textBrowser_overview->toPlainText().contains("Poly in: "));
    w->info("Test modus: 1 deliveries on target");
    w->ui().clearlist->click();
    EXPECT_FALSE(w->ui().textBrowser_overview->toPlainText().contains("Poly in: "));
    EXPECT_EQ(status(), "The list is cleared");
}

TEST_F(JobWindow, IncompleteSetIsOneRefusedRowToldOnce)
{
    for (const char* tag : {"L", "R", "C", "LFE", "Ls"})
        wav(QStringLiteral("mix/Mix.%1.wav").arg(tag));
    pickFolder(media.filePath("mix"));
    EXPECT_EQ(column(ColFilename), (QStringList {"Mix"}));
    EXPECT_EQ(column(ColChan), (QStringList {"5"}));
    // The set keeps its row with the 5 channels it has, so the user can see what was refused.
    EXPECT_EQ(column(ColDeliver), (QStringList {"Not delivered"}));
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains("lacks Rs for 5.1"))
        << w.prompter.warnTexts()[0].toStdString();

    // Another intake groups the list again: the set is not told twice.
    wav("Other.wav", 2);
    pickFolder(media.filePath("Other.wav"));
    // The prompter was not cleared, so this is the total over both intakes: one box from the first
    // and none from the second.
    EXPECT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_EQ(table()->rowCount(), 2);
}

TEST_F(JobWindow, SameAsSourceStopsAtAFileWithoutRate)
{
    // "0" is the value behind "Same as Source", where each file has to bring its own rate. The
    // name A_25fps gives one and the name B gives none.
    w->prefs().setText("colorsystem", "0");
    wav("A_25fps.wav", 2);
    wav("B.wav", 2);
    pickFolder(media.path());
    EXPECT_EQ(
        w.prompter.warnTexts(), (QStringList {"Cound not find FPS in clip, set manual and reload clips"}));
    EXPECT_EQ(w->todolist().size(), 1u);
    EXPECT_EQ(column(ColFilename), (QStringList {"A_25fps"}));
    // The intake stopped before the list was sorted into masters and stems, so the file already
    // taken in has no proper kind yet.
    EXPECT_EQ(cell(0, ColKind), "???");
    EXPECT_TRUE(status().contains("B.wav"));
}

TEST_F(JobWindow, TimecodeClickOnAMasterReachesItsStems)
{
    w->prefs().setFlag("applytoother", true);
    surroundSet("Show_PM_Nearfield");
    surroundSet("Show_DX");
    pickFolder(media.path());
    ASSERT_EQ(column(ColKind), (QStringList {"Master", "Stem"}));
    ASSERT_EQ(cell(0, ColTc), "00:00:00:00");

    QStringList asked;
    std::optional<QString> answer = QString("10:00:00:00");
    // Replaces the dialog. Both locals are captured by reference, so changing `answer` later
    // changes the next reply; the callback may only run while this test body does.
    w->askTimecode = [&](const QString& prompt, const QString& proposed) {
        asked << prompt + " " + proposed;
        return answer;
    };
    // A real click on the cell.
    w->show();
    // An item view takes its mouse events on the viewport, and visualRect gives the cell in
    // viewport coordinates. The window is shown first so that the cell has its real place.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {},
        table()->visualRect(table()->model()->index(0, ColTc)).center());
    EXPECT_EQ(asked, (QStringList {"Set new TC: 00:00:00:00"}));
    EXPECT_EQ(column(ColTc), (QStringList {"10:00:00:00", "10:00:00:00"}));
    ClipInfo* master = w->todolist2()[0];
    ClipInfo* stem = w->todolist2()[1];
    // Ten hours at 48000 samples a second are 36000 * 48000 = 1728000000; the stored start is one
    // above that. The cast selects the number form, as a start can also hold a text.
    EXPECT_EQ(master->tc, ClipStart(qint64(1728000001)));
    EXPECT_EQ(stem->tc, master->tc);

    // A stem refuses, a cancelled dialog changes nothing.
    table()->cellClicked(1, ColTc);
    EXPECT_EQ(
        w.prompter.warnTexts(), (QStringList {"You can't set new TC on a stem, set it on the Master!"}));
    // An empty optional is what the dialog gives when it is cancelled.
    answer.reset();
    table()->cellClicked(0, ColTc);
    // One question from the real click and one from the cancelled dialog. The click on the stem
    // was refused before anything was asked.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(master->tc, ClipStart(qint64(1728000001)));
}

TEST_F(JobWindow, OtherColumnsShowTheDetailsOfThatRow)
{
    surroundSet("Show_DX");
    wav("Z.wav", 2);
    pickFolder(media.path());
    ASSERT_EQ(column(ColFilename), (QStringList {"Show_DX", "Z"}));
    table()->cellClicked(1, ColKind);
    const auto warns = w.prompter.calls(ScriptedPrompter::Call::Warn);
    ASSERT_EQ(warns.size(), 1u);
    EXPECT_EQ(warns[0].text, "Z\nFile is not yet analyzed\n");
    EXPECT_EQ(warns[0].kind, "Warning");
}

TEST_F(JobWindow, TableCellsAndColoursFromRecords)
{
    // Builds a record by hand, without a file on disk, so that each state of the table can be set
    // exactly.
    auto make = [](const QString& path, int channels) {
        auto clip = std::make_unique<ClipInfo>();
        fillIdentity(*clip, path);
        clip->numchan = channels;
        clip->samrate = 48000;
        clip->tc = qint64(0);
        clip->isStemMaster = Role::Master;
        return clip;
    };
    w->todolist().push_back(make("/m/a.wav", 2));
    w->todolist().push_back(make("/m/b.wav", 2));
    w->todolist().push_back(make("/m/c.mov", 1));
    w->todolist()[0]->I = -23.5;
    w->todolist()[0]->FatalError = 0;
    w->todolist()[0]->analyze_done = true;
    w->todolist()[1]->FatalError = 10;
    w->todolist()[2]->SourceError = 11;
    // A start given as text is shown as it is, while the number 0 of the other two is turned into
    // 00:00:00:00.
    w->todolist()[2]->tc = QString("01:00:00:00");
    // The records were pushed past the intake, so the table has to be told to draw them.
    w->displayClips();
    ASSERT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(column(ColLoudness), (QStringList {"-23.5", "NA", "NA"}));
    EXPECT_EQ(column(ColCorrection), (QStringList {"0.0", "", ""}));
    EXPECT_EQ(column(ColStatus), (QStringList {"Fine", "Trouble", "NA"}));
    EXPECT_EQ(column(ColDeliver), (QStringList {"Analyzed", "ToDo", "Not delivered"}));
    EXPECT_EQ(column(ColTc), (QStringList {"00:00:00:00", "00:00:00:00", "01:00:00:00"}));
    EXPECT_EQ(background(0), QColor(0, 0, 60));
    EXPECT_EQ(background(1), QColor(200, 20, 20));
    // The colour has to cover the whole row, also the cells that have no text.
    for (int c = 0; c < ColumnCount; ++c)
        EXPECT_EQ(table()->item(2, c)->background().color(), QColor(200, 20, 20)) << c;

    w.prompter.clear();
    w->ui().resetMeasurements->click();
    EXPECT_EQ(status(), "Measurements are reset");
    EXPECT_EQ(column(ColLoudness), (QStringList {"NA", "NA", "NA"}));

    w->todolist().clear();
    // With an empty list a reset has nothing to do and must not claim otherwise, so the marker
    // stays.
    w->info("kept");
    w->ui().resetMeasurements->click();
    EXPECT_EQ(status(), "kept");
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
}
