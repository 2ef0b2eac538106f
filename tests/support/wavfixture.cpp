/*
 * Builds WAV files byte by byte from a Spec. The header and tail come from one function, which
 * works out the sizes from the Spec before a sample exists, and the sample data comes from another
 * that can produce any range of frames. That split lets the same two functions serve the in-memory
 * build and the block-wise write, so both give the same bytes.
 */
#include "support/wavfixture.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace wavfixture {
namespace {

constexpr double kPi = 3.14159265358979323846;

void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putU64(QByteArray& out, quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}

QByteArray serialize(const Chunk& chunk)
{
    // An id shorter than four bytes is filled with spaces and a longer one is cut, so the size
    // field starts at offset 4.
    QByteArray out = chunk.id.leftJustified(4, ' ', true);
    // The size counts the data alone; the pad byte added below is left out of it.
    putU32(out, static_cast<quint32>(chunk.data.size()));
    out += chunk.data;
    if (chunk.pad && chunk.data.size() % 2 == 1)
        out += '\0';
    return out;
}

int blockAlign(const Spec& spec)
{
    return bitsOf(spec.sample) / 8 * spec.channels;
}

quint64 dataBytes(const Spec& spec)
{
    // Widened before multiplying, so long files don't overflow an int.
    return static_cast<quint64>(spec.frames) * blockAlign(spec);
}

// Everything before the sample data, and everything after it.
std::pair<QByteArray, QByteArray> frame(const Spec& spec)
{
    QByteArray chunks;
    if (spec.bext)
        chunks += serialize(bextChunk(*spec.bext));
    QByteArray fmt;
    putU16(fmt, spec.sample == Sample::Float32 ? 3 : 1);
    putU16(fmt, static_cast<quint16>(spec.channels));
    putU32(fmt, static_cast<quint32>(spec.samrate));
    putU32(fmt, static_cast<quint32>(spec.samrate * blockAlign(spec)));
    putU16(fmt, static_cast<quint16>(blockAlign(spec)));
    putU16(fmt, static_cast<quint16>(bitsOf(spec.sample)));
    chunks += serialize(Chunk {"fmt ", fmt});
    for (const Chunk& c : spec.before)
        chunks += serialize(c);

    const quint64 bytes = dataBytes(spec);
    QByteArray tail;
    // The pad byte of an odd data chunk goes into the tail, so it is counted in the RIFF size but
    // not in the data size.
    if (bytes % 2 == 1)
        tail += '\0';
    for (const Chunk& c : spec.after)
        tail += serialize(c);

    const quint64 ds64Bytes = spec.rf64 ? 8 + 28 : 0;
    // Counts what follows the first eight bytes of the file. The default Spec gives 4 + 24 (fmt) +
    // 8 + 288000 = 288036, for a file of 288044 bytes.
    const quint64 riffSize = 4 + ds64Bytes + chunks.size() + 8 + bytes + tail.size();

    QByteArray head(spec.rf64 ? "RF64" : "RIFF");
    putU32(head, spec.rf64 ? 0xFFFFFFFFu : static_cast<quint32>(riffSize));
    head += "WAVE";
    if (spec.rf64) {
        head += "ds64";
        putU32(head, 28);
        putU64(head, riffSize);
        putU64(head, bytes);
        putU64(head, static_cast<quint64>(spec.frames));
        putU32(head, 0); // no table entries
    }
    head += chunks;
    head += "data";
    putU32(head, spec.rf64 ? 0xFFFFFFFFu : static_cast<quint32>(bytes));
    return {head, tail};
}

// Frames [first, first + count) of the sample data.
QByteArray samples(const Spec& spec, qint64 first, qint64 count)
{
    const int bits = bitsOf(spec.sample);
    QByteArray out;
    out.reserve(static_cast<int>(count * blockAlign(spec)));
    // The largest positive value, 8388607 for 24 bits. Scaling by it keeps a peak of +1.0 in
    // range, and -1.0 becomes -8388607.
    const double fullScale = std::ldexp(1.0, bits - 1) - 1;
    for (qint64 n = first; n < first + count; ++n) {
        for (int ch = 0; ch < spec.channels; ++ch) {
            double v = 0;
            if (ch < static_cast<int>(spec.tones.size())) {
                const Tone& t = spec.tones[static_cast<size_t>(ch)];
                // The phase comes from the absolute frame number, so separately made blocks join
                // without a jump.
                v = std::pow(10.0, t.dbfs / 20.0)
                    * std::sin(2 * kPi * t.frequency * static_cast<double>(n) / spec.samrate);
            }
            // Float samples skip the clamp, so a tone above 0 dBFS keeps its overshoot.
            if (spec.sample == Sample::Float32) {
                char b[4];
                qToLittleEndian(static_cast<float>(v), b);
                out.append(b, 4);
                continue;
            }
            const auto q = static_cast<qint32>(std::lround(std::clamp(v, -1.0, 1.0) * fullScale));
            char b[4];
            qToLittleEndian(q, b);
            // Little-endian order puts the low bytes first, so the first three of the four are the
            // 24-bit sample, sign included.
            out.append(b, bits / 8);
        }
    }
    return out;
}

} // namespace

int bitsOf(Sample sample)
{
    switch (sample) {
    case Sample::Int16:
        return 16;
    case Sample::Int24:
        return 24;
    case Sample::Int32:
    case Sample::Float32:
        break;
    }
    return 32;
}

Chunk bextChunk(const Bext& bext)
{
    QByteArray data(602, '\0');
    const QByteArray description = bext.description.left(256);
    std::copy(description.cbegin(), description.cend(), data.begin());
    qToLittleEndian(bext.timeReference, data.data() + 338);
    return Chunk {"bext", data};
}

Chunk ixmlChunk(const QByteArray& xml)
{
    return Chunk {"iXML", xml};
}

QByteArray build(const Spec& spec)
{
    auto [head, tail] = frame(spec);
    return head + samples(spec, 0, spec.frames) + tail;
}

bool write(const QString& path, const Spec& spec)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const auto [head, tail] = frame(spec);
    bool ok = file.write(head) == head.size();
    constexpr qint64 block = 16384;
    // 48000 frames go out as 16384, 16384 and 15232; a failed write ends the loop.
    for (qint64 first = 0; ok && first < spec.frames; first += block) {
        const QByteArray part = samples(spec, first, std::min(block, spec.frames - first));
        ok = file.write(part) == part.size();
    }
    ok = ok && file.write(tail) == tail.size();
    // Flushing brings out errors that buffering had held back, and it stands first so that it runs
    // even when a write has failed.
    return file.flush() && ok;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace wavfixture
