/*
 * Checks the writing of five loudness values into the bext chunk of an existing WAV file and
 * reading them back. Test files come from a real ffmpeg run or from the wavfixture builder, and
 * the expected bytes are worked out from fixed offsets into the chunk's data. The tests go from
 * the number format, through whole-file comparison after a good write and refusals that must leave
 * the file as it was, to writes that fail part way. The last of these goes through a QFile
 * subclass that fails at a chosen write call. The tests that run ffmpeg need it on the search
 * path.
 */
#include "media/bextloudness.h"
#include "media/wavreader.h"
#include "support/wavfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace {

// Chunk data offsets of the version word and the five fields.
constexpr int kVersionAt = 346;
// Five 16-bit words start here, so a chunk needs 422 bytes of data (412 + 10) to hold them all.
constexpr int kFieldsAt = 412;

// Replaces whatever the path held. The bytes may still sit in QFile's buffer when write() returns;
// they go out when f closes at the end of the function, so the file is complete for the caller.
bool spit(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A second of 1 kHz written by the real ffmpeg with the options a delivery uses.
bool ffmpegWav(const QString& path, const QStringList& options)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
        QStringList {QStringLiteral("-hide_banner"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=1000:duration=1")}
            + options + QStringList {path});
    // A program that could not be started also ends here as false, because waitForFinished() fails
    // for it, as it does after 60 seconds. The exit code means something only after a normal exit,
    // hence the order of the checks.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

// The file offset of the bext chunk's data.
qint64 bextDataAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const auto facts = readWav(file);
    if (!facts || !facts->rifflist.contains(QStringLiteral("bext")))
        return -1;
    // The listed offset is that of the chunk's header; its four-byte id and four-byte size come
    // before the data. Every failure gives -1, which callers must rule out before adding a field
    // offset to it.
    return facts->rifflist.value(QStringLiteral("bext")).offset + 8;
}

// The ten bytes expected on disk, in the order of the fields and low byte first: -23.0 becomes
// -2300, which is 0xF704 and is stored as 04 F7. An unknown value becomes the marker 0x7FFF,
// stored as FF 7F.
QByteArray fieldBytes(const BextLoudness& l)
{
    QByteArray bytes;
    for (const auto& v : {l.loudnessValue, l.loudnessRange, l.maxTruePeakLevel, l.maxMomentaryLoudness,
             l.maxShortTermLoudness}) {
        const quint16 raw = static_cast<quint16>(bextHundredths(v));
        bytes += static_cast<char>(raw & 0xFF);
        bytes += static_cast<char>(raw >> 8);
    }
    return bytes;
}

// Does no bounds check: the bytes must reach at least two past data + kVersionAt.
int versionIn(const QByteArray& file, qint64 data)
{
    return qFromLittleEndian<quint16>(file.constData() + data + kVersionAt);
}

// Writes normally until its `from`-th write call (0-based); that one puts
// `partial` bytes on the disk and fails, and so does every call after it,
// without writing: the machine lost power in the middle of the write.
class CrashingFile : public QFile {
public:
    CrashingFile(const QString& path, int from, qint64 partial, bool recovers)
        : QFile(path)
        , m_from(from)
        , m_partial(partial)
        , m_recovers(recovers)
    {
    }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const int call = m_calls++;
        // With recovery just the one call fails, so the writes the undo makes afterwards get
        // through.
        if (call < m_from || (m_recovers && call > m_from))
            return QFile::writeData(data, len);
        // The bytes land although the call reports -1, so the writer cannot tell how much of its
        // data reached the file. The minimum keeps a short write, such as the two-byte version
        // word, from reading past its end.
        if (call == m_from)
            QFile::writeData(data, std::min(len, m_partial));
        setErrorString(QStringLiteral("Input/output error"));
        return -1;
    }

private:
    int m_from;
    qint64 m_partial;
    bool m_recovers; // later writes work again (the undo then restores the file)
    int m_calls = 0;
};

// The two sets differ in all five fields, so a mixture of them matches neither. The second has no
// true peak, which checks that the marker replaces a known value. All numbers have at most two
// decimals and so survive the rounding to hundredths.
const BextLoudness kFirst {-23.0, 5.4, -1.23, -18.5, -20.07};
const BextLoudness kSecond {-16.04, 7.0, std::nullopt, -12.5, -13.0};

} // namespace

TEST(BextLoudness, FieldsAreSignedHundredthsWithAnUnknownMarker)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<double> value;
        qint16 stored;
    } cases[] = {
        {-23.0, -2300},
        {-23.456, -2346},
        {5.404, 540},
        {0.0, 0},
        {-327.68, -32768},
        {327.66, 32766},
        {327.67, 0x7FFF}, // the marker itself is no value
        {-400.0, 0x7FFF},
        {-inf, 0x7FFF},
        {std::nan(""), 0x7FFF},
        {std::nullopt, 0x7FFF},
    };
    // A value counts as unknown when its rounded hundredths do not fit or hit the marker: -400.0
    // would need -40000, below the lowest 16-bit number, and 327.67 would be 32767, the marker
    // itself. -23.456 rounds to the nearest, -2346.
    for (const auto& c : cases) {
        EXPECT_EQ(bextHundredths(c.value), c.stored) << c.value.value_or(-999);
        if (c.stored != 0x7FFF) {
            EXPECT_DOUBLE_EQ(*bextValue(c.stored), c.stored / 100.0);
        } else {
            EXPECT_FALSE(bextValue(c.stored));
        }
    }
    // A shift moves the levels but not the range, which is a difference between levels: -26.0
    // becomes -23.0 while 6.0 stays. An unknown level stays unknown.
    const BextLoudness shifted = BextLoudness {-26.0, 6.0, -4.0, -20.0, std::nullopt}.shifted(3.0);
    EXPECT_EQ(shifted, (BextLoudness {-23.0, 6.0, -1.0, -17.0, std::nullopt}));
}

// Only the five fields and the version word change, the file keeps its length,
// and the values read back; writing again replaces them.
TEST(BextLoudness, WritesInPlaceIntoWhatFfmpegWrote)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QStringList options;
    } cases[] = {
        {"24-bit", {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le")}},
        {"float", {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}},
        {"RF64",
            {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), QStringLiteral("-rf64"),
                QStringLiteral("always")}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        ASSERT_TRUE(ffmpegWav(path,
            c.options
                + QStringList {QStringLiteral("-write_bext"), QStringLiteral("1"),
                    QStringLiteral("-metadata"), QStringLiteral("originator=Tonvale")}))
            << c.name;
        const QByteArray before = wavfixture::readFile(path);
        const qint64 data = bextDataAt(path);
        ASSERT_GT(data, 0) << c.name;

        const auto fresh = readBextLoudness(path);
        // The result has two layers: the outer one is empty when reading failed, the inner one
        // when the file has no chunk that can hold the fields. Both must be tested before the
        // values are used.
        ASSERT_TRUE(fresh && *fresh) << c.name;
        EXPECT_EQ((*fresh)->version, 1) << c.name;
        EXPECT_EQ((*fresh)->loudness, BextLoudness {}) << c.name;

        for (const BextLoudness& values : {kFirst, kSecond}) {
            const auto written = writeBextLoudness(path, values);
            ASSERT_TRUE(written) << c.name << ": " << written.error().toStdString();
            EXPECT_EQ(*written, BextWrite::Written);

            const QByteArray after = wavfixture::readFile(path);
            ASSERT_EQ(after.size(), before.size()) << c.name;
            // Built from the bytes before the first write in both rounds, so anything the first
            // set left behind would show up after the second.
            QByteArray expected = before;
            // The length is given because the second byte is zero and would otherwise end the
            // string.
            expected.replace(data + kVersionAt, 2, QByteArray("\x02\x00", 2));
            expected.replace(data + kFieldsAt, 10, fieldBytes(values));
            EXPECT_EQ(after, expected) << c.name;

            const auto read = readBextLoudness(path);
            ASSERT_TRUE(read && *read) << c.name;
            EXPECT_EQ((*read)->version, 2);
            EXPECT_EQ((*read)->loudness, values) << c.name;
        }
    }
}

TEST(BextLoudness, FilesWithoutRoomForTheFieldsAreLeftAlone)
{
    QTemporaryDir dir;
    // Uses EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot
    // stand in a lambda that returns the path.
    const auto fixture = [&](const QString& name, const wavfixture::Chunk& bext) {
        wavfixture::Spec spec;
        spec.frames = 480;
        spec.before = {bext};
        const QString path = dir.filePath(name);
        EXPECT_TRUE(wavfixture::write(path, spec));
        return path;
    };

    const QString plain = dir.filePath(QStringLiteral("plain.wav"));
    ASSERT_TRUE(ffmpegWav(plain, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}));
    // Two bytes short of the 422 needed: the version word fits, but the last field does not. This
    // counts as having no chunk, not as an error.
    const QString small = fixture(QStringLiteral("small.wav"), {"bext", QByteArray(420, '\0')});
    wavfixture::Chunk later = wavfixture::bextChunk({});
    // Has room for the fields but an unfamiliar version, so the write must fail with a reason
    // instead of changing the version to 2.
    later.data[kVersionAt] = 3;
    const QString version3 = fixture(QStringLiteral("version3.wav"), later);
    // The chunk says 602 bytes, the file ends 200 bytes into it.
    const QString cut = dir.filePath(QStringLiteral("cut.wav"));
    {
        wavfixture::Spec spec;
        spec.frames = 0;
        spec.bext = wavfixture::Bext {};
        const QByteArray whole = wavfixture::build(spec);
        // Keeps the 12-byte RIFF header, the 8-byte chunk header and 200 bytes of data, which ends
        // before the version word at 346.
        ASSERT_TRUE(spit(cut, whole.left(12 + 8 + 200)));
    }
    const QString folder = dir.filePath(QStringLiteral("folder.wav"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir.filePath(QStringLiteral("missing.wav"));

    const struct {
        QString path;
        bool noChunk; // told "no chunk", else a failure with a reason
    } cases[] = {
        {plain, true},
        {small, true},
        {version3, false},
        {cut, false},
        {folder, false},
        {missing, false},
    };
    for (const auto& c : cases) {
        const QByteArray before = wavfixture::readFile(c.path);
        const auto written = writeBextLoudness(c.path, kFirst);
        if (c.noChunk) {
            ASSERT_TRUE(written) << c.path.toStdString() << ": " << written.error().toStdString();
            EXPECT_EQ(*written, BextWrite::NoChunk);
            const auto read = readBextLoudness(c.path);
            ASSERT_TRUE(read);
            EXPECT_FALSE(*read);
        } else {
            ASSERT_FALSE(written) << c.path.toStdString();
            EXPECT_FALSE(written.error().isEmpty());
        }
        EXPECT_EQ(wavfixture::readFile(c.path), before) << c.path.toStdString();
    }
    // Opening a QFile for reading and writing creates a file that is missing, so its absence is
    // checked separately from the contents.
    EXPECT_FALSE(QFileInfo::exists(missing));

#if defined(Q_OS_UNIX)
    // A pipe behind the name is never opened: opening it would wait for a writer.
    const QString fifo = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(writeBextLoudness(fifo, kFirst));
#endif
}

// A write cut short at any point leaves a chunk of version 1, or of version 2
// with a whole set of values, never a mix; when the disk recovers the undo puts
// every byte back.
TEST(BextLoudness, AnInterruptedWriteLeavesAValidChunk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.wav"));
    ASSERT_TRUE(ffmpegWav(path,
        {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), QStringLiteral("-write_bext"),
            QStringLiteral("1")}));
    const QByteArray version1 = wavfixture::readFile(path);
    const qint64 data = bextDataAt(path);
    ASSERT_GT(data, 0);
    ASSERT_TRUE(writeBextLoudness(path, kFirst));
    const QByteArray version2 = wavfixture::readFile(path);

    for (const QByteArray& start : {version1, version2}) {
        // Decides how many writes are expected: a version 2 start must fail at all three
        // positions, a version 1 start just at the first two.
        const bool was2 = versionIn(start, data) == 2;
        for (int from = 0; from < 3; ++from) {
            for (const qint64 partial : {0, 1, 5}) {
                for (const bool recovers : {false, true}) {
                    // Each run damages the file, so the starting bytes are put back first.
                    ASSERT_TRUE(spit(path, start));
                    CrashingFile file(path, from, partial, recovers);
                    // Unbuffered, so that the partial bytes go straight to the file when the
                    // failing call writes them, not at some later flush.
                    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Unbuffered));
                    const auto facts = readWav(file);
                    ASSERT_TRUE(facts);
                    const auto written = writeBextLoudness(file, *facts, kSecond);
                    file.close();
                    const QByteArray after = wavfixture::readFile(path);
                    const std::string where = "from v" + std::to_string(was2 ? 2 : 1) + ", write "
                        + std::to_string(from) + ", " + std::to_string(partial) + " bytes"
                        + (recovers ? ", recovers" : "");
                    // A version 1 file is written in two steps: a third failure never comes.
                    if (!was2 && from == 2) {
                        EXPECT_TRUE(written) << where;
                        continue;
                    }
                    EXPECT_FALSE(written) << where;
                    ASSERT_EQ(after.size(), start.size()) << where;
                    if (recovers) {
                        EXPECT_EQ(after, start) << where;
                        continue;
                    }
                    const int version = versionIn(after, data);
                    const QByteArray fields = after.mid(data + kFieldsAt, 10);
                    // Both versions have a zero high byte, so a version word cut after one byte
                    // still reads as 1 or 2.
                    EXPECT_TRUE(version == 1 || version == 2) << where;
                    if (version == 2) {
                        // The new set is allowed even though the write reported failure: if the
                        // failing call is the two-byte version word, a partial of 5 puts all of it
                        // on the disk. Version 1 needs no such check, as its field bytes may be
                        // half written.
                        EXPECT_TRUE(fields == fieldBytes(kFirst) || fields == fieldBytes(kSecond)) << where;
                    }
                    // Nothing outside the version word and the fields changed.
                    QByteArray rest = after;
                    rest.replace(data + kVersionAt, 2, start.mid(data + kVersionAt, 2));
                    rest.replace(data + kFieldsAt, 10, start.mid(data + kFieldsAt, 10));
                    EXPECT_EQ(rest, start) << where;
                }
            }
        }
    }
}
