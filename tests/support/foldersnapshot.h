#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Every entry below a folder (relative path) with the bytes of its files and
// "<folder>" for folders: two snapshots are equal when nothing was added,
// removed or changed.
QMap<QString, QByteArray> folderSnapshot(const QString& folder);

// ffmpeg writes the time of writing into a delivery's bext chunk: the only
// bytes two runs may differ in. Those are masked.
QByteArray withoutWriteTime(QByteArray bytes);

// folderSnapshot with the write time of every WAV masked.
QMap<QString, QByteArray> deliveredFiles(const QString& folder);
