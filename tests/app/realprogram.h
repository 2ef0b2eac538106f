#pragma once

// Driving the real program in a virtual X display: the tools that find its
// windows, type and click, as a user without a screen of their own would.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace realprogram {

// Set in the environment of the test program run inside the display.
constexpr const char* kInsideVariable = "TONVALE_TEST_INSIDE_DISPLAY";
// The main window's title on the factory settings.
constexpr const char* kMainTitle = "Tonvale, template: Default";

// Runs a tool to its end; its standard output, or nullopt when it failed.
std::optional<QString> tool(const QString& program, const QStringList& args);

QString findWindow(const QString& title);
// The id of the one window with exactly this title, once it is there.
QString waitForWindow(const QString& title, int milliseconds = 60000);
bool windowGone(const QString& title, int milliseconds = 30000);
// Whether the condition held before the time ran out.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);
bool waitForFile(const QString& path, int milliseconds = 120000);

bool keys(const QString& window, const QStringList& sequence);
bool type(const QString& window, const QString& text, int delay = 30);
// A left click at x, y inside the window.
bool click(const QString& window, int x, int y);

// The keys that open entry `entry` (separators not counted) of menu `menu`
// (0 File, 1 Setup): Alt marks "File", Right moves on, Down opens the menu on
// its first entry, each further Down skips separators, Return triggers.
QStringList menuKeys(int menu, int entry);

// The window program of this build.
QString builtProgram();

// The system environment with `home` as the home of the test run inside the display.
QProcessEnvironment homeAt(const QString& home);

// This environment without the offscreen platform: the real X display.
QProcessEnvironment onTheDisplay(QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// A program started in the display, and its window with this title once it
// is shown (empty when none came: a program that cannot reach the display
// ends at once). Killed when it goes.
struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString window;

    Started(const QString& program, const QStringList& args, const QProcessEnvironment& env,
        const QString& title, const QString& workingDirectory = QString());
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
};

// Runs this test program again inside a virtual display of its own, with only
// the named (disabled) test, and expects it to pass. Each caller takes its own
// display numbers, as the real-program tests may look for one at the same time.
void runInsideDisplay(const QString& test, const QStringList& serverNumbers, QProcessEnvironment env,
    int milliseconds = 300000);

bool canDrive();

} // namespace realprogram
