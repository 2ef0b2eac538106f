#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Every entry below a folder (relative path) with the bytes of its files and
// "<folder>" for folders: two snapshots are equal when nothing was added,
// removed or changed.
QMap<QString, QByteArray> folderSnapshot(const QString& folder);
