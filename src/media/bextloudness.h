#pragma once

#include "media/wavreader.h"
#include "util/result.h"

#include <QString>
#include <optional>

class QFileDevice;
class QIODevice;

// The five loudness fields of a version 2 broadcast-wave chunk (EBU Tech 3285):
// LUFS, LU and dBTP; nullopt is "unknown".
struct BextLoudness {
    std::optional<double> loudnessValue;
    std::optional<double> loudnessRange;
    std::optional<double> maxTruePeakLevel;
    std::optional<double> maxMomentaryLoudness;
    std::optional<double> maxShortTermLoudness;

    // The values after a gain of `gain` dB: the range does not change.
    BextLoudness shifted(double gain) const;
    bool operator==(const BextLoudness& o) const = default;
};

// What a file's broadcast-wave chunk says. Below version 2 the loudness fields
// are reserved bytes and read as unknown.
struct BextLoudnessRead {
    int version = 0;
    BextLoudness loudness;
};

// A field as stored: signed hundredths, 0x7FFF for unknown. A value that is not
// finite or does not fit the field is stored as unknown.
qint16 bextHundredths(std::optional<double> value);
// The value a stored field stands for (-23.45 for -2345).
std::optional<double> bextValue(qint16 hundredths);

// Reads the version and the loudness fields of a file read as `facts`;
// nullopt when it has no broadcast-wave chunk that holds them.
Result<std::optional<BextLoudnessRead>> readBextLoudness(QIODevice& device, const WavFacts& facts);
Result<std::optional<BextLoudnessRead>> readBextLoudness(const QString& path);

enum class BextWrite {
    Written,
    NoChunk, // no broadcast-wave chunk large enough: the file was not touched
};

// Writes the five fields into the existing chunk and sets its version to 2,
// in place: no byte outside those twelve changes and the file keeps its size.
// The fields go first and the version word last, each step on the disk before
// the next, so a write cut short leaves a valid version 1 or 2 chunk; a failed
// write is undone as far as the file lets it. `file` must be open ReadWrite |
// Unbuffered.
Result<BextWrite> writeBextLoudness(QFileDevice& file, const WavFacts& facts, const BextLoudness& values);
// The same for a file on disk, read and checked first through the handle that writes.
Result<BextWrite> writeBextLoudness(const QString& path, const BextLoudness& values);

// What writing the fields did to one delivered file.
struct LoudnessStamp {
    QString file;
    std::optional<BextWrite> outcome; // nullopt: the write failed, see `reason`
    QString reason;
    BextLoudness values; // as stored: hundredths, unknown where the file says 0x7FFF
};
