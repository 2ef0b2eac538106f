/*
 * Builds the text of the delivery report and keeps it on disk. reportHead opens an entry's block,
 * reportBlock extends it for an entry that is not delivered, and refusalReason gives the cause as
 * a message of its own. PassReport ties one pass together: start replaces the file, append adds to
 * it, and a copy in memory grows along whether or not the disk takes the text.
 */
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

// A source error hides the verdict: FatalError is reported just when SourceError is Conform. The
// block brings its own leading line breaks and ends without one, so whatever is added behind it
// must start with "\n".
QString reportHead(const ClipInfo& clip, bool delivered)
{
    QString head = QStringLiteral("\n\n")
        + (delivered ? QStringLiteral("Processed: ") : QStringLiteral("NOT processed: ")) + clip.fullpath
        + QStringLiteral("\n");
    if (clip.SourceError != verdict::Conform)
        head += QStringLiteral("Source error: ") + getError(clip.SourceError);
    else
        head += getError(clip.FatalError);
    return head;
}

// The first match wins, from clash to verdict. The incomplete case keeps the blank that ends
// getError's text, since it parts that text from the one joined on; the last two cases trim it.
QString refusalReason(const ClipInfo& clip)
{
    if (clip.clash)
        return clashText(*clip.clash);
    if (clip.incomplete)
        return QStringLiteral("Source error: ") + getError(clip.SourceError)
            + incompleteSetText(*clip.incomplete);
    if (clip.SourceError != verdict::Conform)
        return QStringLiteral("Source error: ") + getError(clip.SourceError).trimmed();
    return getError(clip.FatalError).trimmed();
}

QString reportBlock(const ClipInfo& clip)
{
    QString block = reportHead(clip, false);
    if (clip.incomplete)
        block += incompleteSetText(*clip.incomplete);
    if (clip.clash)
        block += QLatin1Char('\n') + clashText(*clip.clash);
    return block;
}

QString skippedLine()
{
    return QStringLiteral("\nSkipped. Output already existed.");
}

QString clashText(const OutputClash& clash)
{
    const QString output = QDir::toNativeSeparators(clash.output);
    const QString with = QDir::toNativeSeparators(clash.with);
    // Both paths go into one arg() call, which fills the places in a single pass, so a path that
    // itself contains "%2" is not expanded again.
    if (clash.withSource)
        return QStringLiteral("Not delivered: its output %1 would overwrite the source file %2. Pick an "
                              "output folder outside the source folders.")
            .arg(output, with);
    return QStringLiteral("Not delivered: its output %1 is also the output of %2. Turn on \"Retain "
                          "subfolders on output\" and load the folder that holds both, or rename one "
                          "of them.")
        .arg(output, with);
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
    // A short write skips commit(), and QSaveFile then discards its temporary file, so an earlier
    // report stays whole.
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

Status PassReport::start(const QString& outputFolder)
{
    m_folder = outputFolder;
    m_text = QStringLiteral("Joblist:\n");
    return startDeliverReport(outputFolder, m_text);
}

void PassReport::append(const QString& text)
{
    // Before start() there is no folder, and an empty one would mean the working directory; the
    // text is then kept in memory only, and start() replaces it.
    m_text += text;
    if (!m_folder.isEmpty())
        appendDeliverReport(m_folder, text);
}
