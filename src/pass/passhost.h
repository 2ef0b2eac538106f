#pragma once

#include <QString>
#include <QStringList>

struct ClipInfo;
struct TestModeOutcome;

// What the window (or the command line) shows while a pass runs.
// Stopping: cancelled, waiting for its processes to end.
enum class PassState { Idle, Analysing, Rendering, Stopping };

// How a pass chain ended, for a front end that waits for it.
enum class PassEnd {
    Done, // walked to the end
    Failed, // stopped by a failure the user was told about
    Aborted, // cancelled
    Refused, // never started (empty list, no rate, no folder, no report)
};

// Everything a pass needs from its front end. The window answers with boxes
// and its status line; the command line and the tests answer without any.
class PassHost {
public:
    virtual ~PassHost() = default;

    virtual void warn(const QString& text) = 0;
    // Yes/No, Yes by default.
    virtual bool ask(const QString& question) = 0;
    // Empty when cancelled.
    virtual QString pickOutputFolder(const QString& title, const QString& startDir) = 0;
    // The one-line status.
    virtual void info(const QString& text) = 0;
    // Rebuild the job table from the job list.
    virtual void redraw() = 0;
    virtual void setButtons(PassState state) = 0;
    // Open a file with the desktop's default application.
    virtual void openFile(const QString& path) = 0;
    // Paint pending changes before a blocking step (archiving).
    virtual void flushUi() { }
    virtual void passFinished(PassEnd end) { (void)end; }
    // A render process is about to start for this entry and write these files.
    virtual void renderStarting(const ClipInfo& entry, const QStringList& outputs)
    {
        (void)entry;
        (void)outputs;
    }
    // A delivery has reached a step after which a crash must leave nothing
    // half-done ("rendered", "stamped", "moved-first"); for fault injection.
    virtual void checkpoint(const char* step) { (void)step; }
    // Test mode has checked the deliveries among the entries an analysis measured.
    virtual void testModeChecked(const TestModeOutcome& outcome) { (void)outcome; }
    // The files of the list's intake that were not taken in, a line each with
    // why, for the end of the delivery report; empty when there are none.
    virtual QString notTakenInText() const { return {}; }
};
