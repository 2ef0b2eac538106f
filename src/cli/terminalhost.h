#pragma once

#include "cli/progressline.h"
#include "pass/passhost.h"
#include "pass/testmode.h"

#include <QStringList>
#include <functional>
#include <optional>

class QTextStream;

// The front end of a pass on a terminal. Nobody is there to answer: the
// question "Analyze first?" of a delivery is answered Yes, every other question
// No (and printed); the output folder is the one given on the command line.
// Warnings go to standard error, status texts to the progress line, one line
// per job; ffmpeg's own statistics are cut down to the time reached.
class TerminalHost : public PassHost {
public:
    TerminalHost(QTextStream& err, bool errIsTerminal, bool quiet);

    void setOutputFolder(const QString& folder) { m_outputFolder = folder; }
    void setNotTakenIn(const QString& lines) { m_notTakenIn = lines; }
    QString notTakenInText() const override { return m_notTakenIn; }
    // The name the status texts belong to (the entry being worked), or "".
    void setSubject(std::function<QString()> subject) { m_subject = std::move(subject); }
    void setOnFinished(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }

    void warn(const QString& text) override;
    bool ask(const QString& question) override;
    QString pickOutputFolder(const QString& title, const QString& startDir) override;
    void info(const QString& text) override;
    void redraw() override { }
    void setButtons(PassState state) override;
    void openFile(const QString& path) override { (void)path; }
    void passFinished(PassEnd end) override;
    // Kills the program where a delivery reaches the step named in
    // TONVALE_KILL_AT: a power cut at that moment, for the tests that prove a
    // delivery is whole or absent whatever stops it.
    void checkpoint(const char* step) override;
    // Kept for the end of the run, where the results are told.
    void testModeChecked(const TestModeOutcome& outcome) override { m_testOutcome = outcome; }
    const TestModeOutcome& testOutcome() const { return m_testOutcome; }

    std::optional<PassEnd> end() const { return m_end; }
    const QStringList& warnings() const { return m_warnings; }
    // Ends the progress line before other output.
    void finishProgress();

private:
    void endJobLine();

    QTextStream& m_err;
    bool m_quiet;
    bool m_terminal;
    ProgressLine m_progress;
    QString m_outputFolder;
    std::function<QString()> m_subject;
    std::function<void()> m_onFinished;
    // One line per job: on a terminal it is updated in place, elsewhere its
    // last text is held and printed once, when the next job or pass begins.
    QString m_job;
    QString m_held;
    QString m_last; // the last status line, shown or held
    PassState m_pass = PassState::Idle;
    std::optional<PassEnd> m_end;
    QStringList m_warnings;
    TestModeOutcome m_testOutcome;
    QString m_notTakenIn;
};
