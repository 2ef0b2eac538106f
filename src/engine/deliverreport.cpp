#include "engine/deliverreport.h"

#include "engine/ebuparser.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

QString deliverReportPath(const QString& outputFolder)
{
    return QDir(outputFolder).filePath(QStringLiteral("DeliverReport.txt"));
}

bool isNotProcessed(const ClipInfo& clip)
{
    return clip.FatalError == 10 || clip.FatalError == 2 || clip.FatalError == 3 || clip.SourceError == 11;
}

QString reportBlock(const ClipInfo& clip)
{
    QString block = QStringLiteral("\n\n")
        + (isNotProcessed(clip) ? QStringLiteral("NOT processed: ") : QStringLiteral("Processed: "))
        + clip.fullpath + QStringLiteral("\n");
    if (clip.SourceError != 0)
        block += QStringLiteral("Source error: ") + getError(clip.SourceError);
    else
        block += getError(clip.FatalError);
    if (clip.render_done == QLatin1String("Skipped"))
        block += QStringLiteral("\nSkipped. Output already existed.");
    return block;
}

Status startDeliverReport(const QString& outputFolder, const QString& text)
{
    const QString path = deliverReportPath(outputFolder);
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    const QByteArray data = text.toUtf8();
    if (file.write(data) != data.size() || !file.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return success();
}

void appendDeliverReport(const QString& outputFolder, const QString& text)
{
    const QString path = deliverReportPath(outputFolder);
    if (!writableFile(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(text.toUtf8());
}
