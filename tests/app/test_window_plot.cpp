/*
 * Checks in the real window that the loudness plot follows the selected table row and can be saved
 * as a picture. The fixture loads and analyses two tones before each test, and the tests then
 * compare pixels with a plot drawn directly from the same clip and preferences. Both sides use
 * drawLoudnessPlot, so a match shows that the right job, settings and size were used, not that the
 * curve itself is correct.
 */
#include "joblist/jobtable.h"
#include "plot/loudnessplot.h"
#include "support/testwindow.h"
#include "support/wavfixture.h"

#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Two measured tones of different loudness, picked and analysed in the window.
class WindowPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The 16 dB between the tones keep the two plots apart, which the comparison with the
        // other row relies on.
        for (const auto& [name, dbfs] : {std::pair {"Loud.wav", -14.0}, std::pair {"Quiet.wav", -30.0}}) {
            wavfixture::Spec spec;
            spec.frames = 48000 * 3;
            spec.tones = {{1000, dbfs}, {1000, dbfs}};
            spec.bext = wavfixture::Bext {48000 * 3600, {}};
            ASSERT_TRUE(wavfixture::write(media.filePath(name), spec));
        }
        w->prefs().setText("FFmpeg", "ffmpeg");
        w->prefs().setText("skipstart", "1");
        w.prompter.answerPick(media.path());
        w->ui().picksource->click();
        // Loading has to end before the rows are counted and Analyze is clicked.
        waitUntilIdle(*w);
        ASSERT_EQ(w->ui().tableWidget->rowCount(), 2);
        QTest::mouseClick(w->ui().Analyze, Qt::LeftButton);
        waitUntilIdle(*w);
        ASSERT_TRUE(w.prompter.warnTexts().isEmpty()) << w.prompter.warnTexts().join('\n').toStdString();
    }

    const ClipInfo& clipAt(int row) const { return *rowClips(w->todolist2()).at(static_cast<size_t>(row)); }
    // QImage's == treats images of different formats as unequal, so the pixmap is brought to one
    // fixed format first.
    QImage shown() const { return w->ui().label_plot->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32); }
    // Dereferences the clip's series, so the row must have been analysed and not reset since.
    QImage expected(int row) const
    {
        const ClipInfo& clip = clipAt(row);
        return drawLoudnessPlot(plotInput(clip, *clip.series, w->prefs()), w->ui().label_plot->size());
    }

    // Declared before the window so that it is destroyed after it: the folder outlives the window
    // that loaded from it.
    QTemporaryDir media;
    TestWindow w;
};

} // namespace

TEST_F(WindowPlot, ShowsTheSelectedJobAndKeepsItAcrossRedraws)
{
    QLabel* label = w->ui().label_plot;
    EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label->text(), "Select an analysed job to see its loudness over time.");
    EXPECT_FALSE(w->ui().pushButton_saveplot->isEnabled());

    // Ends on row 0, the row the redraw and reset checks below expect to be selected.
    for (const int row : {1, 0}) {
        SCOPED_TRACE(row);
        w->ui().tableWidget->setCurrentCell(row, 2);
        ASSERT_TRUE(clipAt(row).series);
        EXPECT_EQ(shown(), expected(row));
        EXPECT_NE(shown(), expected(1 - row));
        EXPECT_TRUE(w->ui().pushButton_saveplot->isEnabled());
    }
    w->displayClips(); // as after every analysed entry
    EXPECT_EQ(w->ui().tableWidget->currentRow(), 0);
    EXPECT_EQ(shown(), expected(0));

    w->ui().resetMeasurements->click();
    EXPECT_TRUE(label->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label->text(), clipAt(0).displayName() + " has not been measured yet.");
    EXPECT_FALSE(w->ui().pushButton_saveplot->isEnabled());

    w->ui().clearlist->click();
    EXPECT_EQ(label->text(), "Select an analysed job to see its loudness over time.");
}

TEST_F(WindowPlot, SavesThePictureWhereTheUserChooses)
{
    w->ui().tableWidget->setCurrentCell(0, 2);
    const QString name = clipAt(0).displayName();
    QTemporaryDir out;

    w->ui().pushButton_saveplot->click(); // cancelled: nothing written, nothing said
    EXPECT_TRUE(QDir(out.path()).isEmpty());
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());

    w.prompter.answerPick(out.filePath("Chosen"));
    w->ui().pushButton_saveplot->click();
    const auto picks = w.prompter.calls(ScriptedPrompter::Call::PickSaveFile);
    // The cancelled save asked too, so this one is at index 1.
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1].startDir, QDir(media.path()).filePath(name + ".png"));
    // "Chosen" was picked without a suffix and gets .png; the file has kPlotSize, whatever the
    // label's size.
    EXPECT_EQ(QImage(out.filePath("Chosen.png")).size(), kPlotSize);
    EXPECT_EQ(QImage(out.filePath("Chosen.png")).convertToFormat(QImage::Format_RGB32),
        drawLoudnessPlot(plotInput(clipAt(0), *clipAt(0).series, w->prefs())));
    EXPECT_TRUE(w->ui().info->text().startsWith("Loudness plot saved: "));

    // A folder where the file should go: told, with what to do.
    ASSERT_TRUE(QDir(out.path()).mkdir("Taken.png"));
    w.prompter.answerPick(out.filePath("Taken.png"));
    w->ui().pushButton_saveplot->click();
    // Exactly one, because neither the cancelled nor the successful save warned.
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].endsWith("Pick a folder you can write to and save again."));
}
