/*
 * Builds a real main window around a scripted prompter and build-tree resources, and waits on it
 * by polling. Both waits run the event loop in short slices, so queued events are handled between
 * checks, and give up after a time limit.
 */
#include "support/testwindow.h"

#include "app/darktheme.h"
#include "pass/runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

MywindowOptions optionsFor(const QString& dataFolder, Prompter* prompter)
{
    MywindowOptions options;
    options.dataFolder = dataFolder;
    options.resourcesFolder = QStringLiteral(TONVALE_BIN_DIR "/src/resources");
    options.prompter = prompter;
    options.startTimer = false;
    return options;
}

} // namespace

TestWindow::TestWindow(const QString& dataFolder)
    : m_path(dataFolder.isEmpty() ? m_data.path() : dataFolder)
{
    window = std::make_unique<Mywindow>(optionsFor(m_path, &prompter));
}

TestWindow::~TestWindow()
{
    // Members die in reverse order of declaration, so without this the temporary folder would be
    // removed while the window still used it.
    window.reset();
}

void TestWindow::restart()
{
    // Assigning alone would construct the second window while the first was still alive on the
    // same folder.
    window.reset();
    window = std::make_unique<Mywindow>(optionsFor(m_path, &prompter));
}

void waitUntilIdle(Mywindow& w)
{
    QElapsedTimer guard;
    guard.start();
    while ((w.intakeRunning() || w.runner().state() != PassState::Idle || w.runner().processRunning())
        && guard.elapsed() < 120000)
        QTest::qWait(10);
    // A fatal assertion leaves only this helper; the calling test carries on.
    ASSERT_FALSE(w.intakeRunning());
    ASSERT_EQ(w.runner().state(), PassState::Idle);
}

QString waitForStatus(Mywindow& w, const QString& text)
{
    // A refusal holds the status line for a few seconds before progress shows.
    QElapsedTimer guard;
    guard.start();
    while (w.ui().info->text() != text && guard.elapsed() < 10000)
        QTest::qWait(20);
    return w.ui().info->text();
}

InstalledLook::InstalledLook(bool styleSheet)
    : m_sheetBefore(qApp->styleSheet())
{
    if (!styleSheet)
        return;
    applyDarkTheme(QStringLiteral(TONVALE_BIN_DIR "/src/resources/themes/dark"));
    EXPECT_TRUE(applyStyleSheet(QStringLiteral(TONVALE_BIN_DIR "/src/resources/style.css")));
}

InstalledLook::~InstalledLook()
{
    qApp->setStyleSheet(m_sheetBefore);
}
