/*
 * Drives the built program through its real windows, for tests that need a display. A test first
 * has itself run again inside a virtual X server; there it starts the program, waits for its
 * window by title, and sends keys and clicks to the window id it got. These actions go through
 * xdotool as separate short processes, and waiting is done by polling against a deadline. Failures
 * come back as empty or false values, except in the display runner, which reports them to
 * GoogleTest.
 */
#include "realprogram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

namespace realprogram {

std::optional<QString> tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot start, runs past 30 seconds, crashes or exits with another code than 0
    // gives nothing, so callers need no separate checks.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString findWindow(const QString& title)
{
    // The anchors ask for the whole title, so a window whose title merely contains it is not
    // taken.
    const auto found = tool(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^") + title + QStringLiteral("$")});
    // Several matches come one id to a line; the first is used. No match gives an empty string.
    return found && !found->isEmpty() ? found->split(QLatin1Char('\n')).first() : QString();
}

QString waitForWindow(const QString& title, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The deadline is checked before each search, so a wait of 0 ms does not search at all.
    while (!deadline.hasExpired()) {
        const QString found = findWindow(title);
        if (!found.isEmpty())
            return found;
        QThread::msleep(200);
    }
    return QString();
}

bool windowGone(const QString& title, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (findWindow(title).isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QThread::msleep(100);
    // Asked once more after the loop, so a condition that came true during the last sleep still
    // counts. It is therefore called again after a success and must bear repeating.
    return condition();
}

bool waitForFile(const QString& path, int milliseconds)
{
    return waitFor([&path] { return QFile::exists(path); }, milliseconds);
}

namespace {

// The window has the keyboard once xdotool returns.
bool focus(const QString& window)
{
    return tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window})
        .has_value();
}

} // namespace

bool keys(const QString& window, const QStringList& sequence)
{
    // Keys go to whatever has the focus, so without it nothing is sent.
    if (!focus(window))
        return false;
    QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    args << sequence;
    return tool(QStringLiteral("xdotool"), args).has_value();
}

bool type(const QString& window, const QString& text, int delay)
{
    if (!focus(window))
        return false;
    return tool(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delay), text})
        .has_value();
}

bool click(const QString& window, int x, int y)
{
    // The position is relative to the window, and the click follows the move within one xdotool
    // call.
    const bool clicked = tool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
            QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
                             .has_value();
    // Leaves the program half a second to react before the caller's next step.
    QThread::msleep(500);
    return clicked;
}

// Menu and entry both count from 0, and opening the menu takes a Down of its own: menu 1, entry 2
// gives alt, Right, Down three times, Return.
QStringList menuKeys(int menu, int entry)
{
    QStringList sequence = {QStringLiteral("alt")};
    for (int i = 0; i < menu; ++i)
        sequence << QStringLiteral("Right");
    for (int i = 0; i <= entry; ++i)
        sequence << QStringLiteral("Down");
    sequence << QStringLiteral("Return");
    return sequence;
}

QString builtProgram()
{
    return QStringLiteral(TONVALE_BIN_DIR "/src/tonvale");
}

QProcessEnvironment homeAt(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only HOME is replaced; the rest of the test's environment is passed on.
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

QProcessEnvironment onTheDisplay(QProcessEnvironment env)
{
    // With this variable set, Qt would use the named platform, such as "offscreen", and no window
    // would appear on the display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

Started::Started(const QString& program, const QStringList& args, const QProcessEnvironment& env,
    const QString& title, const QString& workingDirectory)
{
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start(program, args);
    // On this and the other early returns the window id stays empty, which tells the caller that
    // no window came.
    if (!process->waitForStarted(10000))
        return;
    // A program that could not reach the display ends at once: no window will come.
    const QDeadlineTimer deadline(120000);
    while (window.isEmpty() && !deadline.hasExpired()) {
        // Also the pause between searches: it waits up to 200 ms for an exit, then lets the loop
        // look again.
        if (process->waitForFinished(200) || process->state() != QProcess::Running)
            return;
        window = findWindow(title);
    }
}

Started::~Started()
{
    process->kill();
    // Waits for the killed process to be gone, so the QProcess is not destroyed while it still
    // runs.
    process->waitForFinished(10000);
}

void runInsideDisplay(
    const QString& test, const QStringList& serverNumbers, QProcessEnvironment env, int milliseconds)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    // Marks the inner run, so the test can tell it is already inside the display.
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    QString output;
    int status = -1;
    // A display that a loaded machine brought up but would not let the program
    // in is tried once more on other numbers.
    for (const QString& number : serverNumbers) {
        QProcess display;
        display.setProcessEnvironment(env);
        display.setProcessChannelMode(QProcess::MergedChannels);
        // The test binary runs itself under xvfb-run, limited to the one named test, which may be
        // disabled in ordinary runs. With -a, a taken server number makes xvfb-run try another.
        display.start(xvfbRun,
            {QStringLiteral("-a"), QStringLiteral("--server-num=") + number, QStringLiteral("-s"),
                QStringLiteral("-screen 0 1600x1000x24"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
        ASSERT_TRUE(display.waitForFinished(milliseconds));
        output = QString::fromLocal8Bit(display.readAll());
        status = display.exitCode();
        // Any other outcome, pass or failure, ends the loop, so a real test failure is not
        // retried.
        if (!output.contains(QStringLiteral("could not connect to display")))
            break;
    }
    EXPECT_EQ(status, 0) << output.toStdString();
    // The exit code alone is not enough: a run whose test was skipped also ends with 0.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

bool canDrive()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

} // namespace realprogram
