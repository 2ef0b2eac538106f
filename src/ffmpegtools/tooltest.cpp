#include "ffmpegtools/tooltest.h"

#include <QProcess>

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
    return QString::fromUtf8(tool.readAllStandardError()).toLower().contains(QLatin1String("version"));
}
