/*
 * Names the running system and runs one helper program to its end. A run blocks the calling thread
 * while the helper starts and works, and kills it once the time limit has passed. Helper output is
 * read and dropped, so the caller learns just success or failure.
 */
#include "ffmpegtools/platformcalls.h"

#include <QProcess>
#include <QSysInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

// 7-Zip on a full FFmpeg build takes a while; a helper that hangs longer is stopped.
constexpr int kHelperMs = 10 * 60 * 1000;

} // namespace

QString SystemPlatformCalls::systemName() const
{
    const QString kernel = QSysInfo::kernelType();
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("Darwin");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel.isEmpty())
        return QStringLiteral("Unknown");
    // Other kernels just get a capital first letter: "linux" becomes "Linux".
    return kernel.left(1).toUpper() + kernel.mid(1);
}

bool SystemPlatformCalls::run(const QString& program, const QStringList& arguments, bool hiddenWindow)
{
    QProcess helper;
    // A helper that asks a question meets end of file instead of waiting for an answer.
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setProcessChannelMode(QProcess::MergedChannels);
#if defined(Q_OS_WIN)
    if (hiddenWindow) {
        helper.setCreateProcessArgumentsModifier(
            [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
    }
#else
    (void)hiddenWindow;
#endif
    helper.start(program, arguments);
    if (!helper.waitForStarted())
        return false;
    if (!helper.waitForFinished(kHelperMs)) {
        helper.kill();
        helper.waitForFinished();
        return false;
    }
    helper.readAll();
    // The exit code means nothing after a crash, so the exit status is tested first.
    return helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
}
