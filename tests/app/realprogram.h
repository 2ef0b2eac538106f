#pragma once

// Driving the real program in a virtual X display: the tools that find its
// windows, type and click, as a user without a screen of their own would.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

namespace realprogram {

// Set in the environment of the test program run inside the display.
constexpr const char* kInsideVariable = "TONVALE_TEST_INSIDE_DISPLAY";

// Runs a tool to its end; its standard output, or nullopt when it failed.
inline std::optional<QString> tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

inline QString findWindow(const QString& title)
{
    const auto found = tool(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^") + title + QStringLiteral("$")});
    return found && !found->isEmpty() ? found->split(QLatin1Char('\n')).first() : QString();
}

// The id of the one window with exactly this title, once it is there.
inline QString waitForWindow(const QString& title, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const QString found = findWindow(title);
        if (!found.isEmpty())
            return found;
        QThread::msleep(200);
    }
    return QString();
}

inline bool windowGone(const QString& title, int milliseconds = 30000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (findWindow(title).isEmpty())
            return true;
        QThread::msleep(200);
    }
    return false;
}

inline bool keys(const QString& window, const QStringList& sequence)
{
    if (!tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}))
        return false;
    QThread::msleep(300);
    QStringList args = {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")};
    args << sequence;
    return tool(QStringLiteral("xdotool"), args).has_value();
}

inline bool type(const QString& window, const QString& text)
{
    if (!tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), window}))
        return false;
    QThread::msleep(300);
    return tool(QStringLiteral("xdotool"),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text})
        .has_value();
}

// A left click at x, y inside the window.
inline bool click(const QString& window, int x, int y)
{
    const bool clicked = tool(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
            QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
                             .has_value();
    QThread::msleep(500);
    return clicked;
}

// The keys that open entry `entry` (separators not counted) of menu `menu`
// (0 File, 1 Setup): Alt marks "File", Right moves on, Down opens the menu on
// its first entry, each further Down skips separators, Return triggers.
inline QStringList menuKeys(int menu, int entry)
{
    QStringList sequence = {QStringLiteral("alt")};
    for (int i = 0; i < menu; ++i)
        sequence << QStringLiteral("Right");
    for (int i = 0; i <= entry; ++i)
        sequence << QStringLiteral("Down");
    sequence << QStringLiteral("Return");
    return sequence;
}

// Runs this test program again inside a virtual display of its own, with only
// the named (disabled) test, and expects it to pass. Each caller takes its own
// display numbers, as the real-program tests may look for one at the same time.
inline void runInsideDisplay(const QString& test, const QStringList& serverNumbers, QProcessEnvironment env)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    env.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    QString output;
    int status = -1;
    // A display that a loaded machine brought up but would not let the program
    // in is tried once more on other numbers.
    for (const QString& number : serverNumbers) {
        QProcess display;
        display.setProcessEnvironment(env);
        display.setProcessChannelMode(QProcess::MergedChannels);
        display.start(xvfbRun,
            {QStringLiteral("-a"), QStringLiteral("--server-num=") + number, QStringLiteral("-s"),
                QStringLiteral("-screen 0 1600x1000x24"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
        ASSERT_TRUE(display.waitForFinished(300000));
        output = QString::fromLocal8Bit(display.readAll());
        status = display.exitCode();
        if (!output.contains(QStringLiteral("could not connect to display")))
            break;
    }
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

inline bool canDrive()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

} // namespace realprogram
