// The output of one ffmpeg run over several files, handed to each file's meter
// as a run of its own would have printed it.
#include "measure/batchlog.h"
#include "measure/logreader.h"

#include <gtest/gtest.h>

namespace {

// The lines of several meters are mixed, with traps between them: a metadata comment that looks
// like a loudness, tv12, whose name begins like tv1, and summaries in reverse order. The last line
// has no newline.
const QByteArray kRun = "Input #0, wav, from 'a.wav':\n"
                        "  Metadata:\n"
                        "    comment         : I: -1.0\n"
                        "[ebur128@tv0 @ 0x1] t: 0.1  TARGET:-23 LUFS  M: -20.0 S:-120.7  I: -20.0 LUFS"
                        "  LRA: 0.0 LU  FTPK: -3.0 -4.0 dBFS  TPK: -3.0 -4.0 dBFS\n"
                        "[ebur128@tv1 @ 0x2] t: 0.1  TARGET:-23 LUFS  M: -30.0 S:-120.7  I: -30.0 LUFS"
                        "  LRA: 0.0 LU  FTPK: -9.0 dBFS  TPK: -9.0 dBFS\n"
                        "Stream mapping:\n"
                        "  Stream #0:0 (pcm_s24le) -> channelmap (graph 0)\n"
                        "[ebur128@tv12 @ 0x3] t: 0.1  TARGET:-23 LUFS  M: -40.0 S:-120.7  I: -40.0 LUFS"
                        "  LRA: 0.0 LU  FTPK: -1.0 dBFS  TPK: -1.0 dBFS\n"
                        "[ebur128@tv1 @ 0x2] Summary:\n\n"
                        "  Integrated loudness:\n    I:         -30.0 LUFS\n"
                        "  True peak:\n    Peak:       -9.0 dBFS\n"
                        "video:0kB audio:1kB\n"
                        "[ebur128@tv0 @ 0x1] Summary:\n\n"
                        "  Integrated loudness:\n    I:         -20.0 LUFS\n"
                        "  True peak:\n    Peak:       -3.0 dBFS";

} // namespace

TEST(BatchLog, EachMeterGetsItsLinesAndItsSummary)
{
    // Cut anywhere, the lines come out the same.
    for (const int cut : {1, 7, 100, 4096}) {
        SCOPED_TRACE(cut);
        // The position of a label is the meter's index in the results and in complete().
        BatchLog log({"ebur128@tv0", "ebur128@tv1"});
        std::vector<QByteArray> got(2);
        auto add = [&got](const std::vector<QByteArray>& parts) {
            ASSERT_EQ(parts.size(), 2u);
            for (size_t k = 0; k < 2; ++k)
                got[k] += parts[k];
        };
        // Each feed returns only what has become ready for each meter, so the parts must be joined
        // in order.
        for (int at = 0; at < kRun.size(); at += cut)
            add(log.feed(kRun.mid(at, cut)));
        // The true peak of meter 0 sits on the unfinished last line, and finish() has to release
        // it.
        add(log.finish());
        EXPECT_TRUE(log.complete(0));
        EXPECT_TRUE(log.complete(1));
        // Index 2 has no meter, and the answer is a plain false.
        EXPECT_FALSE(log.complete(2));
        // The summary must stop before the "video:" line, which belongs to no meter, and the frame
        // of tv12 must not slip in.
        EXPECT_EQ(got[1],
            QByteArray("[ebur128@tv1 @ 0x2] t: 0.1  TARGET:-23 LUFS  M: -30.0 S:-120.7  I: -30.0 LUFS"
                       "  LRA: 0.0 LU  FTPK: -9.0 dBFS  TPK: -9.0 dBFS\n"
                       "[ebur128@tv1 @ 0x2] Summary:\n\n"
                       "  Integrated loudness:\n    I:         -30.0 LUFS\n"
                       "  True peak:\n    Peak:       -9.0 dBFS\n"));

        // Meter 0 goes on through the usual reader. One frame with two true peaks shows that no
        // other meter's lines were mixed in.
        LogReader reader;
        reader.feed(got[0]);
        reader.finish();
        ASSERT_EQ(reader.testlist().size(), 1u);
        EXPECT_EQ(reader.testlist()[0].M, -20.0);
        EXPECT_EQ(reader.testlist()[0].tpk, (std::vector<double> {-3.0, -4.0}));
        AnalysisSummary summary;
        readSummary(reader.analyzetext(), summary);
        EXPECT_EQ(summary.loudness, -20.0);
        EXPECT_EQ(summary.tp, -3.0);
    }
}

// A meter that printed only the summary of the graph ffmpeg probes first, or
// nothing, has not measured: its file is measured again on its own.
TEST(BatchLog, ASummaryBeforeAnyFrameIsNotAnEnd)
{
    BatchLog log({"ebur128@tv0"});
    // The summary is whole, but no frame line came before it, so its -70.0 must not pass for a
    // result.
    log.feed("[ebur128@tv0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -70.0 LUFS\n");
    log.finish();
    EXPECT_FALSE(log.complete(0));
    EXPECT_FALSE(log.complete(5));
}
