#pragma once

#include "util/result.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class QIODevice;

// Where a chunk sits: the file offset of its 8-byte header and its data size.
struct WavChunk {
    qint64 offset = 0;
    quint64 size = 0;
};

// What the header walk of a WAV file found. Every offset and size in here has
// been checked against the real length of the file.
struct WavFacts {
    qint64 fileSize = 0;
    QByteArray form; // "RIFF", "RF64" or "BW64"
    quint64 sizeminusHeader = 0; // the RIFF size, or the ds64 riffSize
    bool hasDs64 = false;
    QMap<QString, WavChunk> rifflist; // identifier -> the last chunk of that name

    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    quint64 dataSize = 0;

    bool hasBext = false;
    quint64 timeReference = 0; // samples since midnight
    QStringList descriptionLines; // the bext description split at CR LF
    std::optional<QString> bextRate; // the rate a speed or frame-rate line names
};

// Walks the chunks of a WAV file held by a random-access device and reads the
// format, data size and broadcast-wave facts. Reads only; the reason names what
// is wrong with the file in words a user understands.
Result<WavFacts> readWav(QIODevice& device);

// The rate text a speed or frame-rate value names ("029.970-DF" -> "29.97d"),
// or nullopt when it names none of the known ones.
std::optional<QString> speedValueRate(const QString& value);

// The rate named by the description lines, the last match winning; fails for a
// speed or frame-rate line without "=".
Result<std::optional<QString>> descriptionRate(const QStringList& lines);
