/*
 * Reads and rewrites the loudness fields inside a WAV file's bext chunk without moving anything
 * else. Both directions find the chunk through the same size check and convert between optional
 * decibel values and signed hundredths, low byte first. The overloads taking a path open and parse
 * the file, then pass the same handle on. A write keeps the old bytes in memory, so that a step
 * that fails can be followed by putting them back.
 */
#include "media/bextloudness.h"

#include "media/wavstamp.h"
#include "util/numtext.h"

#include <QFile>
#include <array>
#include <cmath>

namespace {

// Offsets in the chunk's data: Version (a WORD) after the time reference, the
// loudness fields after the 64-byte UMID. 602 bytes is the fixed part of every
// version; ffmpeg writes version 1 with the fields' bytes reserved and zero.
constexpr qint64 kVersionAt = 346;
// 346 + 2 bytes of version + 64 bytes of UMID.
constexpr qint64 kLoudnessAt = 412;
// Five fields of two bytes. They end at 422, well inside the fixed part, so the size check in
// bextData covers every access here.
constexpr int kLoudnessBytes = 10;
constexpr quint64 kFixedPart = 602;
constexpr qint16 kUnknown = 0x7FFF;

// Low byte first whatever the machine's own order: -2345 is 0xF6D7 and is stored as D7 F6.
QByteArray word(quint16 value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(value & 0xFF);
    bytes[1] = static_cast<char>(value >> 8);
    return bytes;
}

quint16 wordAt(const QByteArray& bytes, int at)
{
    // The casts to quint8 are needed where char is signed: a low byte of D7 would otherwise be
    // widened with ones and spoil the high byte.
    return static_cast<quint16>(static_cast<quint8>(bytes[at]) | (static_cast<quint8>(bytes[at + 1]) << 8));
}

// This is the order in the file. decode fills the struct in the same order, so the two must change
// together.
std::array<std::optional<double>, 5> fieldsOf(const BextLoudness& l)
{
    return {
        l.loudnessValue, l.loudnessRange, l.maxTruePeakLevel, l.maxMomentaryLoudness, l.maxShortTermLoudness};
}

QByteArray encode(const BextLoudness& values)
{
    QByteArray bytes;
    for (const auto& value : fieldsOf(values))
        bytes += word(static_cast<quint16>(bextHundredths(value)));
    return bytes;
}

BextLoudness decode(const QByteArray& bytes)
{
    auto at = [&](int i) { return bextValue(static_cast<qint16>(wordAt(bytes, 2 * i))); };
    return {at(0), at(1), at(2), at(3), at(4)};
}

// The chunk's data offset, or nullopt when the file has no chunk that holds the fields.
std::optional<qint64> bextData(const WavFacts& facts)
{
    const auto bext = facts.rifflist.constFind(QStringLiteral("bext"));
    if (!facts.hasBext || bext == facts.rifflist.cend() || bext->size < kFixedPart)
        return std::nullopt;
    // The data begins after the chunk's four-byte name and four-byte size.
    return bext->offset + 8;
}

bool readAt(QIODevice& device, qint64 at, int size, QByteArray& out)
{
    if (!device.seek(at))
        return false;
    out = device.read(size);
    // A short read counts as a failure, so the callers never index past the bytes they got.
    return out.size() == size;
}

bool writeAt(QFileDevice& file, qint64 at, const QByteArray& bytes)
{
    return file.seek(at) && file.write(bytes) == bytes.size() && flushToDisk(file);
}

} // namespace

BextLoudness BextLoudness::shifted(double gain) const
{
    auto plus = [gain](std::optional<double> v) {
        // The fields hold hundredths; a sum of two decimals must not print 1.700000000000001.
        return v ? std::optional<double>(numtext::roundTo(*v + gain, 2)) : std::nullopt;
    };
    return {plus(loudnessValue), loudnessRange, plus(maxTruePeakLevel), plus(maxMomentaryLoudness),
        plus(maxShortTermLoudness)};
}

qint16 bextHundredths(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return kUnknown;
    // Rounded again after multiplying, since a product such as -23.45 * 100 need not come out
    // whole and the cast would cut it off.
    const double hundredths = std::nearbyint(numtext::roundTo(*value, 2) * 100);
    // The upper end is excluded because 32767 itself means unknown: the field holds -327.68 to
    // 327.66.
    if (hundredths < -32768 || hundredths >= kUnknown)
        return kUnknown;
    return static_cast<qint16>(hundredths);
}

std::optional<double> bextValue(qint16 hundredths)
{
    if (hundredths == kUnknown)
        return std::nullopt;
    return hundredths / 100.0;
}

Result<std::optional<BextLoudnessRead>> readBextLoudness(QIODevice& device, const WavFacts& facts)
{
    const auto data = bextData(facts);
    // Having no usable chunk is a successful, empty answer; failure is kept for files that cannot
    // be read.
    if (!data)
        return std::optional<BextLoudnessRead>();
    QByteArray version;
    QByteArray fields;
    if (!readAt(device, *data + kVersionAt, 2, version)
        || !readAt(device, *data + kLoudnessAt, kLoudnessBytes, fields))
        return Result<std::optional<BextLoudnessRead>>::failure(
            QStringLiteral("its broadcast-wave chunk could not be read"));
    BextLoudnessRead read;
    read.version = wordAt(version, 0);
    if (read.version >= 2)
        read.loudness = decode(fields);
    return std::optional<BextLoudnessRead>(read);
}

Result<std::optional<BextLoudnessRead>> readBextLoudness(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<std::optional<BextLoudnessRead>>::failure(file.errorString());
    const auto facts = readWav(file);
    if (!facts)
        return Result<std::optional<BextLoudnessRead>>::failure(facts.error());
    return readBextLoudness(file, *facts);
}

Result<BextWrite> writeBextLoudness(QFileDevice& file, const WavFacts& facts, const BextLoudness& values)
{
    using R = Result<BextWrite>;
    const auto data = bextData(facts);
    if (!data)
        return BextWrite::NoChunk;
    if (!file.isWritable() || !file.openMode().testFlag(QIODevice::Unbuffered))
        return R::failure(QStringLiteral("the file is not open for writing"));
    // The offsets come from `facts`; if the size has changed since, they may point at other data.
    if (file.size() != facts.fileSize)
        return R::failure(QStringLiteral("the file changed while it was being read"));

    const qint64 versionAt = *data + kVersionAt;
    const qint64 fieldsAt = *data + kLoudnessAt;
    QByteArray oldVersion;
    QByteArray oldFields;
    if (!readAt(file, versionAt, 2, oldVersion) || !readAt(file, fieldsAt, kLoudnessBytes, oldFields))
        return R::failure(QStringLiteral("its broadcast-wave chunk could not be read"));
    const quint16 version = wordAt(oldVersion, 0);
    // A later version may give these bytes another meaning.
    if (version > 2)
        return R::failure(
            QStringLiteral("its broadcast-wave chunk has version %1, which this program does not "
                           "know; the file was left as it was")
                .arg(version));

    // A version 2 chunk is first made version 1 again, so that old and new values
    // are never read mixed.
    const QByteArray interim = word(version < 2 ? version : 1);
    // Goes through the same stages as the write: version below 2, then the old fields, then the
    // old version, so restored and new values are not presented together as version 2. The error
    // text is taken first, because the writes that follow can replace it.
    auto undo = [&](const QString& what) {
        const QString cause = file.errorString();
        writeAt(file, versionAt, interim);
        writeAt(file, fieldsAt, oldFields);
        writeAt(file, versionAt, oldVersion);
        return R::failure(
            QStringLiteral("the loudness fields could not be %1 (%2); the file was left as it was")
                .arg(what, cause));
    };
    // Versions 0 and 1 already mark the fields as reserved, so they need no interim step.
    if (version == 2 && !writeAt(file, versionAt, interim))
        return undo(QStringLiteral("replaced"));
    if (!writeAt(file, fieldsAt, encode(values)))
        return undo(QStringLiteral("written"));
    // Only this step makes the new fields count for a reader.
    if (!writeAt(file, versionAt, word(2)))
        return undo(QStringLiteral("marked as version 2"));
    return BextWrite::Written;
}

Result<BextWrite> writeBextLoudness(const QString& path, const BextLoudness& values)
{
    // Only a file ffmpeg has just written.
    QFile file(path);
    const auto facts = openWavInPlace(file);
    if (!facts)
        return Result<BextWrite>::failure(facts.error());
    return writeBextLoudness(file, *facts, values);
}
