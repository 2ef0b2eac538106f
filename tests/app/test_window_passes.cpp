#include "engine/runner.h"
#include "media/clipreader.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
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
