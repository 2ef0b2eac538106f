/*
 * Drives downloadFile against the shared local HTTPS server and checks three things: the bytes on
 * disk, the texts sent to the progress object, and the message of a failed Status. Each test puts
 * a body on the server, which hands back its digest, then downloads it with server.options(),
 * without which the certificate is refused. The file lands in the fixture's own temporary folder.
 * The last test calls the label functions directly and needs neither server nor file.
 */
#include "ffmpegtools/download.h"
#include "httpsfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace httpstest;

namespace {

// Bytes that are not all alike, so a swapped block changes the digest.
QByteArray archiveBytes(int size)
{
    // The buffer may start uninitialized because the two loops together write every byte of it.
    QByteArray data(size, Qt::Uninitialized);
    // The seed must not be zero: shifts and exclusive-ors of zero give zero, and the data would
    // then be all alike.
    quint32 x = 2463534242u;
    for (int i = 0; i + 4 <= size; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::memcpy(data.data() + i, &x, 4);
    }
    // Fills the tail the four-byte steps leave. For size 10, size & ~3 is 8, so bytes 8 and 9 are
    // set here.
    for (int i = size & ~3; i < size; ++i)
        data[i] = 'x';
    return data;
}

class Download : public ::testing::Test {
protected:
    Server& server = Server::shared();
    QTemporaryDir dir;
    RecordingProgress progress;

    void SetUp() override { ASSERT_TRUE(server.running()); }

    QString into(const QString& name) const { return dir.filePath(name); }
};

// The numbers of "label N%" texts, in order; -1 for a text of another form.
std::vector<int> percentages(const QStringList& labels, const QString& label)
{
    std::vector<int> out;
    // The label is escaped and the pattern anchored at both ends, so extra text before or after
    // the number gives -1.
    const QRegularExpression form("^" + QRegularExpression::escape(label) + "(\\d+)%$");
    for (const QString& text : labels) {
        const auto m = form.match(text);
        out.push_back(m.hasMatch() ? m.captured(1).toInt() : -1);
    }
    return out;
}

} // namespace

TEST_F(Download, StreamsALargeArchiveWithAPercentageThatClimbsToNinetyNine)
{
    const QByteArray data = archiveBytes(40 * 1024 * 1024);
    const QString digest = server.put("big.zip", data);

    const Status done = downloadFile({server.url("big.zip"), digest}, into("ffmpeg.zip"), &progress, server.options());

    ASSERT_TRUE(done) << done.error().toStdString();
    EXPECT_EQ(readFile(into("ffmpeg.zip")), data);
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(progress.closed, 1);
    const std::vector<int> shown = percentages(progress.labels, "downloading FFmpeg: ");
    // 40 MiB in chunks of 8192 bytes is 5120 chunks, yet 100 labels are expected: a text is sent
    // when the whole percentage changes, not for each chunk.
    ASSERT_EQ(shown.size(), 100u) << progress.labels.join('\n').toStdString();
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], int(i)); // 0% first, whole steps, 99% with the last chunk
}

TEST_F(Download, WithoutALengthShowsTheBytesAndChecksThePublishersDigest)
{
    const QByteArray data = archiveBytes(3 * 8192 + 100);
    server.put("nolength.7z.sha256", (sha256(data) + "  nolength.7z\n").toUtf8());
    server.put("nolength.7z", data);

    // The empty digest makes the download rely on the .sha256 text put beside the archive above.
    const Status done = downloadFile({server.url("nolength.7z", false), {}}, into("full.7z"), &progress,
        server.options());

    ASSERT_TRUE(done) << done.error().toStdString();
    EXPECT_EQ(readFile(into("full.7z")), data);
    const QString label = "downloading FFmpeg / FFprobe: ";
    // The size is 3 * 8192 + 100 = 24676, so three full chunks are followed by one of 100 bytes,
    // and each label gives the running total.
    EXPECT_EQ(progress.labels,
        (QStringList {label + "8192 bytes", label + "16384 bytes", label + "24576 bytes", label + "24676 bytes"}));
}

TEST_F(Download, FailuresLeaveNoFileAndSayWhy)
{
    const QByteArray data = "an archive whose digest is not the one held";
    const QString digest = server.put("tampered.zip", data);
    server.put("unproved.zip", data);
    // As long as a real SHA-256 in hex, so the case fails on comparing digests and not on their
    // form.
    const QString wrong = QString(64, 'a');
    const struct {
        const char* what;
        DownloadLocation from;
        DownloadOptions options;
        QString message; // the start of what the user is told
    } cases[] = {
        {"status", {server.url("missing.zip"), digest}, server.options(),
            "Download failed: status code 404\nno such build here"},
        {"mismatch", {server.url("tampered.zip"), wrong}, server.options(),
            "The download of " + server.url("tampered.zip") + " failed its check"},
        {"no digest anywhere", {server.url("unproved.zip"), {}}, server.options(),
            server.url("unproved.zip") + " has no checksum to prove it"},
        {"plain http", {server.url("tampered.zip").replace("https:", "http:"), digest}, server.options(),
            "\"http://"},
        {"unknown authority", {server.url("tampered.zip"), digest}, {}, "Something went wrong downloading...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new recorder for each case keeps the open and close counts from adding up across
        // cases.
        RecordingProgress seen;
        const Status done = downloadFile(c.from, into("ffmpeg.zip"), &seen, c.options);
        ASSERT_FALSE(done);
        EXPECT_TRUE(done.error().startsWith(c.message)) << done.error().toStdString();
        EXPECT_FALSE(QFileInfo::exists(into("ffmpeg.zip")));
        // Holds for a failure before the progress was opened, 0 and 0, as well as for one after
        // it.
        EXPECT_EQ(seen.opened, seen.closed);
    }
}

TEST(DownloadText, ChunkLabels)
{
    EXPECT_EQ(downloadLabel("/tmp/ffprobe.zip"), "downloading FFprobe: ");
    EXPECT_EQ(downloadLabel("/tmp/ffmpeg.zip"), "downloading FFmpeg: ");
    EXPECT_EQ(downloadLabel("/tmp/essentials.zip"), "downloading FFmpeg / FFprobe: ");
    EXPECT_EQ(chunkText("x: ", 0, 100, 100), "x: 0%");
    // The percentage counts the chunks before this one: 3 * 8192 of 32768 bytes is 75%, even
    // though the last argument already equals the total. This is why a finished download ends at
    // 99%.
    EXPECT_EQ(chunkText("x: ", 3, 4 * 8192, 4 * 8192), "x: 75%");
    // A total of 0 means the length is unknown, so the byte count is shown and no division takes
    // place.
    EXPECT_EQ(chunkText("x: ", 3, 0, 30000), "x: 30000 bytes");
}
