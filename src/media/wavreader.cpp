/*
 * Reads a WAV file's structure without loading its audio. readWav checks the 12-byte header, walks
 * the chunks to the end of the file noting where they sit, and only then goes back to the format
 * and broadcast-wave chunks, so their order in the file does not matter. The one order it needs is
 * "ds64" before a data chunk that takes its size from there. The description text goes through
 * descriptionRate to speedValueRate, which looks for a known frame rate. The first problem found
 * ends the read with a failure, and no partial facts are returned.
 */
#include "media/wavreader.h"

#include "timecode/framerates.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr quint32 kSizeFromDs64 = 0xFFFFFFFFu;
// A real WAV has a handful of chunks; a crafted one could have millions of
// tiny ones and make the chunk table grow without end.
constexpr int kMaxChunks = 65536;
constexpr qint64 kBextDescriptionBytes = 256;
constexpr qint64 kBextTimeReferenceAt = 338;

// Bytes [pos, pos + n) of the device, or nullopt when they are not all there.
std::optional<QByteArray> readAt(QIODevice& device, qint64 fileSize, qint64 pos, qint64 n)
{
    // Comparing n with what is left after pos, instead of adding the two, cannot overflow. A read
    // that returns fewer bytes than asked counts as a failure too, so a caller that gets bytes has
    // exactly n of them.
    if (pos < 0 || n < 0 || pos > fileSize || n > fileSize - pos)
        return std::nullopt;
    if (!device.seek(pos))
        return std::nullopt;
    QByteArray bytes = device.read(n);
    if (bytes.size() != n)
        return std::nullopt;
    return bytes;
}

// Does no bounds check: the value must lie wholly within bytes, which callers ensure by asking
// readAt for a fixed length first.
template <typename T> T le(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        // For a lead byte, extra is the number of continuation bytes, min the smallest code point
        // that needs that length, and cp collects the payload bits. C3 A9 gives 0x03, then 0x03 <<
        // 6 | 0x29 = 0xE9, which is at least 0x80 and passes; C0 80 gives 0 and is refused as
        // overlong.
        int extra = 0;
        unsigned int min = 0;
        unsigned int cp = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QString chunkName(const QString& id)
{
    return QStringLiteral("\"%1\"").arg(id.trimmed());
}

} // namespace

std::optional<QString> speedValueRate(const QString& value)
{
    // The speed field knows the rates up to 30. Each test overrides the one
    // before; a rate with a drop-frame twin reads as drop-frame unless "nd"
    // (small letters only, so "-ND" still reads as drop-frame) is in the value.
    std::optional<QString> rate;
    // A drop-frame rate is reached only as the neighbour of its plain twin, so frameRates() has to
    // list it directly after that twin. Matching is a plain text search anywhere in the value, and
    // the last matching row of the table wins.
    const auto& rates = frameRates();
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const FrameRate& r = rates[i];
        if (r.dropFrame || r.nominal > 30 || !value.contains(r.wholePart()))
            continue;
        const bool hasDropTwin = i + 1 < rates.size() && rates[i + 1].dropFrame;
        rate = hasDropTwin && !value.contains(QLatin1String("nd")) ? rates[i + 1].value() : r.value();
    }
    return rate;
}

Result<std::optional<QString>> descriptionRate(const QStringList& lines)
{
    std::optional<QString> rate;
    for (const QString& line : lines) {
        // The lower-case copy serves only to find the keywords. The value is cut from the original
        // line, because speedValueRate tells "nd" from "ND".
        const QString low = line.toLower();
        if (!low.contains(QLatin1String("speed")) && !low.contains(QLatin1String("framerate")))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            return Result<std::optional<QString>>::failure(
                QStringLiteral("the broadcast-wave description line \"%1\" names a speed or frame "
                               "rate without \"=\"")
                    .arg(line.trimmed()));
        }
        // The value ends at a second "=", if there is one: "speed=25=x" has them at 5 and 8, so
        // the two characters from 6 on are taken, "25". A length of -1 takes the rest of the line.
        const int next = line.indexOf(QLatin1Char('='), eq + 1);
        const QString value = line.mid(eq + 1, next < 0 ? -1 : next - eq - 1);
        if (auto named = speedValueRate(value))
            rate = named;
    }
    return rate;
}

Result<WavFacts> readWav(QIODevice& device)
{
    using R = Result<WavFacts>;
    if (!device.isOpen() || !device.isReadable() || device.isSequential())
        return R::failure(QStringLiteral("the file could not be read"));

    WavFacts facts;
    facts.fileSize = device.size();
    const qint64 fileSize = facts.fileSize;

    const auto header = readAt(device, fileSize, 0, 12);
    if (!header)
        return R::failure(
            QStringLiteral("the WAV header is cut short (the file has only %1 bytes)").arg(fileSize));
    facts.form = header->left(4);
    if ((facts.form != "RIFF" && facts.form != "RF64" && facts.form != "BW64") || header->mid(8, 4) != "WAVE")
        return R::failure(QStringLiteral("the file is not a WAVE file"));
    facts.sizeminusHeader = le<quint32>(*header, 4);

    quint64 ds64DataSize = 0;
    qint64 pos = 12;
    int chunks = 0;
    // Every pass moves pos on by at least the 8 header bytes, so the walk ends even on chunks of
    // size 0.
    while (pos < fileSize) {
        if (++chunks > kMaxChunks)
            return R::failure(QStringLiteral("the file has more than %1 chunks").arg(kMaxChunks));
        const auto head = readAt(device, fileSize, pos, 8);
        if (!head)
            return R::failure(QStringLiteral("the WAV header is cut short (a chunk header at byte %1 "
                                             "is incomplete)")
                                  .arg(pos));
        const QByteArray rawId = head->left(4);
        if (!isUtf8(rawId))
            return R::failure(
                QStringLiteral("the chunk at byte %1 has no readable name; the file is damaged").arg(pos));
        const QString id = QString::fromUtf8(rawId);
        quint64 size = le<quint32>(*head, 4);

        if (id == QLatin1String("ds64")) {
            // The chunk's own size is checked before the read, so that bytes of the next chunk are
            // not taken for its fields. The RIFF size is at 0 and the data size at 8.
            const auto ds64 = size >= 24 ? readAt(device, fileSize, pos + 8, 24) : std::nullopt;
            if (!ds64)
                return R::failure(QStringLiteral("the RF64 size chunk (\"ds64\") is cut short"));
            facts.sizeminusHeader = le<quint64>(*ds64, 0);
            ds64DataSize = le<quint64>(*ds64, 8);
            facts.hasDs64 = true;
        }
        // Only the data chunk takes its size from "ds64", and only when it carries the mark; an
        // ordinary 32-bit size is used as it stands, even in an RF64 file.
        if (id == QLatin1String("data") && size == kSizeFromDs64) {
            if (!facts.hasDs64)
                return R::failure(QStringLiteral("the data chunk has the RF64 size mark but the file has "
                                                 "no \"ds64\" chunk with the real size"));
            size = ds64DataSize;
        }
        // Not negative, since the 8 header bytes at pos have just been read. With size no larger
        // than room, the sum for next further down cannot overflow either.
        const quint64 room = static_cast<quint64>(fileSize - pos - 8);
        if (size > room)
            return R::failure(QStringLiteral("the file is cut short: the %1 chunk needs %2 bytes, only %3 "
                                             "are left")
                                  .arg(chunkName(id))
                                  .arg(size)
                                  .arg(room));
        facts.rifflist.insert(id, WavChunk {pos, size});

        qint64 next = pos + 8 + static_cast<qint64>(size);
        // A data chunk at 36 with 101 bytes ends at 145: with a zero there the next chunk starts
        // at 146, otherwise at 145. If the file ends at 145, there is no byte to look at.
        if (size % 2 == 1 && next < fileSize) {
            // The pad byte after odd data is optional in practice: a zero is
            // padding, anything else is already the next chunk. Some
            // recorders leave it off the last chunk, where it pads nothing.
            const auto pad = readAt(device, fileSize, next, 1);
            if (!pad)
                return R::failure(QStringLiteral("the file is cut short after the %1 chunk (the pad "
                                                 "byte is missing)")
                                      .arg(chunkName(id)));
            if (pad->at(0) == 0)
                ++next;
        }
        pos = next;
    }

    const auto fmt = facts.rifflist.constFind(QStringLiteral("fmt "));
    if (fmt == facts.rifflist.cend())
        return R::failure(QStringLiteral("the file has no format chunk (\"fmt \")"));
    const auto data = facts.rifflist.constFind(QStringLiteral("data"));
    if (data == facts.rifflist.cend())
        return R::failure(QStringLiteral("the file has no audio data chunk (\"data\")"));

    const auto fmtBytes = fmt->size >= 16 ? readAt(device, fileSize, fmt->offset + 8, 16) : std::nullopt;
    if (!fmtBytes)
        return R::failure(QStringLiteral("the format chunk (\"fmt \") is cut short"));
    // These are read as signed numbers, so a field with its top bit set turns negative and is
    // refused below together with zero.
    facts.channels = le<qint16>(*fmtBytes, 2);
    facts.sampleRate = le<qint32>(*fmtBytes, 4);
    facts.bitsPerSample = le<qint16>(*fmtBytes, 14);
    if (facts.channels < 1 || facts.sampleRate < 1 || facts.bitsPerSample < 1)
        return R::failure(QStringLiteral("the format chunk names %1 channels, %2 Hz and %3 bits; the "
                                         "file is damaged")
                              .arg(facts.channels)
                              .arg(facts.sampleRate)
                              .arg(facts.bitsPerSample));
    facts.dataSize = data->size;

    const auto bext = facts.rifflist.constFind(QStringLiteral("bext"));
    if (bext != facts.rifflist.cend()) {
        // One read of 346 bytes covers both the description at the start and the 8-byte time
        // reference at 338. A shorter chunk fails the whole file instead of being passed over.
        const auto bextBytes = bext->size >= static_cast<quint64>(kBextTimeReferenceAt + 8)
            ? readAt(device, fileSize, bext->offset + 8, kBextTimeReferenceAt + 8)
            : std::nullopt;
        if (!bextBytes)
            return R::failure(QStringLiteral("the broadcast-wave chunk (\"bext\") is cut short"));
        facts.hasBext = true;
        facts.timeReference = le<quint64>(*bextBytes, kBextTimeReferenceAt);
        // The description is NUL-terminated when shorter than its field.
        QByteArray description = bextBytes->left(kBextDescriptionBytes);
        const int nul = description.indexOf('\0');
        if (nul >= 0)
            description.truncate(nul);
        // A description that is not UTF-8 leaves the list empty: the file is still accepted, only
        // without a rate from here.
        if (isUtf8(description))
            facts.descriptionLines = QString::fromUtf8(description).split(QStringLiteral("\r\n"));
        auto rate = descriptionRate(facts.descriptionLines);
        if (!rate)
            return R::failure(rate.error());
        facts.bextRate = *rate;
    }
    return facts;
}
