#pragma once

// Helpers for tests that drive the real program inside a virtual X display.
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>

namespace xdisplay {

// Runs a tool to its end; its standard output, or nullopt when it failed.
inline std::optional<QString> tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The id of the one window with exactly this title, once it is there.
inline QString waitForWindow(const QString& title, int milliseconds = 60000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        const auto found = tool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^") + title + QStringLiteral("$")});
        if (found && !found->isEmpty())
            return found->split(QLatin1Char('\n')).first();
        QThread::msleep(200);
    }
    return QString();
}

inline bool windowGone(const QString& title)
{
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const auto found = tool(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^") + title + QStringLiteral("$")});
        if (!found || found->isEmpty())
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

} // namespace xdisplay
