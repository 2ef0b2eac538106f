#include "engine/runner.h"
#include "media/clipreader.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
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
    EXPECT_EQ(w->ui().Analyze->text(), QStringLiteral("Analyze"));
    EXPECT_EQ(w->ui().render->text(), QStringLiteral("Deliver!"));
    EXPECT_TRUE(w->ui().render->isEnabled());
    EXPECT_TRUE(w->ui().picksource->isEnabled());
    waitUntilIdle(*w);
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
        {"adding files", [&] {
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
            QString("Not while a job is running: %1 waits. Cancel the job or let it end first.").arg(a.what));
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
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Analyzing done"));
}
