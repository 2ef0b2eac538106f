#pragma once

#include "media/clipinfo.h"
#include "util/result.h"

#include <QString>
#include <functional>
#include <memory>

// What making a record needs from its owner.
struct ClipContext {
    QString colorsystem = QStringLiteral("25"); // project frame rate, "0" for same as source
    QString ffprobe = QStringLiteral("ffprobe");
    // Seconds since the epoch; creation_date() when not set.
    std::function<qint64(const QString&)> creationDate;
    // A WAV without a broadcast-wave chunk gets one appended; off, its start
    // is used in memory only and the file keeps every byte. The intake reads
    // without and stamps only the records it takes in.
    bool stampWav = true;
    // With the project rate "0": a file that names no frame rate, in itself or
    // in its name, takes `fallbackRate` when one is set; else it stops the
    // intake, or with `refuseWithoutRate` it alone is left out.
    QString fallbackRate;
    bool refuseWithoutRate = false;
};

// Makes the record of one file: WAV files through the WAV reader (which may
// append a bext chunk), every other file through ffprobe. The reason says, in
// words a user understands, why the file could not be taken in.
Result<std::unique_ptr<ClipInfo>> makeClip(const QString& fullpath, const ClipContext& ctx);

// "14:03:27": the time of day of a moment, on this machine's clock; safe on
// any thread.
QString localTimeOfDay(qint64 secondsSinceEpoch);

// The file's creation time in seconds since the epoch: the birth time where the
// file system keeps one, else the last modification.
qint64 creation_date(const QString& fullpath);
