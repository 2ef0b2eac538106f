// Short files sharing one ffmpeg run, against a stand-in for ffmpeg: a run that
// fails is measured again file by file, and a cancel stops the shared run once.
#include "scriptedrunner.h"

using namespace scriptedrunner;

namespace {

// What a meter prints: one frame and its summary, under the instance's name.
QByteArray meterSays(const QByteArray& instance, double loudness)
{
    const QByteArray level = QByteArray::number(loudness, 'f', 1);
    const QByteArray prefix = "[" + instance + " @ 0x1] ";
    return prefix + "t: 0.1  TARGET:-23 LUFS  M: " + level + " S:-120.7  I: " + level
        + " LUFS  LRA: 0.0 LU  FTPK: -9.0 -9.0 dBFS  TPK: -9.0 -9.0 dBFS\n" + prefix
        + "Summary:\n\n  Integrated loudness:\n    I:         " + level
        + " LUFS\n    Threshold: -36.0 LUFS\n\n  Loudness range:\n    LRA:         3.0 LU\n\n"
          "  True peak:\n    Peak:       -9.0 dBFS\n";
}

class RunnerBatch : public ScriptedRunnerTest {
protected:
    void SetUp() override
    {
        ScriptedRunnerTest::SetUp();
        for (const char* name : {"A.wav", "B.wav", "C.wav"})
            addRecord(src.filePath(name));
    }
};

} // namespace

// The batch failed (B is bad): A, B and C run again one by one, in list order;
// A's own run measures it, B fails alone and stops the pass as it would have.
TEST_F(RunnerBatch, AFailedSharedRunIsMeasuredAgainFileByFile)
{
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 1u);
    ASSERT_TRUE(launched[0]->shared());
    EXPECT_TRUE(launched[0]->args.contains(todolist[2]->fullpath));
    launched[0]->say(meterSays("ebur128@tv0", -40));
    launched[0]->say("b.wav: Invalid data found when processing input\n");
    launched[0]->end(1);
    settle();
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_FALSE(launched[1]->shared());
    EXPECT_TRUE(launched[1]->args.contains(todolist[0]->fullpath));
    launched[1]->say(meterSays("Parsed_ebur128_2", -26));
    launched[1]->end(0);
    settle();
    EXPECT_EQ(todolist[0]->I, -26.0);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_FALSE(launched[2]->shared());
    EXPECT_TRUE(launched[2]->args.contains(todolist[1]->fullpath));
    launched[2]->say("B.wav: Invalid data found when processing input\n");
    launched[2]->end(1);
    settle();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Failed});
    EXPECT_EQ(launched.size(), 3u);
    EXPECT_FALSE(todolist[1]->analyze_done);
    EXPECT_FALSE(todolist[2]->analyze_done);
    ASSERT_EQ(host.warnings.size(), 1);
    EXPECT_TRUE(host.warnings[0].contains("B.wav: Invalid data")) << host.warnings[0].toStdString();
}

// Cancel asks the shared run to stop once; what it measured is dropped, as
// for runs of their own, and nothing runs again.
TEST_F(RunnerBatch, CancelStopsTheSharedRunOnce)
{
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 1u);
    launched[0]->say(meterSays("ebur128@tv0", -26) + meterSays("ebur128@tv1", -27));
    runner->stopFF();
    EXPECT_EQ(launched[0]->stops, 1);
    launched[0]->say(meterSays("ebur128@tv2", -28));
    launched[0]->end(0);
    settle();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Aborted});
    EXPECT_EQ(launched.size(), 1u);
    for (const auto& clip : todolist)
        EXPECT_FALSE(clip->analyze_done) << clip->fn.toStdString();
}

// A shared run that went well measures each file with its own meter's lines.
TEST_F(RunnerBatch, EachFileTakesItsOwnMeter)
{
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 1u);
    launched[0]->say(meterSays("ebur128@tv2", -28) + meterSays("ebur128@tv0", -26));
    launched[0]->say(meterSays("ebur128@tv1", -27));
    launched[0]->end(0);
    settle();
    EXPECT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});
    EXPECT_EQ(launched.size(), 1u);
    EXPECT_EQ(todolist[0]->I, -26.0);
    EXPECT_EQ(todolist[1]->I, -27.0);
    EXPECT_EQ(todolist[2]->I, -28.0);
}

// Verified deliveries that shared a run are measured in one run too; when that
// run fails, what the shared render wrote goes and each file is delivered and
// measured again on its own.
TEST_F(RunnerBatch, AFailedSharedCheckDeliversEachFileAgainOnItsOwn)
{
    runner->render_the_stuff(PassJob::Analyze);
    ASSERT_EQ(launched.size(), 1u);
    launched[0]->say(
        meterSays("ebur128@tv0", -26) + meterSays("ebur128@tv1", -27) + meterSays("ebur128@tv2", -28));
    launched[0]->end(0);
    settle();
    ASSERT_EQ(host.ends, std::vector<PassEnd> {PassEnd::Done});

    data.prefs().setFlag("verifydeliveries", true);
    runner->render_the_stuff(PassJob::Render);
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_TRUE(launched[1]->args.contains("-map_metadata")) << launched[1]->args.join(' ').toStdString();
    ASSERT_EQ(host.outputs.size(), 3u);
    QStringList written;
    for (const QStringList& outputs : host.outputs) {
        for (const QString& output : outputs) {
            written << partialName(output);
            QFile file(written.last());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    launched[1]->end(0);
    settle();
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_TRUE(launched[2]->shared());
    for (const QString& partial : written)
        EXPECT_TRUE(launched[2]->args.contains(partial)) << partial.toStdString();

    launched[2]->say(meterSays("ebur128@tv0", -24));
    launched[2]->end(1);
    settle();
    for (const QString& partial : written)
        EXPECT_FALSE(QFile::exists(partial)) << partial.toStdString();
    ASSERT_EQ(launched.size(), 4u);
    EXPECT_FALSE(launched[3]->args.contains("-map_metadata"));
    EXPECT_TRUE(launched[3]->args.contains(todolist[0]->fullpath));
    EXPECT_FALSE(launched[3]->args.contains(todolist[1]->fullpath));

    runner->stopFF();
    launched[3]->end(0);
    settle();
    EXPECT_EQ(host.ends.back(), PassEnd::Aborted);
    EXPECT_EQ(launched.size(), 4u);
}
