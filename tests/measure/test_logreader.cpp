/*
 * Checks how ffmpeg's loudness output is turned into measurements, progress texts and error
 * messages, using hand-written log text without running ffmpeg. Bytes arrive in chunks of
 * arbitrary size, so takeLines first joins them into whole lines. frameRow then turns a line into
 * a row or rejects it, and LogReader gathers the rows along with a short tail of recent lines.
 * readSummary takes the final values from such lines. A line still without a break is held until
 * finish(), so that call comes after the last feed.
 */
#include "measure/logreader.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

const char* kFrame = "[Parsed_ebur128_0 @ 0x55d5c8b0c940] t: 12         TARGET:-23 LUFS    M: -20.1 S: -21.0"
                     "     I: -23.0 LUFS       LRA:   5.2 LU  FTPK: -inf  -3.5 dBFS  TPK: -1.0  -2.0 dBFS";

// Ends in a line break, so a fed frame is complete without finish(). M follows its colon directly
// here but after a space in kFrame, and both spellings have to parse.
QByteArray frameLine(double t, double m = -20.0)
{
    return QByteArrayLiteral("[Parsed_ebur128_2 @ 0x5645] t: ") + QByteArray::number(t)
        + QByteArrayLiteral("    TARGET:-23 LUFS    M:") + QByteArray::number(m)
        + QByteArrayLiteral(
            " S:-21.0     I: -23.0 LUFS       LRA:   0.0 LU  FTPK: -4.5 -6.0 dBFS  TPK: -4.5 -6.0 "
            "dBFS\n");
}

} // namespace

TEST(LogReader, FrameLineBecomesARow)
{
    // The second argument is added to the logged time: 12 + 2.0 gives 14. The peaks must come from
    // FTPK, not from the TPK values -1.0 and -2.0 later in the line, and -inf is stored as -120.
    const auto row = frameRow(kFrame, 2.0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->t, 14.0);
    EXPECT_EQ(row->M, -20.1);
    EXPECT_EQ(row->S, -21.0);
    EXPECT_EQ(row->tpk, (std::vector<double> {-120.0, -3.5}));
}

TEST(LogReader, LinesThatAreNoFrame)
{
    const struct {
        const char* line;
        bool row;
    } cases[] = {
        {"[Parsed_ebur128_0 @ 0x1] t: 0.1 M:-120.7 S:-120.7 FTPK: -inf dBFS", true},
        {"[Parsed_ebur128_0 @ 0x1] t: 0.1 M:-120.7 S:-120.7 TPK: -inf dBFS", false}, // no FTPK
        {"[Parsed_ebur128_0 @ 0x1] t: 0.1 M:-120.7 FTPK: -inf dBFS", false}, // no S
        {"[Parsed_ebur128_0 @ 0x1] t: x M:-120.7 S:-120.7 FTPK: -inf dBFS", false}, // t not a number
        {"[Parsed_ebur128_0 @ 0x1] Summary:", false},
        {"    I:         -41.8 LUFS", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameRow(c.line, 0).has_value(), c.row) << c.line;
}

TEST(LogReader, PeakTokens)
{
    // A token that is no finite number becomes -120 instead of being dropped, so later peaks keep
    // their channel position. No tokens at all still make a row, with an empty peak list.
    const struct {
        const char* peaks;
        std::vector<double> values;
    } cases[] = {
        {"-inf -inf", {-120.0, -120.0}},
        {"inf", {-120.0}},
        {"-3.5 0.2 -12", {-3.5, 0.2, -12.0}},
        {"-3.5 junk", {-3.5, -120.0}},
        {"+1.5", {1.5}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The trailing TPK values of 9 would show up in the result if reading ran past the end of
        // the FTPK list.
        const std::string line
            = std::string("[Parsed_ebur128_0] t: 1 M: -20 S: -21 FTPK: ") + c.peaks + " dBFS  TPK: 9 9 dBFS";
        const auto row = frameRow(line, 0);
        ASSERT_TRUE(row) << c.peaks;
        EXPECT_EQ(row->tpk, c.values) << c.peaks;
    }
}

TEST(LogReader, MomentaryMinusInfinityStaysInfinite)
{
    // The -120 floor applies to peaks only; M keeps a true minus infinity.
    const auto row = frameRow("[Parsed_ebur128_0] t: 1 M: -inf S: -inf FTPK: -inf dBFS", 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->M, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(row->tpk, std::vector<double> {-120.0});
}

TEST(LogReader, LinesAreJoinedAcrossChunks)
{
    const struct {
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> lines; // all complete lines, in order
        QByteArray rest;
    } cases[] = {
        {{"abc"}, {}, "abc"},
        {{"ab", "c\n"}, {"abc"}, ""},
        {{"one\ntw", "o\nthree"}, {"one", "two"}, "three"},
        {{"a\r\nb\rc\n"}, {"a", "b", "c"}, ""},
        {{"a\r", "\nb\n"}, {"a", "b"}, ""}, // a CRLF cut in two is one break
        {{"\n\n"}, {"", ""}, ""},
    };
    for (const auto& c : cases) {
        // Carries the unfinished end of one chunk into the next call, so it must outlive the inner
        // loop. In the third case "one" comes out first and "tw" waits here; the next chunk
        // completes "two" and leaves "three".
        QByteArray halfline;
        std::vector<QByteArray> lines;
        for (const auto& chunk : c.chunks) {
            for (auto& line : takeLines(halfline, chunk))
                lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(halfline, c.rest);
    }
}

TEST(LogReader, FrameLineCutByAReadIsStillParsed)
{
    const QByteArray text = frameLine(0.1) + frameLine(0.2) + frameLine(0.3);
    // Tries every seventh cut position, so the break falls inside numbers, labels and the prefix
    // alike. Three rows must come out each time: a lost half line would give fewer.
    for (int cut = 1; cut < text.size(); cut += 7) {
        LogReader reader;
        reader.feed(text.left(cut));
        reader.feed(text.mid(cut));
        reader.finish();
        EXPECT_EQ(reader.testlist().size(), 3u) << cut;
    }
}

TEST(LogReader, FramesInTheSummaryChunkCount)
{
    LogReader reader;
    // The summary begins in the same chunk as the last frames. Those frames must still be counted,
    // while the summary's own I: line must not add a third row.
    reader.feed(frameLine(0.1) + frameLine(0.2)
        + "[Parsed_ebur128_2 @ 0x5645] Summary:\n\n  Integrated loudness:\n    I:         -23.0 LUFS\n");
    EXPECT_EQ(reader.testlist().size(), 2u);
}

TEST(LogReader, KeepsTheLastTwentyLines)
{
    LogReader reader;
    QByteArray text;
    for (int i = 0; i < 45; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    reader.feed(text.left(100));
    reader.feed(text.mid(100));
    reader.feed("tail without break");
    ASSERT_EQ(reader.analyzetext().size(), 20);
    EXPECT_EQ(reader.analyzetext().front(), QStringLiteral("line 25"));
    EXPECT_EQ(reader.analyzetext().back(), QStringLiteral("line 44"));
    reader.finish();
    EXPECT_EQ(reader.analyzetext().back(), QStringLiteral("tail without break"));
}

TEST(LogReader, ReportsWholeTensForProgress)
{
    const struct {
        double offset;
        std::vector<double> times;
        std::optional<double> scan;
    } cases[] = {
        {0, {9.9, 10.0, 10.1}, 10.0},
        {0, {19.9, 20, 20.1, 29.9, 30}, 30.0},
        {0.5, {9.4, 10.0, 19.4}, std::nullopt}, // with the offset no time is whole
        {2, {8, 8.1}, 10.0},
        {0, {5, 15}, std::nullopt},
    };
    for (const auto& c : cases) {
        LogReader reader(c.offset);
        QByteArray text;
        for (double t : c.times)
            text += frameLine(t);
        // One feed returns at most one time, the last whole ten it contains after adding the
        // offset. Times 20 and 30 together give 30, and 8 with offset 2 gives 10, while 5 and 15
        // are whole but no tens.
        EXPECT_EQ(reader.feed(text), c.scan);
    }
}

TEST(LogReader, ScanningTextAtTheWorkingRate)
{
    EXPECT_EQ(scanningText(10, QStringLiteral("25")), QStringLiteral("Scanning loudness at: 00:00:10:00"));
    EXPECT_EQ(scanningText(60, QStringLiteral("30")), QStringLiteral("Scanning loudness at: 00:01:00:00"));
    // Times that are not whole tens give no text, even at a usable rate.
    EXPECT_FALSE(scanningText(10.5, QStringLiteral("25")));
    EXPECT_FALSE(scanningText(15, QStringLiteral("25")));
    EXPECT_FALSE(scanningText(10, QStringLiteral("unknown"))); // a bad rate only loses the progress line
}

TEST(LogReader, SummaryValuesAfterIntegratedLoudness)
{
    const QStringList lines = {
        QStringLiteral("[Parsed_ebur128_0] t: 2 M: -20 S: -21 I: -30.0 LUFS LRA: 1.0 LU FTPK: -1 dBFS"),
        QStringLiteral("[Parsed_ebur128_0 @ 0x1] Summary:"),
        QString(),
        QStringLiteral("  Integrated loudness:"),
        QStringLiteral("    I:         -23.0 LUFS"),
        QStringLiteral("    Threshold: -33.0 LUFS"),
        QString(),
        QStringLiteral("  Loudness range:"),
        QStringLiteral("    LRA:         5.2 LU"),
        QStringLiteral("    Threshold:   -43.1 LUFS"),
        QStringLiteral("    LRA low:     -26.0 LUFS"),
        QStringLiteral("    LRA high:    -20.8 LUFS"),
        QString(),
        QStringLiteral("  True peak:"),
        QStringLiteral("    Peak:       -1.3 dBFS"),
    };
    AnalysisSummary summary;
    readSummary(lines, summary);
    EXPECT_EQ(summary.loudness, -23.0);
    EXPECT_EQ(summary.lra, 5.2);
    EXPECT_EQ(summary.tp, -1.3);

    AnalysisSummary none;
    readSummary(lines.mid(0, 3), none);
    EXPECT_FALSE(none.loudness || none.lra || none.tp);
}

TEST(LogReader, RenderProgress)
{
    // The text is kept from the time value onwards and the size before it is dropped.
    EXPECT_EQ(renderProgress("size=   1024kB time=00:00:05.12 bitrate=1152.0kbits/s speed=50x"),
        QString("rendering at: 00:00:05.12 bitrate=1152.0kbits/s speed=50x"));
    EXPECT_EQ(renderProgress("Stream mapping:\n"), std::nullopt);
}

// The reason of a failed render is ffmpeg's own last word, not its closing
// "Conversion failed!" nor a progress line.
TEST(LogReader, FfmpegErrorLineIsTheLastThingItSaidWhy)
{
    // Progress lines may end in a bare carriage return, which has to count as a line break. Output
    // holding nothing but progress, or nothing at all, gives an empty string.
    const struct {
        QByteArray output;
        const char* line;
    } cases[] = {
        {"size=       4kB time=00:00:00.02 bitrate=1413.6kbits/s speed=N/A    \r"
         "av_interleaved_write_frame(): No space left on device\n"
         "Error writing trailer of /o/.x.tonvale-partial.wav: No space left on device\n"
         "size=     200kB time=00:00:01.83 bitrate= 893.3kbits/s speed= 129x    \n"
         "video:0kB audio:258kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
         "Error closing file /o/.x.tonvale-partial.wav: No space left on device\n"
         "Conversion failed!\n",
            "Error closing file /o/.x.tonvale-partial.wav: No space left on device"},
        {"  Stream #0:0: Audio: pcm_s16le\n/o/aaa.wav: File name too long\n",
            "/o/aaa.wav: File name too long"},
        {"size=     200kB time=00:00:01.83\r\n\n", ""},
        {"frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.08 bitrate=   3.8kbits/s speed=2.75x\r", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ffmpegErrorLine(c.output), QString::fromUtf8(c.line)) << c.output.toStdString();
    OutputTail tail;
    // Fills the buffer to its limit, so the 12 bytes fed next must push out the 12 oldest. The
    // size stays at kKeptBytes and the newest line survives whole.
    tail.feed(QByteArray(OutputTail::kKeptBytes, 'x'));
    tail.feed("\nlast words\n");
    EXPECT_EQ(tail.bytes().size(), OutputTail::kKeptBytes);
    EXPECT_EQ(ffmpegErrorLine(tail.bytes()), "last words");
}
