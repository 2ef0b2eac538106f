/*
 * Checks that setsam stamps a time reference into a WAV file by appending a 610-byte bext chunk
 * and raising the size field, and that canStamp turns down files where this cannot be done. Most
 * tests write a fixture to a temporary folder, open it unbuffered, take its facts with readWav and
 * pass both to setsam, so the facts must describe the file as it is at that moment. The results
 * are compared byte by byte with the file as it was before, and read again through readWav.
 */
#include "media/wavreader.h"
#include "media/wavstamp.h"
#include "support/wavfixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A file whose `failing`-th write call (0-based) writes `partial` bytes and
// then fails, as a disk that fills up or a dropped network share would.
class FailingFile : public QFile {
public:
    FailingFile(const QString& path, int failing, qint64 partial)
        : QFile(path)
        , m_failing(failing)
        , m_partial(partial)
    {
    }

protected:
    // QIODevice::write ends up here, and on an unbuffered file without delay, so the count follows
    // the caller's own writes; reading the facts first uses up none. Only the chosen call fails.
    // Later ones go through again, which lets the caller put the old bytes back.
    qint64 writeData(const char* data, qint64 len) override
    {
        if (m_calls++ != m_failing)
            return QFile::writeData(data, len);
        QFile::writeData(data, std::min(len, m_partial));
        // Set after the partial write, so that this is the text the caller finds in errorString().
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }

private:
    int m_failing;
    qint64 m_partial;
    int m_calls = 0;
};

// Uses EXPECT because ASSERT needs a function that returns void. On a failed read the test goes on
// with default facts.
WavFacts factsOf(QFileDevice& file)
{
    auto facts = readWav(file);
    EXPECT_TRUE(facts) << facts.error().toStdString();
    return facts ? *facts : WavFacts {};
}

} // namespace

TEST(WavStamp, BextChunkLayout)
{
    // The layout is 8 header bytes, 338 zero bytes, the 64-bit time reference at 346 and 256 zero
    // bytes from 354, in all 610. The size field leaves out the header, hence 602.
    const QByteArray chunk = bextChunk(1728000001);
    ASSERT_EQ(chunk.size(), 610);
    EXPECT_EQ(chunk.left(4), "bext");
    EXPECT_EQ(qFromLittleEndian<quint32>(chunk.constData() + 4), 602u);
    EXPECT_EQ(chunk.mid(8, 338), QByteArray(338, '\0'));
    EXPECT_EQ(qFromLittleEndian<quint64>(chunk.constData() + 346), 1728000001u);
    EXPECT_EQ(chunk.mid(354), QByteArray(256, '\0'));
}

TEST(WavStamp, AppendsChunkAndGrowsTheSizeField)
{
    QTemporaryDir dir;
    for (const bool rf64 : {false, true}) {
        const QString path = dir.filePath(rf64 ? QStringLiteral("rf64.wav") : QStringLiteral("riff.wav"));
        wavfixture::Spec spec;
        spec.frames = 1001; // odd data size: the data chunk ends in a pad byte
        spec.channels = 1;
        spec.rf64 = rf64;
        spec.after
            = {wavfixture::ixmlChunk("<BWFXML><BWF_TIME_REFERENCE_LOW>7</BWF_TIME_REFERENCE_LOW></BWFXML>")};
        ASSERT_TRUE(wavfixture::write(path, spec));
        const QByteArray before = wavfixture::readFile(path);

        QFile file(path);
        // Unbuffered is required: setsam refuses a buffered file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const WavFacts facts = factsOf(file);
        ASSERT_TRUE(setsam(file, facts, 172800001)) << rf64;
        file.close();

        const QByteArray after = wavfixture::readFile(path);
        ASSERT_EQ(after.size(), before.size() + 610);
        EXPECT_EQ(after.right(610), bextChunk(172800001));
        // A plain file keeps its size in 4 bytes at offset 4. In RF64 it is the first field of the
        // ds64 chunk, 8 bytes wide, and sits at 12 + 8 = 20.
        const int sizeAt = rf64 ? 20 : 4;
        const int width = rf64 ? 8 : 4;
        // Only the size field differs in the bytes that were there.
        EXPECT_EQ(after.left(sizeAt), before.left(sizeAt));
        EXPECT_EQ(after.mid(sizeAt + width, before.size() - sizeAt - width), before.mid(sizeAt + width));
        const quint64 riffSize = rf64 ? qFromLittleEndian<quint64>(after.constData() + 20)
                                      : qFromLittleEndian<quint32>(after.constData() + 4);
        EXPECT_EQ(riffSize, static_cast<quint64>(after.size() - 8));
        if (rf64) {
            // The 32-bit field of an RF64 file must keep its marker; only the ds64 value grows.
            EXPECT_EQ(qFromLittleEndian<quint32>(after.constData() + 4), 0xFFFFFFFFu);
        }

        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        const WavFacts reread = factsOf(again);
        EXPECT_TRUE(reread.hasBext);
        EXPECT_EQ(reread.timeReference, 172800001u);
        // The new chunk begins exactly where the file used to end, since the pad byte already made
        // that length even.
        EXPECT_EQ(reread.rifflist.value(QStringLiteral("bext")).offset, before.size());
    }
}

TEST(WavStamp, FilesThatAreLeftAlone)
{
    // canStamp decides from the facts alone, so they can be made up here and no file near 4 GiB is
    // needed. The fields not set keep their defaults.
    const auto factsOfBytes = [](const QByteArray& bytes) {
        WavFacts facts;
        facts.fileSize = bytes.size();
        facts.form = bytes.left(4);
        facts.sizeminusHeader = qFromLittleEndian<quint32>(bytes.constData() + 4);
        return facts;
    };
    wavfixture::Spec spec;
    spec.frames = 10;
    const QByteArray plain = wavfixture::build(spec);

    WavFacts withBext = factsOfBytes(plain);
    withBext.hasBext = true;
    WavFacts nearLimit = factsOfBytes(plain);
    // Adding 610 to this size gives exactly 2^32, one more than the 32-bit field can hold. atLimit
    // is one byte smaller and ends at 0xFFFFFFFF, which still fits.
    nearLimit.sizeminusHeader = 0xFFFFFFFFull - 609;
    // Kept 8 above the size field, so that the limit is the reason for the refusal and not a
    // mismatch between the two.
    nearLimit.fileSize = static_cast<qint64>(nearLimit.sizeminusHeader + 8);
    WavFacts atLimit = nearLimit;
    atLimit.sizeminusHeader -= 1;
    atLimit.fileSize -= 1;
    WavFacts sizeMismatch = factsOfBytes(plain);
    sizeMismatch.fileSize += 2; // trailing bytes outside the RIFF form
    WavFacts bw64 = factsOfBytes(plain);
    bw64.form = "BW64";
    WavFacts rf64NoDs64 = factsOfBytes(plain);
    rf64NoDs64.form = "RF64";
    WavFacts rf64LateDs64 = rf64NoDs64;
    rf64LateDs64.hasDs64 = true;
    // A ds64 chunk that does not directly follow the 12-byte file header is refused, as its size
    // field is then not at offset 20.
    rf64LateDs64.rifflist.insert(QStringLiteral("ds64"), WavChunk {36, 28});

    EXPECT_TRUE(canStamp(factsOfBytes(plain)));
    EXPECT_TRUE(canStamp(atLimit));
    for (const WavFacts& facts : {withBext, nearLimit, sizeMismatch, bw64, rf64NoDs64, rf64LateDs64})
        EXPECT_FALSE(canStamp(facts)) << facts.form.constData() << " " << facts.sizeminusHeader;
}

TEST(WavStamp, FailedWriteLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    wavfixture::Spec spec;
    spec.frames = 480;
    const QString path = dir.filePath(QStringLiteral("full.wav"));
    ASSERT_TRUE(wavfixture::write(path, spec));
    const QByteArray original = wavfixture::readFile(path);

    // The chunk fails after 0 or 300 bytes; the size field fails after 0 or 2 bytes.
    const struct {
        // Call 0 writes the chunk and call 1 the size field. {0, 300} leaves a tail that must be
        // cut off again, and {1, 2} a half-changed size that must be put back. All cases share one
        // file, so each relies on the one before having restored it.
        int failing;
        qint64 partial;
    } cases[] = {{0, 0}, {0, 300}, {1, 0}, {1, 2}};
    for (const auto& c : cases) {
        FailingFile file(path, c.failing, c.partial);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
        const WavFacts facts = factsOf(file);
        const Status stamped = setsam(file, facts, 1);
        EXPECT_FALSE(stamped) << c.failing << " " << c.partial;
        EXPECT_TRUE(stamped.error().contains(QLatin1String("No space left")))
            << stamped.error().toStdString();
        file.close();
        EXPECT_EQ(wavfixture::readFile(path), original) << c.failing << " " << c.partial;
    }
}

TEST(WavStamp, RefusesABufferedOrChangedFile)
{
    QTemporaryDir dir;
    wavfixture::Spec spec;
    spec.frames = 48;
    const QString path = dir.filePath(QStringLiteral("a.wav"));
    ASSERT_TRUE(wavfixture::write(path, spec));
    const QByteArray original = wavfixture::readFile(path);

    QFile buffered(path);
    ASSERT_TRUE(buffered.open(QIODevice::ReadWrite));
    EXPECT_FALSE(setsam(buffered, factsOf(buffered), 1));
    buffered.close();

    QFile changed(path);
    ASSERT_TRUE(changed.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    WavFacts stale = factsOf(changed);
    // Both values shrink together, so the facts still agree with each other and only a look at the
    // real file size can show that they are stale.
    stale.fileSize -= 2;
    stale.sizeminusHeader -= 2;
    EXPECT_FALSE(setsam(changed, stale, 1));
    changed.close();
    EXPECT_EQ(wavfixture::readFile(path), original);
}

// Some recorders leave the pad byte off an odd last chunk. ffmpeg reads such a
// file; so does Tonvale, and a stamp pads it before its chunk, so the chunk
// starts on an even byte and the audio stays as it was.
TEST(WavStamp, ALastChunkWithoutItsPadByteIsReadAndPaddedWhenStamped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("recorder.wav");
    wavfixture::Spec spec;
    spec.channels = 1;
    spec.frames = 1001; // 3003 bytes of 24-bit data
    spec.tones = {wavfixture::Tone {}};
    QByteArray bytes = wavfixture::build(spec);
    // Confirms that the byte about to be removed is zero, as a pad byte is.
    ASSERT_EQ(bytes.back(), '\0');
    bytes.chop(1);
    // The size field must follow the shorter length, 3047 - 8 = 3039. Otherwise it would disagree
    // with the file size and the stamp would be refused for that reason.
    qToLittleEndian<quint32>(quint32(bytes.size() - 8), bytes.data() + 4);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    // Runs the ffmpeg program found on the path and returns the raw samples without a header, so
    // 1001 mono frames must give 3003 bytes. It is called before and after the stamp on the same
    // path.
    auto decoded = [&path] {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "s24le", "-"});
        EXPECT_TRUE(ffmpeg.waitForFinished(30000));
        return ffmpeg.readAllStandardOutput();
    };
    const QByteArray audio = decoded();
    ASSERT_EQ(audio.size(), 3003);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
    const WavFacts facts = factsOf(file);
    EXPECT_EQ(facts.dataSize, 3003u);
    ASSERT_TRUE(setsam(file, facts, 48000));
    file.close();

    const QByteArray after = wavfixture::readFile(path);
    // 3047 bytes, one pad byte at index 3047 and the chunk from 3048.
    ASSERT_EQ(after.size(), bytes.size() + 1 + 610);
    EXPECT_EQ(after.at(bytes.size()), '\0');
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const WavFacts reread = factsOf(again);
    EXPECT_EQ(reread.timeReference, 48000u);
    EXPECT_EQ(reread.rifflist.value(QStringLiteral("bext")).offset % 2, 0);
    EXPECT_EQ(decoded(), audio);
}
