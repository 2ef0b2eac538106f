/*
 * Finds out by running them which ffmpeg and ffprobe are usable. Each tool is tried at its saved
 * path first and then where the PATH finds it, and the outcome gathers in one ToolChoice. Callers
 * must look at problem before they use the paths, since a tool that failed keeps its saved path.
 */
#include "ffmpegtools/tooltest.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Without arguments the tools print their banner and stop at once.
constexpr int kToolTestMs = 15000;

} // namespace

bool tryFFmpeg(const QString& path)
{
    if (path.isEmpty())
        return false;
    QProcess tool;
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(path, QStringList());
    if (!tool.waitForStarted(kToolTestMs))
        return false;
    if (!tool.waitForFinished(kToolTestMs)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    // The exit code is not consulted, as ffmpeg without arguments prints its banner and still
    // exits with an error.
    return QString::fromUtf8(tool.readAllStandardError()).toLower().contains(QLatin1String("version"));
}

ToolChoice chooseTools(const QString& savedFfmpeg, const QString& savedFfprobe)
{
    ToolChoice choice;
    auto pick = [&choice](const QString& name, const QString& key, const QString& saved) -> QString {
        if (tryFFmpeg(saved))
            return saved;
        const QString found = QStandardPaths::findExecutable(name);
        // When the PATH leads to the saved path again, a second test is skipped.
        if (!found.isEmpty() && found != saved && tryFFmpeg(found)) {
            choice.notes << QStringLiteral("%1 does not run at \"%2\"; using %3 from the PATH.")
                                .arg(name, QDir::toNativeSeparators(saved), QDir::toNativeSeparators(found));
            return found;
        }
        // The first failure keeps its message: when both tools fail, problem speaks of ffmpeg,
        // which is picked first.
        if (choice.problem.isEmpty()) {
            choice.problem
                = QStringLiteral("%1 does not run at \"%2\" and none is on the PATH; install it or "
                                 "set its path (%3) in the preferences.")
                      .arg(name, QDir::toNativeSeparators(saved), key);
        }
        return saved;
    };
    choice.ffmpeg = pick(QStringLiteral("ffmpeg"), QStringLiteral("FFmpeg"), savedFfmpeg);
    choice.ffprobe = pick(QStringLiteral("ffprobe"), QStringLiteral("FFprobe"), savedFfprobe);
    return choice;
}
