/*
 * Checks how the window finds, stores and reports the ffmpeg tools, then the small download window
 * and the test mode. Paths are read back from the preferences, and messages from the window's
 * prompter, which records them instead of showing dialogs. Work on clips goes on after a call
 * returns, so the last test waits until the window is idle before it looks at files.
 */
#include "ffmpegtools/findffmpeg.h"
#include "ffmpegtools/ui/downloadinfo.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(WindowFFmpeg, PickFFmpegMenuEntryStoresBothToolsFromTheirFolder)
{
    TestWindow w;
    QTemporaryDir folder;
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("ffmpeg"), folder.filePath("ffmpeg")));
    // Only ffmpeg is picked below; ffprobe has to be found because it lies in the same folder.
    // Where a tool is not installed, findExecutable gives an empty path and the link fails here.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("ffprobe"), folder.filePath("ffprobe")));
    w.prompter.answerPick(folder.filePath("ffmpeg"));

    w->ui().actionPick_FFmpeg->trigger();

    EXPECT_EQ(w->prefs().text("FFmpeg"), folder.filePath("ffmpeg"));
    EXPECT_EQ(w->prefs().text("FFprobe"), folder.filePath("ffprobe"));
    EXPECT_EQ(w.prompter.warnKinds(), QStringList {"happy happy joy joy"});
}

TEST(WindowFFmpeg, TheStartCheckTellsWhatToDoWhenTheToolsAreMissing)
{
    TestWindow w;
    // Looked up now, while the PATH is still whole.
    const QString realFFmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QByteArray path = qgetenv("PATH");
    // The PATH belongs to the whole process, so it is put back directly after the check. The saved
    // path has to lead nowhere as well, or there would still be a tool to try.
    qputenv("PATH", QFile::encodeName(w.dataPath() + "/none"));
    w->prefs().setText("FFmpeg", w.dataPath() + "/none/ffmpeg");
    w->init_ff_test();
    qputenv("PATH", path);
    EXPECT_TRUE(w.prompter.askTexts().isEmpty());
    EXPECT_EQ(w.prompter.warnTexts(), QStringList {installWithPackageManagerText()});

    // A stale saved path: the one on the PATH is used, saved, and named.
    w.prompter.clear();
    // The path saved before the first check is still there, and the PATH works again. The expected
    // text names both, and the working path replaces the stale one.
    w->init_ff_test();
    EXPECT_EQ(w.prompter.warnTexts(),
        QStringList {"ffmpeg does not run at \"" + w.dataPath() + "/none/ffmpeg\"; using " + realFFmpeg
            + " from the PATH."});
    EXPECT_EQ(w->prefs().text("FFmpeg"), realFFmpeg);

    // Working tools: not a word.
    w.prompter.clear();
    w->prefs().setText("FFmpeg", QStandardPaths::findExecutable("ffmpeg"));
    w->prefs().setText("FFprobe", QStandardPaths::findExecutable("ffprobe"));
    w->init_ff_test();
    // Looks at all records, so a question or a pick would fail here just like a warning.
    EXPECT_TRUE(w.prompter.records().empty());
}

TEST(WindowFFmpeg, DownloadInfoWindow)
{
    QWidget parent;
    // Declared after its parent, so it is destroyed first; the other way round the parent would
    // delete an object on the stack.
    downloadinfo dialog(&parent);
    EXPECT_EQ(dialog.windowTitle(), "Download info");
    EXPECT_EQ(dialog.size(), QSize(324, 89));
    EXPECT_EQ(dialog.ui.label->geometry(), QRect(20, 30, 281, 21));
    EXPECT_EQ(dialog.ui.label->text(), "downloading");

    QWidget window;
    DownloadinfoProgress progress(&window);
    progress.open();
    auto* shown = window.findChild<downloadinfo*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ui.label->text(), "");
    progress.showpercentage("downloading FFmpeg: 42%");
    EXPECT_EQ(shown->ui.label->text(), "downloading FFmpeg: 42%");
    progress.close();
    // Searched directly after close(), with no event loop in between, so the window has to be gone
    // at once.
    EXPECT_TRUE(window.findChildren<downloadinfo*>().isEmpty());
}

TEST(WindowFFmpeg, TestModusMenuEntryLeavesASidecarAfterAnalyze)
{
    TestWindow w;
    QTemporaryDir src;
    wavfixture::Spec spec;
    spec.frames = 48000 * 3;
    spec.tones = {{1000, -30}, {1000, -30}};
    ASSERT_TRUE(wavfixture::write(src.filePath("Song.wav"), spec));
    w->prefs().setText("FFmpeg", "ffmpeg");
    w->getfiles({src.filePath("Song.wav")});
    waitUntilIdle(*w);
    ASSERT_EQ(w->todolist().size(), 1u);

    // The entry switches the flag over: this trigger turns it on and the one further down turns it
    // off.
    w->ui().actionTest_modus->trigger();
    EXPECT_TRUE(w->prefs().flag("testmodus"));
    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
    waitUntilIdle(*w);
    EXPECT_TRUE(QFileInfo::exists(src.filePath("Song.json")));

    // Off again: the next analysis reads, writes and deletes nothing.
    ASSERT_TRUE(QFile::remove(src.filePath("Song.json")));
    w->ui().actionTest_modus->trigger();
    EXPECT_FALSE(w->prefs().flag("testmodus"));
    // Clears the first result, so that the second Analyze has something to measure.
    w->resetMeasurements();
    QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
    waitUntilIdle(*w);
    EXPECT_FALSE(QFileInfo::exists(src.filePath("Song.json")));
}
