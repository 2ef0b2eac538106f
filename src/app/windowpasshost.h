#pragma once

#include "pass/passhost.h"

class Mywindow;

// The main window as the front end of a pass: boxes through its prompter, the
// status line, the job table and the two pass buttons.
class WindowPassHost : public PassHost {
public:
    explicit WindowPassHost(Mywindow& window);

    void warn(const QString& text) override;
    bool ask(const QString& question) override;
    QString pickOutputFolder(const QString& title, const QString& startDir) override;
    void info(const QString& text) override;
    void redraw() override;
    void setButtons(PassState state) override;
    void openFile(const QString& path) override;
    void flushUi() override;
    void testModeChecked(const TestModeOutcome& outcome) override;
    QString notTakenInText() const override;

private:
    Mywindow& m_window;
};
