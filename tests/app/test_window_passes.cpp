#include "joblist/jobtable.h"
#include "media/clipreader.h"
#include "pass/runner.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

void addClip(Mywindow& w, const QString& path)
{
    ClipContext ctx;
    auto clip = makeClip(path, ctx);
    ASSERT_TRUE(clip) << clip.error().toStdString();
    (*clip)->isStemMaster = Role::Master;
    w.todolist().push_back(std::move(clip.value()));
}

} // namespace

TEST(WindowPasses, AnalyzeButtonWithAnEmptyList)
{
    TestWindow w;
    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
    EXPECT_EQ(w.prompter.warnTexts(), QStringList {"No clips loaded!"});
    EXPECT_EQ(w->ui().Analyze->text(), QStringLiteral("Analyze"));
}

TEST(WindowPasses, ButtonsFollowThePassAndCancelRestoresThem)
{
    TestWindow w;
    QTemporaryDir src;
    wavfixture::Spec spec;
    spec.frames = 48000 * 40;
    spec.tones = {{1000, -20}, {1000, -20}};
    const QString path = src.filePath("Song.wav");
    ASSERT_TRUE(wavfixture::write(path, spec));
    addClip(*w, path);
    w->prefs().setText("FFmpeg", "ffmpeg");

    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
    EXPECT_EQ(w->ui().Analyze->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(w->ui().render->isEnabled());
    EXPECT_FALSE(w->ui().picksource->isEnabled());
    EXPECT_FALSE(w->ui().resetMeasurements->isEnabled());

    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton); // Cancel
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Job aborted!"));
    // Until its ffmpeg has ended nothing can start again.
    EXPECT_FALSE(w->ui().Analyze->isEnabled());
    EXPECT_FALSE(w->ui().render->isEnabled());
    waitUntilIdle(*w);
    EXPECT_EQ(w->ui().Analyze->text(), QStringLiteral("Analyze"));
    EXPECT_EQ(w->ui().render->text(), QStringLiteral("Deliver!"));
    EXPECT_TRUE(w->ui().Analyze->isEnabled());
    EXPECT_TRUE(w->ui().render->isEnabled());
    EXPECT_TRUE(w->ui().picksource->isEnabled());
    EXPECT_FALSE(w->todolist().front()->analyze_done);

    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
    waitUntilIdle(*w);
    EXPECT_TRUE(w->todolist().front()->analyze_done);
    EXPECT_NE(w->todolist().front()->FatalError, 99);
    EXPECT_EQ(w->ui().Analyze->text(), QStringLiteral("Analyze"));
}

// While a pass runs, nothing may change its job list: every way in is refused
// with the reason on the status line, and the pass goes on to its end.
TEST(WindowPasses, NothingChangesTheJobListWhileAPassRuns)
{
    TestWindow w;
    QTemporaryDir src, more;
    wavfixture::Spec spec;
    spec.frames = 48000 * 40;
    spec.tones = {{1000, -20}, {1000, -20}};
    const QString path = src.filePath("Song.wav");
    ASSERT_TRUE(wavfixture::write(path, spec));
    spec.frames = 4800;
    const QString other = more.filePath("Other.wav");
    ASSERT_TRUE(wavfixture::write(other, spec));
    addClip(*w, path);
    w->displayClips();
    w->prefs().setText("FFmpeg", "ffmpeg");
    w->prefs().setFlag("openreport", false);
    const QString preset = w->prefs().text("preset");
    const QString rate = w->prefs().text("colorsystem");

    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
    ASSERT_EQ(w->ui().Analyze->text(), QStringLiteral("Cancel"));

    const struct {
        const char* what;
        std::function<void()> attempt;
    } attempts[] = {
        {"adding files",
            [&] {
                w.prompter.answerPick(more.path());
                w->ui().action_pick_source->trigger();
            }},
        {"adding files", [&] { w->getfiles({other}); }},
        {"changing the preset", [&] { emit w->ui().comboBox_settings->textActivated("EBU R128"); }},
        {"changing the frame rate", [&] { w->ui().action24->trigger(); }},
        {"clearing the list", [&] { w->ui().clearlist->click(); }},
        {"resetting the measurements", [&] { w->resetMeasurements(); }},
    };
    for (const auto& a : attempts) {
        a.attempt();
        EXPECT_EQ(w->ui().info->text(),
            QString("Not while an analysis runs: %1 waits until it has ended. Cancel it or let it end first.")
                .arg(a.what));
        EXPECT_EQ(w->todolist().size(), 1u) << a.what;
        EXPECT_EQ(w->ui().Analyze->text(), QStringLiteral("Cancel")) << a.what;
    }
    EXPECT_TRUE(w.prompter.calls(ScriptedPrompter::Call::PickFolder).empty());
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
    EXPECT_EQ(w->prefs().text("preset"), preset);
    EXPECT_EQ(w->ui().comboBox_settings->currentText(), preset);
    EXPECT_EQ(w->prefs().text("colorsystem"), rate);
    EXPECT_FALSE(w->ui().action24->isChecked());

    waitUntilIdle(*w);
    EXPECT_TRUE(w->todolist().front()->analyze_done);
    EXPECT_NE(w->todolist().front()->FatalError, 99);
    // The refusal stays readable a while; then the status of the pass shows.
    EXPECT_TRUE(w->ui().info->text().startsWith("Not while")) << w->ui().info->text().toStdString();
    EXPECT_EQ(waitForStatus(*w, "Analyzing done"), QStringLiteral("Analyzing done"));
}

// Closing during a delivery asks first. "No" goes back and the delivery goes
// on; "Yes" stops it: what it had not finished is removed, the report says
// which files were not delivered, and a test-mode sidecar stays beside its
// source unless its delivery exists.
TEST(WindowPasses, ClosingDuringADeliveryAsksAndStopsIt)
{
    TestWindow w;
    QTemporaryDir src, out;
    wavfixture::Spec spec;
    spec.frames = 48000 * 90;
    spec.bext = wavfixture::Bext {48000, "Tonvale test"};
    spec.tones = {{1000, -28}, {1000, -28}};
    ASSERT_TRUE(wavfixture::write(src.filePath("Long.wav"), spec));
    ASSERT_TRUE(wavfixture::write(src.filePath("Longer.wav"), spec));
    w->prefs().setText("FFmpeg", "ffmpeg");
    w->prefs().setFlag("openreport", false);
    w->prefs().setFlag("testmodus", true);
    w.prompter.answerPick(src.path());
    w->ui().picksource->click();
    waitUntilIdle(*w);
    w->ui().Analyze->click();
    waitUntilIdle(*w);
    ASSERT_TRUE(QFile::exists(src.filePath("Long.json"))); // the sidecars test mode keeps

    w->runner().setJobs(1); // the second file is never reached
    w.prompter.answerPick(out.path());
    w->ui().render->click();
    ASSERT_EQ(w->runner().state(), PassState::Rendering);
    w.prompter.answerAsk(false);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w.prompter.askTexts().last().startsWith("A delivery is running.\nStop it and quit?"));
    EXPECT_EQ(w->runner().state(), PassState::Rendering);

    w.prompter.answerAsk(true); // stop and quit
    w.prompter.answerAsk(false); // and leave the template as it is
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->runner().state(), PassState::Idle);
    EXPECT_FALSE(w->runner().processRunning());

    QFile reportFile(QDir(out.path()).filePath("DeliverReport.txt"));
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(reportFile.readAll());
    for (const QString name : {"Long", "Longer"}) {
        SCOPED_TRACE(name.toStdString());
        const QString source = src.filePath(name + ".wav");
        const QString delivery = QDir(out.path()).filePath(name + ".wav");
        const bool delivered = report.contains("Processed: " + source + "\n");
        EXPECT_EQ(QFile::exists(delivery), delivered);
        EXPECT_EQ(report.contains("NOT processed: " + source + "\n"), !delivered);
        EXPECT_EQ(QFile::exists(src.filePath(name + ".json")), !delivered);
        EXPECT_EQ(QFile::exists(QDir(out.path()).filePath(name + ".json")), delivered);
    }
    EXPECT_TRUE(report.contains("Stopped before its delivery was complete; nothing was delivered."))
        << report.toStdString();
    EXPECT_TRUE(
        report.contains("The delivery was stopped before it reached this job; nothing was delivered."))
        << report.toStdString();
}

// "All done" only when every job of the list is delivered or kept. A Deliver!
// into another folder delivers every job there, and after every pass, a
// cancelled one too, each row says what became of its job in that folder and
// the status how many were not delivered.
TEST(WindowPasses, EveryPassSaysWhatBecameOfEachJobInItsFolder)
{
    TestWindow w;
    QTemporaryDir src, first, second;
    wavfixture::Spec spec;
    spec.bext = wavfixture::Bext {48000, "Tonvale test"};
    spec.frames = 48000 * 2;
    spec.tones = {{1000, -24}, {1000, -24}};
    ASSERT_TRUE(wavfixture::write(src.filePath("A.wav"), spec));
    spec.frames = 48000 * 120;
    ASSERT_TRUE(wavfixture::write(src.filePath("Long.wav"), spec));
    spec.frames = 48000 * 2;
    spec.tones = {{1000, -60}, {1000, -60}}; // beyond the maximum correction
    ASSERT_TRUE(wavfixture::write(src.filePath("Quiet.wav"), spec));
    w->prefs().setText("FFmpeg", "ffmpeg");
    w->prefs().setFlag("openreport", false);
    w.prompter.answerPick(src.path());
    w->ui().picksource->click();
    waitUntilIdle(*w);
    w->runner().setJobs(1);
    auto deliverCells = [&] {
        QStringList cells;
        for (int row = 0; row < w->ui().tableWidget->rowCount(); ++row)
            cells << w->ui().tableWidget->item(row, ColDeliver)->text();
        return cells;
    };
    auto report = [](const QTemporaryDir& folder) {
        QFile file(folder.filePath("DeliverReport.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString notReached = "The delivery was stopped before it reached this job; nothing was delivered.";

    w.prompter.answerAsk(true); // analyze first
    w.prompter.answerPick(first.path());
    w->ui().render->click();
    waitUntilIdle(*w);
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Done, but 1 not delivered: see DeliverReport.txt"));
    EXPECT_EQ(deliverCells(), (QStringList {"Done", "Done", "Not delivered"}));

    // Into another folder, cancelled while the long file renders.
    w.prompter.answerPick(second.path());
    w->ui().render->click();
    QElapsedTimer guard;
    guard.start();
    while (!QFile::exists(second.filePath(".Long.tonvale-partial.wav")) && guard.elapsed() < 60000)
        QTest::qWait(5);
    w->ui().render->click(); // Cancel
    waitUntilIdle(*w);
    EXPECT_TRUE(w->ui().info->text().startsWith("Job aborted!")) << w->ui().info->text().toStdString();
    EXPECT_EQ(deliverCells(), (QStringList {"Done", "Stopped", "Not reached"}));
    EXPECT_TRUE(QFile::exists(second.filePath("A.wav")));
    EXPECT_FALSE(QFile::exists(second.filePath("Long.wav")));
    EXPECT_TRUE(report(second).contains("Processed: " + src.filePath("A.wav")))
        << report(second).toStdString();
    EXPECT_TRUE(report(second).contains("NOT processed: " + src.filePath("Quiet.wav")))
        << report(second).toStdString();
    EXPECT_TRUE(report(second).contains(notReached)) << report(second).toStdString();

    // Again into it: what is there stays and is named, the rest is delivered.
    w.prompter.answerPick(second.path());
    w->ui().render->click();
    waitUntilIdle(*w);
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Done, but 1 not delivered: see DeliverReport.txt"));
    EXPECT_EQ(deliverCells(), (QStringList {"Done", "Done", "Not delivered"}));
    EXPECT_TRUE(QFile::exists(second.filePath("Long.wav")));
    for (const char* name : {"A.wav", "Long.wav"})
        EXPECT_TRUE(report(second).contains("Processed: " + src.filePath(name))) << name;
    EXPECT_TRUE(report(second).contains("NOT processed: " + src.filePath("Quiet.wav")));
    EXPECT_FALSE(report(second).contains(notReached));
}

// Loading files, Reset and a delivery change no setting: quitting asks nothing
// about the template. Grouping loads mapping records and keeps the column
// widths, a delivery its folder; none of that is a choice of the user's.
TEST(WindowPasses, QuitAfterLoadingResetAndDeliveringAsksNothing)
{
    TestWindow w;
    QTemporaryDir src, out;
    wavfixture::Spec spec;
    spec.frames = 48000 * 2;
    spec.bext = wavfixture::Bext {48000, "Tonvale test"};
    spec.tones = {{1000, -28}, {1000, -28}};
    ASSERT_TRUE(wavfixture::write(src.filePath("Mix.wav"), spec));
    ASSERT_TRUE(wavfixture::write(src.filePath("Mix.L.wav"), spec));
    w->prefs().setText("FFmpeg", "ffmpeg");
    w->prefs().setFlag("openreport", false);
    w->save_template();

    w.prompter.answerPick(src.path());
    w->ui().picksource->click();
    waitUntilIdle(*w);
    w->ui().resetMeasurements->click();
    w.prompter.answerAsk(true); // analyze first
    w.prompter.answerPick(out.path());
    w->ui().render->click();
    waitUntilIdle(*w);
    ASSERT_TRUE(QFile::exists(QDir(out.path()).filePath("Mix.wav")));
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w.prompter.askTexts(),
        QStringList {"Clips are not yet analyzed, Analyze first?\n(If no I'll continue "
                     "without volume change.)"});
}
