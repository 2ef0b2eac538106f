/*
 * Checks what makeClip records about WAV files and when it writes to them. Tests build small files
 * with wavfixture in a temporary directory, load them with a ClipContext whose creation date is
 * fixed, and compare the resulting ClipInfo and often the bytes left on disk. A file with a bext
 * chunk takes its start from that chunk; one without it takes its start from the time of day it
 * was made, and gets a bext chunk appended where stamping is asked for and possible. Tests that
 * expect an error call makeClip directly, since the load helper counts an error as a failure.
 */
#include "media/clipreader.h"
#include "media/wavstamp.h"
#include "support/wavfixture.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A context whose files were all made today at `time`, local time.
ClipContext madeAt(const QString& colorsystem, const QTime& time = QTime(10, 0))
{
    ClipContext ctx;
    ctx.colorsystem = colorsystem;
    // Expected starts depend on the time of day alone: 10:00 is 36000 s, and 36000 * 48000 + 1 is
    // the 1728000001 used further down. The time is local, like those expected values.
    const qint64 secs = QDateTime(QDate(2024, 3, 1), time).toSecsSinceEpoch();
    // Captured by value, because the context calls this after madeAt has returned. The path is
    // ignored, so the file's real date plays no part.
    ctx.creationDate = [secs](const QString&) { return secs; };
    return ctx;
}

class ClipWav : public ::testing::Test {
protected:
    QString write(const QString& name, const wavfixture::Spec& spec)
    {
        const QString path = m_dir.filePath(name);
        // An EXPECT, because a gtest ASSERT returns without a value and so cannot stand in a
        // function that returns one. The path comes back even when the write failed.
        EXPECT_TRUE(wavfixture::write(path, spec));
        return path;
    }
    std::unique_ptr<ClipInfo> load(const QString& path, const ClipContext& ctx)
    {
        auto clip = makeClip(path, ctx);
        // gtest evaluates the streamed message only on failure, so error() is not asked of a clip
        // that loaded.
        EXPECT_TRUE(clip) << clip.error().toStdString();
        // Null after a failure, so callers must ASSERT_TRUE the pointer before they read a field.
        return clip ? std::move(*clip) : nullptr;
    }
    static wavfixture::Spec withBext(quint64 start, const QByteArray& description = {})
    {
        wavfixture::Spec spec;
        // 480 frames are 0.01 s at 48 kHz; tests that check the length set a count of their own.
        spec.frames = 480;
        spec.bext = wavfixture::Bext {start, description};
        return spec;
    }
    // gtest builds a new fixture for each test and the directory goes with it, so file names need
    // to be unique only within one test.
    QTemporaryDir m_dir;
};

} // namespace

// Covers the fields taken from the path and the values a clip has before anything is measured. The
// suffix is split off and lower-cased in ext while fn keeps its spelling; the dot left in the name
// then parts group from channel: Mix.L.WAV gives Mix.L, then Mix and L. Without that dot, both
// parts stay unset.
TEST_F(ClipWav, IdentityAndInitialValues)
{
    const auto clip = load(
        write(QStringLiteral("Mix.L.WAV"), withBext(0)), madeAt(QStringLiteral("25"), QTime(14, 3, 27)));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->fn, QStringLiteral("Mix.L.WAV"));
    EXPECT_EQ(clip->folder, m_dir.path());
    EXPECT_EQ(clip->basename, QStringLiteral("Mix.L"));
    EXPECT_EQ(clip->ext, QStringLiteral(".wav"));
    EXPECT_EQ(clip->groupname, QStringLiteral("Mix"));
    EXPECT_EQ(clip->map, QStringLiteral("L"));
    // The creation date counts whole seconds, so the frames field is 00.
    EXPECT_EQ(clip->creationtime, QStringLiteral("14:03:27:00"));
    EXPECT_EQ(clip->FatalError, 99);
    EXPECT_EQ(clip->SourceError, 0);
    EXPECT_FALSE(clip->I);
    EXPECT_EQ(clip->render_done, RenderState::ToDo);
    EXPECT_TRUE(clip->display);
    EXPECT_EQ(clip->myStemMaster, -1);
    // The extra parentheses keep the comma of the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ(clip->outputmapping, (QPair<QString, QString>()));
    EXPECT_EQ(clip->fnfps, QStringLiteral("unknown"));

    const auto single
        = load(write(QStringLiteral("Interview.wav"), withBext(0)), madeAt(QStringLiteral("25")));
    ASSERT_TRUE(single);
    EXPECT_FALSE(single->groupname);
    EXPECT_FALSE(single->map);
}

TEST_F(ClipWav, StreamFactsAndBroadcastWaveStart)
{
    // 172800000 samples / 48000 Hz = 3600 s, the start expected in seconds below.
    wavfixture::Spec spec = withBext(172800000);
    spec.frames = 48000; // 288000 data bytes at stereo 24-bit
    const auto clip = load(write(QStringLiteral("a.wav"), spec), madeAt(QStringLiteral("25")));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->numchan, 2);
    EXPECT_EQ(clip->samrate, 48000);
    EXPECT_EQ(clip->dursam, 48000.0);
    EXPECT_EQ(clip->length, 1.0);
    EXPECT_EQ(clip->dur, 1.0);
    EXPECT_EQ(clip->tracklist, (std::vector<Track> {{QStringLiteral("0:0"), 2}}));
    // ClipStart takes a sample count or a timecode text; a WAV start is the count, hence the
    // explicit qint64.
    EXPECT_EQ(clip->tc, ClipStart(qint64(172800000)));
    EXPECT_EQ(clip->startSecs, 3600.0);
    EXPECT_EQ(clip->fps, QStringLiteral("25"));
}

TEST_F(ClipWav, FrameRateFromDescriptionOrProjectRate)
{
    // A rate found in the description wins over the project rate, and its zero padding is dropped:
    // 025.000 gives 25 even in a project at 30. The spelling of the suffix counts too: at 29.970,
    // -ND gives 29.97d and -nd gives 29.97.
    const struct {
        const char* description;
        const char* colorsystem;
        const char* fps;
    } cases[] = {
        {"sSPEED=025.000-ND", "30", "25"},
        {"sSPEED=029.970-DF", "25", "29.97d"},
        {"sSPEED=029.970-ND", "25", "29.97d"},
        {"sSPEED=029.970-nd", "25", "29.97"},
        {"sSPEED=023.976-ND", "25", "23.976"},
        {"sSPEED=059.940-ND", "59.94d", "59.94d"}, // no match keeps the project rate
        {"", "24", "24"},
        {"sSPEED=029.970-DF", "0", "29.97d"},
        {"sSPEED=059.940-ND", "0", "unknown"}, // same as source, and the file names no rate
        {"", "0", "unknown"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString path = write(QStringLiteral("r%1.wav").arg(n++), withBext(0, c.description));
        const auto clip = load(path, madeAt(QString::fromLatin1(c.colorsystem)));
        ASSERT_TRUE(clip) << c.description;
        EXPECT_EQ(clip->fps, QString::fromLatin1(c.fps)) << c.description << " at " << c.colorsystem;
    }
}

TEST_F(ClipWav, Rf64DataSizeFromDs64)
{
    // RF64 holds its 64-bit sizes in the ds64 chunk, so the length must come from there: 4800
    // frames / 48000 Hz = 0.1 s.
    wavfixture::Spec spec = withBext(0);
    spec.rf64 = true;
    spec.channels = 6;
    spec.frames = 4800;
    const auto clip = load(write(QStringLiteral("big.wav"), spec), madeAt(QStringLiteral("25")));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->numchan, 6);
    EXPECT_EQ(clip->dursam, 4800.0);
    EXPECT_EQ(clip->length, 0.1);
}

// The first load appends a bext chunk holding the computed start, corrects the size field and
// changes nothing else; the second load must find that chunk and write nothing.
TEST_F(ClipWav, StampsAFileWithoutBroadcastWaveChunkOnce)
{
    const struct {
        const char* colorsystem;
        bool rf64;
        qint64 start;
        const char* fps;
    } cases[] = {
        {"25", false, 1728000001, "25"}, // 10:00:00 at 48 kHz
        {"29.97", false, 1729728001, "29.97"}, // counted with the 1000/1001 pull-down
        {"0", false, 1728000001, "unknown"}, // same as source: a whole rate, no rate of its own
        {"25", true, 1728000001, "25"},
    };
    int n = 0;
    for (const auto& c : cases) {
        wavfixture::Spec spec;
        // 481 frames * 1 channel * 3 bytes = 1443 data bytes.
        spec.frames = 481;
        spec.channels = 1; // odd data size: the file ends in a pad byte
        spec.rf64 = c.rf64;
        // This iXML chunk carries a time reference of 0, which must neither be taken as the start
        // nor be altered by the stamping.
        spec.after
            = {wavfixture::ixmlChunk("<BWFXML><BWF_TIME_REFERENCE_LOW>0</BWF_TIME_REFERENCE_LOW></BWFXML>")};
        const QString path = write(QStringLiteral("s%1.wav").arg(n++), spec);
        const QByteArray before = wavfixture::readFile(path);
        const auto ctx = madeAt(QString::fromLatin1(c.colorsystem));

        const auto clip = load(path, ctx);
        ASSERT_TRUE(clip) << c.colorsystem;
        EXPECT_EQ(clip->tc, ClipStart(c.start)) << c.colorsystem;
        // Divided by the true sample rate: at 29.97 the start lies just past 36036 s, though the
        // clock said 10:00:00.
        EXPECT_EQ(clip->startSecs, static_cast<double>(c.start) / 48000) << c.colorsystem;
        EXPECT_EQ(clip->fps, QString::fromLatin1(c.fps)) << c.colorsystem;

        const QByteArray after = wavfixture::readFile(path);
        // 610 bytes are the 8-byte chunk header plus the 602 bytes of fixed bext fields.
        ASSERT_EQ(after.size(), before.size() + 610) << c.colorsystem;
        EXPECT_EQ(after.right(610), bextChunk(static_cast<quint64>(c.start)));
        // RF64 has its real RIFF size as 64 bits at offset 20, after the 12-byte form header and
        // the 8-byte ds64 header; plain RIFF has 32 bits at offset 4.
        const quint64 riffSize = c.rf64 ? qFromLittleEndian<quint64>(after.constData() + 20)
                                        : qFromLittleEndian<quint32>(after.constData() + 4);
        EXPECT_EQ(riffSize, static_cast<quint64>(after.size() - 8));
        const int sizeEnd = c.rf64 ? 28 : 8;
        // Everything after the size field, up to the old end of the file, must be byte for byte
        // the same.
        EXPECT_EQ(after.mid(sizeEnd, before.size() - sizeEnd), before.mid(sizeEnd)); // iXML included

        // Loaded again (even made at another time) it reads its own chunk and stays as it is.
        const auto again = load(path, madeAt(QString::fromLatin1(c.colorsystem), QTime(23, 0)));
        ASSERT_TRUE(again);
        // Computed anew from 23:00 the start would be 3974400001, so equality shows that the
        // stored one was read.
        EXPECT_EQ(again->tc, clip->tc);
        EXPECT_EQ(wavfixture::readFile(path), after);
    }
}

// Four reasons not to write: a read-only file, bytes after the RIFF form, a BW64 header and
// stamping switched off. The start is still computed from the creation time, and only the file
// stays untouched.
TEST_F(ClipWav, FilesThatAreNotStampedStillLoad)
{
    wavfixture::Spec spec;
    spec.frames = 480;
    const QString readOnly = write(QStringLiteral("locked.wav"), spec);
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const QString trailing = write(QStringLiteral("trailing.wav"), spec);
    {
        QFile f(trailing); // an empty chunk after the RIFF form: the header's size is not the file's
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The length is passed because the zero bytes would otherwise end the text early.
        f.write("JUNK\0\0\0\0", 8);
    }
    QByteArray bw64Bytes = wavfixture::build(spec);
    bw64Bytes.replace(0, 4, "BW64");
    const QString bw64 = m_dir.filePath(QStringLiteral("bw64.wav"));
    {
        QFile f(bw64);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bw64Bytes);
    }
    const QString unasked = write(QStringLiteral("unasked.wav"), spec);
    for (const QString& path : {readOnly, trailing, bw64, unasked}) {
        const QByteArray before = wavfixture::readFile(path);
        ClipContext ctx = madeAt(QStringLiteral("25"));
        ctx.stampWav = path != unasked; // the command line without --stamp
        const auto clip = load(path, ctx);
        ASSERT_TRUE(clip) << path.toStdString();
        EXPECT_EQ(clip->tc, ClipStart(qint64(1728000001))) << path.toStdString();
        EXPECT_EQ(wavfixture::readFile(path), before) << path.toStdString();
    }
}

// A file that names no rate of its own is counted in the run's fallback rate,
// as if that were the project rate.
TEST_F(ClipWav, AFallbackRateCountsTheStartOfAFileWithoutOne)
{
    wavfixture::Spec spec;
    spec.frames = 480;
    const QString plain = write(QStringLiteral("plain.wav"), spec);
    ClipContext fallback = madeAt(QStringLiteral("0"));
    fallback.fallbackRate = QStringLiteral("29.97");
    ClipContext project = madeAt(QStringLiteral("29.97"));
    // With stamping on, the first load would write a start into the file and the second would just
    // read it back.
    for (ClipContext* ctx : {&fallback, &project})
        ctx->stampWav = false;
    const auto viaFallback = load(plain, fallback);
    const auto viaProject = load(plain, project);
    ASSERT_TRUE(viaFallback && viaProject);
    EXPECT_EQ(viaFallback->tc, viaProject->tc);
    EXPECT_NE(viaFallback->tc, ClipStart(qint64(1728000001))); // not counted at 25
}

TEST_F(ClipWav, PlainRiffNearFourGibIsNotStamped)
{
    // A sparse file whose RIFF size leaves less than 610 bytes below 4 GiB.
    const quint64 riffSize = 0xFFFFFF00u;
    const QString path = m_dir.filePath(QStringLiteral("huge.wav"));
    wavfixture::Spec spec;
    // With no frames the file is only its 44 header bytes, with the RIFF size at offset 4 and the
    // data size at offset 40.
    spec.frames = 0;
    QByteArray head = wavfixture::build(spec);
    qToLittleEndian<quint32>(static_cast<quint32>(riffSize), head.data() + 4);
    // Taken off are 4 bytes for the WAVE id, 24 for the fmt chunk and 8 for the data chunk's
    // header.
    qToLittleEndian<quint32>(static_cast<quint32>(riffSize - 4 - 24 - 8), head.data() + 40);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(head), head.size());
        // Resizing extends the file without writing 4 GiB. The 8 bytes added are the RIFF id and
        // size field, which the RIFF size does not count.
        ASSERT_TRUE(f.resize(static_cast<qint64>(riffSize) + 8));
    }
    const auto clip = load(path, madeAt(QStringLiteral("25")));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->tc, ClipStart(qint64(1728000001)));
    // 36 header bytes are not audio, and a stereo 24-bit frame takes 6 bytes.
    EXPECT_NEAR(clip->length, (riffSize - 36.0) / 6 / 48000, 1e-9);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), static_cast<qint64>(riffSize) + 8);
    EXPECT_EQ(f.read(head.size()), head);
}

TEST_F(ClipWav, BadFilesAreRefusedAndLeftAsTheyWere)
{
    wavfixture::Spec spec;
    spec.frames = 480;
    const QByteArray good = wavfixture::build(spec);
    // The first file ends 7 bytes before its declared end, the second right after the fmt chunk's
    // header. The text is long enough for a RIFF header, so it fails on its content and not on its
    // length.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"cut.wav", good.left(good.size() - 7), "cut short"},
        {"header.wav", good.left(20), "cut short"},
        {"empty.wav", QByteArray(), "cut short"},
        {"text.wav", QByteArray("hello, this is not audio at all"), "not a WAVE file"},
    };
    for (const auto& c : cases) {
        const QString path = m_dir.filePath(QString::fromLatin1(c.name));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        const auto clip = makeClip(path, madeAt(QStringLiteral("25")));
        ASSERT_FALSE(clip) << c.name;
        EXPECT_TRUE(clip.error().contains(QLatin1String(c.reason)))
            << c.name << ": " << clip.error().toStdString();
        EXPECT_EQ(wavfixture::readFile(path), c.bytes) << c.name;
    }
    const auto missing = makeClip(m_dir.filePath(QStringLiteral("gone.wav")), madeAt(QStringLiteral("25")));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QLatin1String("could not be opened")))
        << missing.error().toStdString();
}

TEST_F(ClipWav, CreationDateOfAFreshFile)
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QString path = write(QStringLiteral("new.wav"), withBext(0));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    const qint64 created = creation_date(path);
    // One second of slack either way allows for file times coarser than the clock.
    EXPECT_GE(created, before - 1);
    EXPECT_LE(created, after + 1);
}
