/*
 * Changes WAV files in place: setsam appends a broadcast-wave chunk carrying a start time, and
 * clearChannelMask zeroes the speaker mask. Both work from WavFacts read beforehand, so the facts
 * have to describe the very file behind the handle; openWavInPlace provides the two together.
 * setsam asks canStamp first, appends and flushes the chunk, and changes the size field last, so
 * that a failure can be undone. The mask is overwritten where it stands, so the file's length and
 * size fields are not affected.
 */
#include "media/wavstamp.h"

#include "util/writeguard.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QtEndian>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <io.h>
#endif

namespace {

// 8 header bytes plus 602 of data; the time reference sits 338 bytes into the data, so at byte 346
// of the chunk.
constexpr int kBextChunkBytes = 610;
constexpr int kBextDataBytes = 602;
constexpr int kTimeReferenceAt = 8 + 338;

// Byte by byte: GCC 12 at -O2 takes qToLittleEndian into a QByteArray for an
// overflow (a false stringop-overflow warning).
QByteArray littleEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A last chunk of odd size may lack its pad byte; a chunk appended must still
// start on an even byte.
bool lastChunkUnpadded(const WavFacts& facts)
{
    // The list keeps only the last chunk of each name, and the file's last chunk is among those. A
    // data chunk at 36 with 101 bytes in a file of 145 bytes is such a case.
    for (const WavChunk& c : facts.rifflist) {
        if (c.size % 2 == 1 && c.offset + 8 + qint64(c.size) == facts.fileSize)
            return true;
    }
    return false;
}

} // namespace

bool flushToDisk(QFileDevice& file)
{
    if (!file.flush())
        return false;
    const int fd = file.handle();
    if (fd < 0)
        return true;
#if defined(Q_OS_UNIX)
    return ::fsync(fd) == 0;
#elif defined(Q_OS_WIN)
    return ::_commit(fd) == 0;
#else
    return true;
#endif
}

QByteArray bextChunk(quint64 timeReference)
{
    QByteArray chunk(kBextChunkBytes, '\0');
    chunk.replace(0, 4, "bext");
    chunk.replace(4, 4, littleEndian(kBextDataBytes, 4));
    chunk.replace(kTimeReferenceAt, 8, littleEndian(timeReference, 8));
    return chunk;
}

Status canStamp(const WavFacts& facts)
{
    if (facts.hasBext)
        return Status::failure(QStringLiteral("the file already has a broadcast-wave chunk"));
    if (facts.form == "RIFF") {
        if (facts.hasDs64)
            return Status::failure(QStringLiteral("the file mixes RIFF and RF64 headers"));
        // Without "ds64" the size came from a 32-bit field, and the sum is taken in 64 bits, so it
        // cannot wrap. 4294966685 + 610 is exactly 0xFFFFFFFF and still allowed; with a pad byte
        // it is refused.
        if (facts.sizeminusHeader + kBextChunkBytes + (lastChunkUnpadded(facts) ? 1 : 0) > 0xFFFFFFFFu)
            return Status::failure(QStringLiteral("the file would grow past the 4 GiB limit of a RIFF file"));
    } else if (facts.form == "RF64") {
        // The riffSize written is the one in a ds64 chunk right after the header.
        const auto ds64 = facts.rifflist.constFind(QStringLiteral("ds64"));
        // With the chunk at offset 12 its data starts at 20, the fixed place where setsam writes.
        if (!facts.hasDs64 || ds64 == facts.rifflist.cend() || ds64->offset != 12)
            return Status::failure(QStringLiteral("the RF64 file does not start with its \"ds64\" chunk"));
    } else {
        return Status::failure(QStringLiteral("the file is neither a plain RIFF nor an RF64 WAVE file"));
    }
    // The size field leaves out the first 8 bytes: a file of 1000 bytes must say 992.
    if (facts.fileSize < 12 || facts.sizeminusHeader != static_cast<quint64>(facts.fileSize - 8))
        return Status::failure(QStringLiteral("the size in the file's header does not match its length"));
    return success();
}

Status setsam(QFileDevice& file, const WavFacts& facts, quint64 start)
{
    if (auto allowed = canStamp(facts); !allowed)
        return allowed;
    if (!file.isWritable() || !file.openMode().testFlag(QIODevice::Unbuffered))
        return Status::failure(QStringLiteral("the file is not open for writing"));
    const qint64 oldLength = file.size();
    if (oldLength != facts.fileSize)
        return Status::failure(QStringLiteral("the file changed while it was being read"));

    const bool rf64 = facts.form == "RF64";
    const qint64 sizeAt = rf64 ? 20 : 4;
    const int width = rf64 ? 8 : 4;
    if (!file.seek(sizeAt))
        return Status::failure(QStringLiteral("the file's header could not be read again"));
    // Reading the field again catches a size changed since the facts were read even when the
    // length is the same, and keeps the old bytes for undo.
    const QByteArray oldSize = file.read(width);
    if (oldSize != littleEndian(facts.sizeminusHeader, width))
        return Status::failure(QStringLiteral("the file changed while it was being read"));

    bool sizeTouched = false;
    // The error text is taken first, because the calls that follow can replace it. The old size
    // bytes are written back only once the field may have been touched.
    auto undo = [&](const QString& what) {
        const QString cause = file.errorString();
        file.resize(oldLength);
        if (sizeTouched && file.seek(sizeAt))
            file.write(oldSize);
        flushToDisk(file);
        return Status::failure(
            QStringLiteral("the broadcast-wave chunk could not be %1 (%2); the file was left as it was")
                .arg(what, cause));
    };

    const QByteArray chunk
        = (lastChunkUnpadded(facts) ? QByteArray(1, '\0') : QByteArray()) + bextChunk(start);
    // The chunk has to be on the disk before the size field counts it; until then the header still
    // describes the old length.
    if (!file.seek(oldLength) || file.write(chunk) != chunk.size() || !flushToDisk(file))
        return undo(QStringLiteral("appended"));
    // Set before the write, since a write that fails halfway may already have changed part of the
    // field.
    sizeTouched = true;
    // If a file of 1001 bytes lacks its pad byte, the field goes from 993 to 993 + 611 = 1604,
    // which is the new length 1612 less 8.
    const QByteArray newSize = littleEndian(facts.sizeminusHeader + quint64(chunk.size()), width);
    if (!file.seek(sizeAt) || file.write(newSize) != width || !flushToDisk(file))
        return undo(QStringLiteral("counted in the file's size"));
    return success();
}

Status clearChannelMask(QFileDevice& file, const WavFacts& facts)
{
    // WAVE_FORMAT_EXTENSIBLE: tag 0xFFFE, then the mask 20 bytes into the chunk.
    constexpr qint64 kMaskAt = 20;
    const auto fmt = facts.rifflist.constFind(QStringLiteral("fmt "));
    // Plain format chunks of 16 or 18 bytes have no mask, and that counts as success.
    if (fmt == facts.rifflist.cend() || fmt->size < kMaskAt + 4)
        return success();
    const qint64 at = fmt->offset + 8;
    if (!file.seek(at))
        return Status::failure(QStringLiteral("its format chunk could not be read"));
    const QByteArray tag = file.read(2);
    if (tag.size() != 2)
        return Status::failure(QStringLiteral("its format chunk could not be read"));
    if (tag != QByteArray("\xFE\xFF", 2))
        return success();
    const QByteArray none(4, '\0');
    if (!file.seek(at + kMaskAt) || file.write(none) != none.size() || !flushToDisk(file))
        return Status::failure(
            QStringLiteral("its channel mask could not be written: %1").arg(file.errorString()));
    return success();
}

Result<WavFacts> openWavInPlace(QFile& file)
{
    using R = Result<WavFacts>;
    const QString path = file.fileName();
    if (Status allowed = writableFile(path); !allowed)
        return R::failure(allowed.error());
    // Opening with ReadWrite would create a missing file, so this has to be asked first.
    if (!QFileInfo::exists(path))
        return R::failure(QStringLiteral("it does not exist"));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return R::failure(file.errorString());
    return readWav(file);
}

Status clearChannelMask(const QString& path)
{
    // Only a file ffmpeg has just written.
    QFile file(path);
    const auto facts = openWavInPlace(file);
    if (!facts)
        return Status::failure(facts.error());
    return clearChannelMask(file, *facts);
}
