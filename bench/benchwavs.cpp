/*
 * Builds small WAV files in memory and writes them out as benchmark input. writeFolder chooses
 * each file's name, channel count and start, and wavBytes turns the last two into RIFF bytes
 * through the little-endian helpers. The samples are all zero, so files differ only in name,
 * channels and start.
 */
#include "benchwavs.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <utility>

namespace {

void putU32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

// 24-bit PCM at 48 kHz with a bext chunk (so the intake writes nothing) and a
// tenth of a second of silence.
QByteArray wavBytes(int channels, quint64 timeReference)
{
    // Three bytes per sample and channel: 3 for mono, 6 for stereo, which gives a stereo byte rate
    // of 288000.
    const quint16 align = static_cast<quint16>(channels * 3);
    QByteArray fmt;
    putU16(fmt, 1);
    putU16(fmt, static_cast<quint16>(channels));
    putU32(fmt, 48000);
    putU32(fmt, 48000u * align);
    putU16(fmt, align);
    putU16(fmt, 24);
    // 602 bytes is the fixed part of a bext chunk. The 64-bit start, in samples, goes in as two
    // halves, low word first.
    QByteArray bext(602, '\0');
    qToLittleEndian(static_cast<quint32>(timeReference), bext.data() + 338);
    qToLittleEndian(static_cast<quint32>(timeReference >> 32), bext.data() + 342);
    const QByteArray data(4800 * align, '\0');

    QByteArray body = "WAVE";
    // Every chunk here has an even size, so no RIFF pad byte is needed.
    for (const auto& [id, chunk] :
        {std::pair {"fmt ", fmt}, std::pair {"bext", bext}, std::pair {"data", data}}) {
        body += id;
        putU32(body, static_cast<quint32>(chunk.size()));
        body += chunk;
    }
    QByteArray file = "RIFF";
    putU32(file, static_cast<quint32>(body.size()));
    return file + body;
}

} // namespace

bool writeFolder(const QString& folder, int count)
{
    static const char* tags[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    for (int i = 0; i < count; ++i) {
        // Each ten indexes form one set of six and four clips: 23 gives Set_0002.LFE.wav, 27 gives
        // Clip_00027.wav.
        const int group = i / 10;
        const int place = i % 10;
        const bool member = place < 6;
        const QString name = member ? QStringLiteral("Set_%1.%2.wav")
                                          .arg(group, 4, 10, QLatin1Char('0'))
                                          .arg(QLatin1String(tags[place]))
                                    : QStringLiteral("Clip_%1.wav").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(name));
        // One hour plus a second per group or clip. The members of a set must share a start, so
        // they use the group: index 23 starts at 3602 s.
        const quint64 start = 48000ull * 3600 + 48000ull * static_cast<quint64>(member ? group : i);
        if (!file.open(QIODevice::WriteOnly) || file.write(wavBytes(member ? 1 : 2, start)) < 0)
            return false;
    }
    return true;
}


std::vector<int> countsFrom(const QStringList& args)
{
    std::vector<int> counts;
    for (const QString& arg : args)
        counts.push_back(arg.toInt());
    if (counts.empty())
        counts = {100, 1000, 5000};
    return counts;
}
