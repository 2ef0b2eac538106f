/*
 * Checks readWav and descriptionRate on WAV bytes held in memory. The helpers assemble those bytes
 * chunk by chunk, or wavfixture builds a whole file, and read() passes them to readWav through a
 * QBuffer, so nothing here touches the disk. A good read yields WavFacts and a refused one an
 * error text, which is why success is asserted before the facts are used. Chunk offsets in the
 * expectations are those of the chunk header, counted from the start of the file.
 */
#include "media/wavreader.h"
#include "support/wavfixture.h"

#include <QBuffer>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The size field holds the data length without the pad byte. Three bytes of data give a size of 3
// and a chunk of 8 + 3 + 1 = 12 bytes; with pad false it is 11 bytes, so whatever follows moves up
// by one.
QByteArray chunk(const QByteArray& id, const QByteArray& data, bool pad = true)
{
    QByteArray out = id + u32(static_cast<quint32>(data.size())) + data;
    if (pad && data.size() % 2 == 1)
        out += '\0';
    return out;
}

// Sets format tag 1 (PCM), channels, rate and bits. The byte rate and block align at bytes 8 to 13
// stay zero, so tests built on this helper hold only while readWav does not depend on them. The
// chunk takes 8 + 16 = 24 bytes, which the expected offsets count on.
QByteArray fmt16(int channels = 2, int rate = 48000, int bits = 24)
{
    QByteArray d(16, '\0');
    qToLittleEndian<qint16>(1, d.data());
    qToLittleEndian<qint16>(static_cast<qint16>(channels), d.data() + 2);
    qToLittleEndian<qint32>(rate, d.data() + 4);
    qToLittleEndian<qint16>(static_cast<qint16>(bits), d.data() + 14);
    return chunk("fmt ", d);
}

// The size field counts "WAVE" and the chunks but not the first 8 bytes of the file. Bytes that a
// test appends to the result lie beyond that size.
QByteArray riff(const QByteArray& chunks, const QByteArray& form = "RIFF")
{
    return form + u32(static_cast<quint32>(4 + chunks.size())) + "WAVE" + chunks;
}

Result<WavFacts> read(const QByteArray& bytes)
{
    QBuffer buffer;
    // QBuffer ignores setData once it is open, so the bytes have to go in first.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readWav(buffer);
}

// 100 frames make 600 data bytes at the stereo 24-bit default.
wavfixture::Spec shortSpec()
{
    wavfixture::Spec spec;
    spec.frames = 100;
    return spec;
}

} // namespace

TEST(WavReader, ReadsFormatDataAndChunkTable)
{
    wavfixture::Spec spec;
    spec.frames = 48000; // 288000 data bytes at stereo 24-bit
    const auto facts = read(wavfixture::build(spec));
    ASSERT_TRUE(facts) << facts.error().toStdString();
    EXPECT_EQ(facts->form, "RIFF");
    EXPECT_EQ(facts->channels, 2);
    EXPECT_EQ(facts->sampleRate, 48000);
    EXPECT_EQ(facts->bitsPerSample, 24);
    EXPECT_EQ(facts->dataSize, 288000u);
    EXPECT_FALSE(facts->hasBext);
    EXPECT_EQ(facts->sizeminusHeader, static_cast<quint64>(facts->fileSize - 8));
    // The names are expected in sorted order, not file order: the format chunk comes first in the
    // file, at 12, and its 24 bytes put the data chunk at 36.
    EXPECT_EQ(facts->rifflist.keys(), (QStringList {QStringLiteral("data"), QStringLiteral("fmt ")}));
    EXPECT_EQ(facts->rifflist.value(QStringLiteral("fmt ")).offset, 12);
    EXPECT_EQ(facts->rifflist.value(QStringLiteral("data")).offset, 36);
}

TEST(WavReader, ReadsBroadcastWaveTimeReferenceAndDescription)
{
    auto spec = shortSpec();
    // 172800000 samples are one hour at 48 kHz. The CRLF must split the text into two lines, and
    // the speed line must also give the rate "25".
    spec.bext = wavfixture::Bext {172800000, "sSPEED=025.000-ND\r\nsTAKE=3"};
    const auto facts = read(wavfixture::build(spec));
    ASSERT_TRUE(facts) << facts.error().toStdString();
    EXPECT_TRUE(facts->hasBext);
    EXPECT_EQ(facts->timeReference, 172800000u);
    EXPECT_EQ(facts->descriptionLines,
        (QStringList {QStringLiteral("sSPEED=025.000-ND"), QStringLiteral("sTAKE=3")}));
    EXPECT_EQ(facts->bextRate, QStringLiteral("25"));
}

TEST(WavReader, Rf64TakesSizesFromDs64)
{
    auto spec = shortSpec();
    spec.rf64 = true;
    const QByteArray bytes = wavfixture::build(spec);
    // Makes sure the 32-bit size is the all-ones marker, so the right sizes below can only come
    // from elsewhere in the file.
    ASSERT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), 0xFFFFFFFFu);
    const auto facts = read(bytes);
    ASSERT_TRUE(facts) << facts.error().toStdString();
    EXPECT_EQ(facts->form, "RF64");
    EXPECT_TRUE(facts->hasDs64);
    EXPECT_EQ(facts->dataSize, 600u);
    EXPECT_EQ(facts->sizeminusHeader, static_cast<quint64>(bytes.size() - 8));
    EXPECT_EQ(facts->rifflist.value(QStringLiteral("ds64")).offset, 12);
}

TEST(WavReader, OddChunksWithAndWithoutPadByte)
{
    // "odd " of 3 bytes, then a zero pad or directly the next chunk.
    const QByteArray odd = chunk("odd ", "abc", true);
    const QByteArray oddNoPad = chunk("odd ", "abc", false);
    const QByteArray data = chunk("data", QByteArray(12, '\0'));
    // dataAt is the 12-byte file header, the 24-byte format chunk and, where it comes first, the
    // odd chunk with or without its pad: 48, 47 and 36. The size of the odd chunk must read as 3
    // either way, since a pad byte is not part of it.
    const struct {
        const char* name;
        QByteArray bytes;
        qint64 dataAt;
    } cases[] = {
        {"padded", riff(fmt16() + odd + data), 12 + 24 + 12},
        {"unpadded", riff(fmt16() + oddNoPad + data), 12 + 24 + 11},
        {"odd data last, padded", riff(fmt16() + data + odd), 12 + 24},
    };
    for (const auto& c : cases) {
        const auto facts = read(c.bytes);
        ASSERT_TRUE(facts) << c.name << ": " << facts.error().toStdString();
        EXPECT_EQ(facts->rifflist.value(QStringLiteral("data")).offset, c.dataAt) << c.name;
        EXPECT_EQ(facts->rifflist.value(QStringLiteral("odd ")).size, 3u) << c.name;
    }
}

TEST(WavReader, LaterDuplicateChunksWin)
{
    // Both chunk kinds appear twice with different values, so a reader that kept the first, or
    // mixed the two, would show 111, one channel or 44100. The 36 data bytes are two whole frames
    // of the later format, 6 channels of 3 bytes.
    auto first = wavfixture::bextChunk({111, "sSPEED=025.000-ND"});
    auto second = wavfixture::bextChunk({222, "sSPEED=029.970-DF"});
    const QByteArray bytes = riff(chunk("bext", first.data) + fmt16(1, 44100, 16) + fmt16(6, 48000, 24)
        + chunk("data", QByteArray(36, '\0')) + chunk("bext", second.data));
    const auto facts = read(bytes);
    ASSERT_TRUE(facts) << facts.error().toStdString();
    EXPECT_EQ(facts->timeReference, 222u);
    EXPECT_EQ(facts->bextRate, QStringLiteral("29.97d"));
    EXPECT_EQ(facts->channels, 6);
    EXPECT_EQ(facts->sampleRate, 48000);
}

TEST(WavReader, SpeedValuesNameRates)
{
    const struct {
        const char* line;
        std::optional<QString> rate;
    } cases[] = {
        {"sSPEED=025.000-ND", QStringLiteral("25")},
        {"sSPEED=029.970-DF", QStringLiteral("29.97d")},
        {"sSPEED=029.970-ND", QStringLiteral("29.97d")}, // "nd" is tested in small letters only
        {"sSPEED=029.970-nd", QStringLiteral("29.97")},
        {"sSPEED=023.976-ND", QStringLiteral("23.976")},
        {"sSPEED=024.000-ND", QStringLiteral("24")},
        {"sSPEED=030.000-ND", QStringLiteral("30")},
        {"sSPEED=059.940-ND", std::nullopt},
        {"FrameRate=25=ignored 30", QStringLiteral("25")}, // the value ends at the next "="
        {"zSPEED=24=x\r\nsFRAMERATE=025", QStringLiteral("25")}, // the last line wins
        {"sSPEED=059.940-ND\r\nsSPEED=023.976", QStringLiteral("23.976")},
        {"sSPEED=023.976\r\nsSPEED=059.940-ND", QStringLiteral("23.976")}, // no match keeps the last
        {"sTAKE=25", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto rate = descriptionRate(QString::fromLatin1(c.line).split(QStringLiteral("\r\n")));
        ASSERT_TRUE(rate) << c.line;
        EXPECT_EQ(*rate, c.rate) << c.line;
    }
    // The line speaks of speed but has no "=", which is an error and not merely an absent rate.
    // The small letters also show that the key is matched without regard to case.
    EXPECT_FALSE(descriptionRate({QStringLiteral("half speed")}));
}

TEST(WavReader, InvalidUtf8DescriptionGivesNoLines)
{
    auto spec = shortSpec();
    // The bytes FF and FE cannot occur in UTF-8. The whole text is dropped, including the readable
    // speed in front of them, while the time reference is still used and the file is not refused.
    spec.bext = wavfixture::Bext {5, QByteArray("sSPEED=025\xff\xfe")};
    const auto facts = read(wavfixture::build(spec));
    ASSERT_TRUE(facts) << facts.error().toStdString();
    EXPECT_TRUE(facts->descriptionLines.isEmpty());
    EXPECT_FALSE(facts->bextRate);
    EXPECT_EQ(facts->timeReference, 5u);
}

TEST(WavReader, BadInputIsRefusedWithAReason)
{
    const QByteArray data = chunk("data", QByteArray(12, '\0'));
    QByteArray shortFmt = chunk("fmt ", QByteArray(8, '\0'));
    QByteArray ds64Short = chunk("ds64", QByteArray(16, '\0'));
    // 300 bytes end before the time reference, which starts at byte 338 of the chunk's data.
    QByteArray bextShort = chunk("bext", QByteArray(300, '\0'));
    QByteArray speedNoValue = wavfixture::bextChunk({0, "sSPEED 25"}).data;
    QByteArray pastEnd = riff(fmt16() + data);
    // Offset 40 is the size field of the data chunk: 12 + 24 + 4 for its name. It now claims 1000
    // bytes where 12 follow.
    qToLittleEndian<quint32>(1000, pastEnd.data() + 40);
    // In 32-bit arithmetic this size would wrap: 0xFFFFFFF0 plus the data start at 44 gives 28,
    // which lies inside the 44-byte file. The end has to be worked out in a wider type for the
    // chunk to be refused.
    QByteArray hugeData = riff(fmt16()) + "data" + u32(0xFFFFFFF0u);
    // Each reason is a fragment of the error text, so the rest of the wording may change. Eleven
    // bytes is one short of the file header, and its length is passed explicitly because the
    // literal contains NULs. The zero cases vary one format field at a time.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), "cut short"},
        {"eleven bytes", QByteArray("RIFF\0\0\0\0WAV", 11), "cut short"},
        {"not RIFF", riff(fmt16() + data, "RIFX"), "not a WAVE file"},
        {"not WAVE", QByteArray("RIFF") + u32(4) + "AVI ", "not a WAVE file"},
        {"chunk header cut", riff(fmt16() + data) + "LIST", "cut short"},
        {"chunk past the end", pastEnd, "cut short"},
        {"size near 4 GiB", hugeData, "cut short"},
        {"non-UTF-8 id", riff(fmt16() + chunk("\xff\xfe\xfd\xfc", "xx") + data), "no readable name"},
        {"no fmt", riff(data), "no format chunk"},
        {"no data", riff(fmt16()), "no audio data chunk"},
        {"RF64 size without ds64", riff(fmt16()) + "data" + u32(0xFFFFFFFFu), "ds64"},
        {"ds64 cut short", riff(ds64Short + fmt16() + data, "RF64"), "ds64"},
        {"fmt too short", riff(shortFmt + data), "format chunk"},
        {"no channels", riff(fmt16(0) + data), "damaged"},
        {"no sample rate", riff(fmt16(2, 0) + data), "damaged"},
        {"no bits", riff(fmt16(2, 48000, 0) + data), "damaged"},
        {"bext too short", riff(bextShort + fmt16() + data), "broadcast-wave chunk"},
        {"speed without =", riff(chunk("bext", speedNoValue) + fmt16() + data), "without \"=\""},
    };
    for (const auto& c : cases) {
        const auto facts = read(c.bytes);
        ASSERT_FALSE(facts) << c.name;
        EXPECT_TRUE(facts.error().contains(QLatin1String(c.reason)))
            << c.name << ": " << facts.error().toStdString();
    }
}

TEST(WavReader, EveryCutOfAFileIsRefusedOrReadWithoutHarm)
{
    auto spec = shortSpec();
    spec.rf64 = true;
    spec.bext = wavfixture::Bext {48000, "sSPEED=029.970-DF"};
    spec.after = {wavfixture::ixmlChunk("<BWFXML/>"), {"odd ", "abc", true}};
    const QByteArray whole = wavfixture::build(spec);
    // The uncut file has to be readable, or the loop would pass on refusals alone. The chunks
    // placed after the audio give some cuts that still contain all of the data chunk.
    ASSERT_TRUE(read(whole));
    for (int n = 0; n < whole.size(); ++n) {
        const auto facts = read(whole.left(n));
        // A cut right after a whole chunk still walks; everything else is refused.
        if (facts) {
            EXPECT_TRUE(facts->rifflist.contains(QStringLiteral("data"))) << n;
        }
    }
}

TEST(WavReader, FixtureFormatsAndContent)
{
    const struct {
        wavfixture::Sample sample;
        int bits;
    } cases[] = {{wavfixture::Sample::Int16, 16}, {wavfixture::Sample::Int24, 24},
        {wavfixture::Sample::Int32, 32}, {wavfixture::Sample::Float32, 32}};
    for (const auto& c : cases) {
        wavfixture::Spec spec;
        spec.channels = 3;
        spec.samrate = 44100;
        spec.sample = c.sample;
        spec.frames = 441;
        spec.tones = {{1000, 0}};
        const QByteArray bytes = wavfixture::build(spec);
        const auto facts = read(bytes);
        ASSERT_TRUE(facts) << c.bits;
        EXPECT_EQ(facts->bitsPerSample, c.bits);
        // For 24 bits this is 441 * 9 = 3969, an odd size.
        EXPECT_EQ(facts->dataSize, static_cast<quint64>(441 * 3 * c.bits / 8));
        // Frame 11 of a 1 kHz sine at 44.1 kHz is near the peak; channel 2 is silent.
        const int frameBytes = 3 * c.bits / 8;
        const char* frame11 = bytes.constData() + 44 + 11 * frameBytes; // after RIFF, fmt and data headers
        double ch0 = 0;
        // Starts away from the expected 0, so a format that set no value would fail.
        double ch2 = 1;
        // The sample type is tested before the bit count because Int32 and Float32 both have 32
        // bits.
        if (c.sample == wavfixture::Sample::Float32) {
            ch0 = qFromLittleEndian<float>(frame11);
            ch2 = qFromLittleEndian<float>(frame11 + 8);
        } else if (c.bits == 16) {
            ch0 = qFromLittleEndian<qint16>(frame11) / 32767.0;
            ch2 = qFromLittleEndian<qint16>(frame11 + 4) / 32767.0;
        } else if (c.bits == 32) {
            ch0 = qFromLittleEndian<qint32>(frame11) / 2147483647.0;
            ch2 = qFromLittleEndian<qint32>(frame11 + 8);
        } else {
            // Reads four bytes from one before the sample, so its three bytes fill the top 24
            // bits. The shift then drops the foreign low byte and carries the sign down.
            ch0 = (qFromLittleEndian<qint32>(frame11 - 1) >> 8) / 8388607.0;
            ch2 = qFromLittleEndian<qint16>(frame11 + 6);
        }
        // One period is 44.1 frames, so frame 11 is almost a quarter period in. The tolerance
        // leaves room for 16-bit rounding, where one step is about 3e-5.
        EXPECT_NEAR(ch0, std::sin(2 * 3.14159265358979 * 1000 * 11 / 44100), 1e-4) << c.bits;
        EXPECT_EQ(ch2, 0) << c.bits;
    }
}
