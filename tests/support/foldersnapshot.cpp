/*
 * Turns a folder tree into a map from relative path to content, so that two moments or two runs
 * can be compared with one equality check.
 */
#include "support/foldersnapshot.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

QMap<QString, QByteArray> folderSnapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray content("<folder>");
        if (!it.fileInfo().isDir()) {
            QFile file(path);
            // A file that cannot be opened keeps an entry with a marker, so it is not mistaken for
            // a removed one.
            content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
        entries.insert(QDir(folder).relativeFilePath(path), content);
    }
    return entries;
}

QByteArray withoutWriteTime(QByteArray bytes)
{
    // After the chunk's 8 byte header, 320 bytes of text fields precede the date (10) and time
    // (8), ending at 338. Shorter data is left unchanged.
    const qsizetype bext = bytes.indexOf("bext");
    if (bext >= 0 && bytes.size() >= bext + 8 + 338)
        bytes.replace(bext + 8 + 320, 18, QByteArray(18, '#'));
    return bytes;
}

QMap<QString, QByteArray> deliveredFiles(const QString& folder)
{
    QMap<QString, QByteArray> files = folderSnapshot(folder);
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            it.value() = withoutWriteTime(it.value());
    }
    return files;
}
