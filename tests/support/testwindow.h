#pragma once

#include "app/mywindow.h"
#include "support/scriptedprompter.h"

#include <QTemporaryDir>
#include <memory>

// A main window on its own temporary data folder, with scripted boxes and
// without the delayed FFmpeg check. The folder outlives the window.
class TestWindow {
public:
    TestWindow()
        : TestWindow(QString())
    {
    }
    // dataFolder empty: a fresh temporary folder.
    explicit TestWindow(const QString& dataFolder);
    ~TestWindow();

    Mywindow* operator->() const { return window.get(); }
    Mywindow& operator*() const { return *window; }
    QString dataPath() const { return m_path; }
    // Builds a second window on the same data folder, as the next start would.
    void restart();

    ScriptedPrompter prompter;
    std::unique_ptr<Mywindow> window;

private:
    QTemporaryDir m_data;
    QString m_path;
};

// Runs the event loop until the window's intake and pass have ended and its
// ffmpeg is gone; the time limit guards against a hang and is no timing check.
void waitUntilIdle(Mywindow& w);
// Runs the event loop until the status line reads `text` (a guard of ten
// seconds); returns what it reads then.
QString waitForStatus(Mywindow& w, const QString& text);

// The look of the installed program for as long as it lives: the dark theme
// and the installed style sheet, as the program's start applies them (style
// false: the sheet in force before stays). What it changed is put back after.
class InstalledLook {
public:
    explicit InstalledLook(bool styleSheet = true);
    ~InstalledLook();
    InstalledLook(const InstalledLook&) = delete;
    InstalledLook& operator=(const InstalledLook&) = delete;

private:
    QString m_sheetBefore;
};
