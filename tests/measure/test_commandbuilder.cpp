/*
 * Pins down the ffmpeg argument lists, filter graphs and file names that buildAnalysis,
 * buildRender and buildMix make from a clip record and the settings. Most tests follow one path:
 * the fixture loads factory settings, the test builds a clip or a mono set, changes a few
 * settings, calls a builder and compares the FfCommand it returns. Nothing here starts ffmpeg, so
 * paths such as /src and /out need not exist; SkipCheckAndOutputFolder alone creates delivery
 * files, inside the temporary folder. Settings and mappings are read when the command is built, so
 * they have to be in place before the call. Partial names and the working rate are tested without
 * the fixture.
 */
#include "measure/commandbuilder.h"
#include "measure/mixgraph.h"
#include "measure/workingrate.h"
#include "test_command_fixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cmdtest;

namespace {

// The parentheses give the channel order inside the file, and the graphs sort it into L R C LFE Ls
// Rs. In this string L C R Ls Rs LFE sit at 0 to 5, so the sorted map reads 0|2|1|5|3|4. The
// strings are matched as text, so a changed space or letter here changes the expected names and
// graphs too.
const QString kFilm = QStringLiteral("5.1 FILM (L C R Ls Rs LFE)");
// This order already equals the sorted one, so its map is 0 to 5 unchanged.
const QString kItu = QStringLiteral("5.1 ITU (L R C LFE Ls Rs)");
// LFE comes last here, at index 7, and moves to fourth place: the map becomes 0|2|1|7|3|4|5|6.
const QString kDts1 = QStringLiteral("7.1 DTS1 (L C R Ls Rs Lr Rr LFE)");

// The arguments that end an analysis. Video, subtitles and data are switched off and the null
// muxer discards the audio, because the result of a measurement is what ebur128 reports and not a
// file.
QStringList analysisTail()
{
    return {QStringLiteral("-vn"), QStringLiteral("-sn"), QStringLiteral("-dn"), QStringLiteral("-f"),
        QStringLiteral("null"), QStringLiteral("-")};
}

// Returns the argument that follows -filter_complex. Without that option, or if it is the last
// argument, the result is an empty string, so a comparison fails with a readable message and at()
// is not called out of range.
QString graphOf(const FfCommand& cmd)
{
    const qsizetype i = cmd.args.indexOf(QStringLiteral("-filter_complex"));
    return i >= 0 && i + 1 < cmd.args.size() ? cmd.args.at(i + 1) : QString();
}

// GoogleTest builds a new fixture object for each test, so settings and mappings changed in one
// test do not reach the next.
class CommandBuilder : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use prefs
    // without checking it. makePrefs also sets the output folder to /out and the input folder to
    // /src, which the expected paths below rely on.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        prefs = makePrefs(m_dir.path());
    }
    // The builder chooses codec, container and channel split from this text, so it must be spelled
    // exactly like the format name: "24 bits Wave (multi) mono" leads to pcm_s24le and one file
    // per channel.
    void setFormat(const char* format)
    {
        prefs->setText(QStringLiteral("outformat"), QString::fromLatin1(format));
    }

    // Declared before prefs so that it is destroyed after it: the data folder is still there while
    // the settings object goes away.
    QTemporaryDir m_dir;
    std::unique_ptr<Prefs> prefs;
};

} // namespace

// The complete list for the plainest case, compared argument by argument because ffmpeg gives
// position a meaning. -ss stands before -i and so seeks in the input; the -t after the last input
// limits the output. With the factory skips of zero, the whole 12.5 seconds are measured.
TEST_F(CommandBuilder, DefaultSingleFileAnalysisList)
{
    const ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), 2, 12.5);
    const FfCommand cmd = buildAnalysis(clip, *prefs);
    const QStringList expected
        = QStringList {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-ss"),
              QStringLiteral("0.0"), QStringLiteral("-i"), QStringLiteral("/src/Mix.wav"),
              QStringLiteral("-t"), QStringLiteral("12.5"), QStringLiteral("-filter_complex"),
              QStringLiteral("[0:0]channelmap=map=0|1:channel_layout=stereo[mix];"
                             "[mix]ebur128=peak=true")}
        + analysisTail();
    EXPECT_EQ(cmd.args, expected);
    EXPECT_EQ(cmd.jobtype, QStringLiteral("analyze"));
    EXPECT_EQ(cmd.fnIn, QStringLiteral("/src/Mix.wav"));
}

// The measured duration is the length less both skips: 10.0 - 0.5 - 1.5 gives 8.0. An empty skip
// counts as zero, but an empty start is written "0" where the text "0" becomes "0.0".
TEST_F(CommandBuilder, SkipTextsAreWrittenAsNumbers)
{
    const ClipInfo clip = wavClip(QStringLiteral("/src/Mono.wav"), 1, 10.0);
    const struct {
        const char* skipstart;
        const char* skipend;
        const char* ss;
        const char* dur;
    } cases[] = {
        {"0", "0", "0.0", "10.0"},
        {"", "", "0", "10.0"},
        {"2", "", "2.0", "8.0"},
        {"0.5", "1.5", "0.5", "8.0"},
    };
    // Both skips are set in each round, so no value is left over from the row before.
    for (const auto& c : cases) {
        prefs->setText(QStringLiteral("skipstart"), QString::fromLatin1(c.skipstart));
        prefs->setText(QStringLiteral("skipend"), QString::fromLatin1(c.skipend));
        const QStringList args = buildAnalysis(clip, *prefs).args;
        // Starts at 2 to pass over -hide_banner and -nostats; the next six arguments are the seek,
        // the input and the duration.
        EXPECT_EQ(args.mid(2, 6),
            (QStringList {QStringLiteral("-ss"), QString::fromLatin1(c.ss), QStringLiteral("-i"),
                QStringLiteral("/src/Mono.wav"), QStringLiteral("-t"), QString::fromLatin1(c.dur)}))
            << c.skipstart << " / " << c.skipend;
    }
}

// A measurement reorders the file once; a render of more than two channels
// names the layout by position, then copies the stream once per channel and
// pans, the arithmetic its deliveries were proven with.
TEST_F(CommandBuilder, MixGraphsOfSingleFiles)
{
    // In a channelmap, position is the output channel and the number is the input channel. In pan,
    // c1=c2 says the same thing: output 1 takes input 2. The measure and render columns of a row
    // must therefore describe the same order; for FILM, 0|2|1|5|3|4 on one side matches c1=c2,
    // c2=c1, c3=c5, c4=c3, c5=c4 on the other.
    const struct {
        int channels;
        QString layout;
        QString measure;
        QString render;
    } cases[] = {
        // Mono and stereo deliver the same samples either way; only channelmap takes any mask.
        {1, QString(), QStringLiteral("[0:0]channelmap=map=0:channel_layout=mono"),
            QStringLiteral("[0:0]channelmap=map=0:channel_layout=mono")},
        {2, QString(), QStringLiteral("[0:0]channelmap=map=0|1:channel_layout=stereo"),
            QStringLiteral("[0:0]channelmap=map=0|1:channel_layout=stereo")},
        {6, kFilm, QStringLiteral("[0:0]channelmap=map=0|2|1|5|3|4:channel_layout=5.1"),
            QStringLiteral(
                "[0:0]channelmap=map=0|1|2|3|4|5:channel_layout=5.1,asplit=6[s0][s1][s2][s3][s4][s5];"
                "[s0][s1][s2][s3][s4][s5]amix=inputs=6,pan=5.1|c0=c0|c1=c2|c2=c1|c3=c5|c4=c3|c5=c4|")},
        // Already in order, the layout is still named: the file's own mask may say otherwise.
        {6, kItu, QStringLiteral("[0:0]channelmap=map=0|1|2|3|4|5:channel_layout=5.1"),
            QStringLiteral(
                "[0:0]channelmap=map=0|1|2|3|4|5:channel_layout=5.1,asplit=6[s0][s1][s2][s3][s4][s5];"
                "[s0][s1][s2][s3][s4][s5]amix=inputs=6,pan=5.1|c0=c0|c1=c1|c2=c2|c3=c3|c4=c4|c5=c5|")},
        {8, kDts1, QStringLiteral("[0:0]channelmap=map=0|2|1|7|3|4|5|6:channel_layout=7.1"),
            QStringLiteral("[0:0]channelmap=map=0|1|2|3|4|5|6|7:channel_layout=7.1,asplit=8"
                           "[s0][s1][s2][s3][s4][s5][s6][s7];[s0][s1][s2][s3][s4][s5][s6][s7]amix=inputs=8,"
                           "pan=7.1|c0=c0|c1=c2|c2=c1|c3=c7|c4=c3|c5=c4|c6=c5|c7=c6|")},
        // Ten channels: reordered by index into a layout spelled by channel names.
        {10, kPt, QStringLiteral("[0:0]channelmap=map=0|2|1|7|3|4|5|6|8|9:channel_layout=") + kTenLayout,
            QStringLiteral("[0:0]channelmap=map=0|2|1|7|3|4|5|6|8|9:channel_layout=") + kTenLayout},
        // No layout of ours: the channels as they are.
        {4, QString(), QStringLiteral("[0:0]anull"), QStringLiteral("[0:0]anull")},
    };
    for (const auto& c : cases) {
        const ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), c.channels, 5, c.layout);
        // The analysis adds the [mix] label and the ebur128 stage to the bare mix graph, so the
        // table holds only the part before them.
        EXPECT_EQ(
            graphOf(buildAnalysis(clip, *prefs)), c.measure + QStringLiteral("[mix];[mix]ebur128=peak=true"))
            << c.channels << " " << c.layout.toStdString();
        // Asks buildMix directly, since buildRender would add the label and the volume stage to
        // the graph.
        EXPECT_EQ(buildMix(clip, *prefs, {}, {}, MixUse::Render).graph, c.render)
            << c.channels << " " << c.layout.toStdString();
    }
}

// The set is handed over as R, L, so R is the entry, yet L must come first in the arguments.
// amerge numbers its channels by input order, and keeping the order of the members would swap left
// and right.
TEST_F(CommandBuilder, StereoSetTakesInputsInMappingOrder)
{
    MonoSet set = monoSet(
        QStringLiteral("/src"), QStringLiteral("Mix"), {QStringLiteral("R"), QStringLiteral("L")}, 3);
    ASSERT_TRUE(setMappings(*prefs, 2, 2));
    const FfCommand cmd = buildAnalysis(set.entry(), *prefs);
    // Each input has its own -ss and -t. ffmpeg applies an option to the next file named, so one
    // -ss in front would seek in the first member and leave the others unshifted.
    const QStringList expected
        = QStringList {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-ss"),
              QStringLiteral("0.0"), QStringLiteral("-i"), QStringLiteral("/src/Mix.L.wav"),
              QStringLiteral("-t"), QStringLiteral("3.0"), QStringLiteral("-ss"), QStringLiteral("0.0"),
              QStringLiteral("-i"), QStringLiteral("/src/Mix.R.wav"), QStringLiteral("-t"),
              QStringLiteral("3.0"), QStringLiteral("-filter_complex"),
              QStringLiteral("amerge=inputs=2[mix];[mix]ebur128=peak=true")}
        + analysisTail();
    EXPECT_EQ(cmd.args, expected);
    // A set is reported by its group name, without channel tag and extension.
    EXPECT_EQ(cmd.fnIn, QStringLiteral("/src/Mix"));
}

// Graph labels and file tags are two different names for a channel: the seventh output is labelled
// [Lb] in the graph but delivered as Mix.Rsl.wav. The layout is named after amerge because
// channelsplit has to be given the same ten channels in the same order.
TEST_F(CommandBuilder, TenMemberSetIsNamedChannelByChannel)
{
    MonoSet set = monoSet(QStringLiteral("/src"), QStringLiteral("Mix"),
        {QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("C"), QStringLiteral("LFE"),
            QStringLiteral("Ls"), QStringLiteral("Rs"), QStringLiteral("Rsl"), QStringLiteral("Rss"),
            QStringLiteral("Lts"), QStringLiteral("Rts")},
        3);
    ASSERT_TRUE(setMappings(*prefs, 10, 10));
    setFormat("24 bits Wave (multi) mono");
    // Equal to the factory target, so the gain is zero and the graph shows volume=0.0dB. Many
    // tests below set -24.0 for the same reason.
    set.entry().I = -24.0;
    const FfCommand cmd = buildRender(set.entry(), *prefs);
    EXPECT_EQ(graphOf(cmd),
        QStringLiteral("amerge=inputs=10,channelmap=map=0|1|2|3|4|5|6|7|8|9:channel_layout=") + kTenLayout
            + QStringLiteral("[mix];[mix]volume=0.0dB[gained];[gained]channelsplit="
                             "channel_layout=")
            + kTenLayout + QStringLiteral("[L][R][C][LFE][Ls][Rs][Lb][Rb][Lts][Rts]"));
    // Stops the test on a wrong count, because the at() calls below would otherwise run past the
    // list.
    ASSERT_EQ(cmd.outputs.size(), 10);
    EXPECT_EQ(cmd.outputs.at(6), QStringLiteral("/out/Mix/Mix.Rsl.wav"));
    EXPECT_EQ(cmd.outputs.at(9), QStringLiteral("/out/Mix/Mix.Rts.wav"));
}

// The gain is the target less the value in the clip: -24 - (-26.37) = 2.37. The same number has to
// appear in the field, the report line and the volume filter, without stray digits from the
// subtraction; a zero gain is written 0.0.
TEST_F(CommandBuilder, RenderGainAndReportLine)
{
    prefs->set(QStringLiteral("presetDict"), Json {{"DB", "-24"}});
    ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), 2, 3);
    clip.I = -26.37;
    const FfCommand cmd = buildRender(clip, *prefs);
    EXPECT_DOUBLE_EQ(cmd.gain, 2.37);
    EXPECT_EQ(cmd.gainReportLine, QStringLiteral(" Gain change of 2.37 LU"));
    EXPECT_TRUE(graphOf(cmd).endsWith(QStringLiteral("[mix];[mix]volume=2.37dB")));
    clip.I = -24.0;
    EXPECT_EQ(buildRender(clip, *prefs).gainReportLine, QStringLiteral(" Gain change of 0.0 LU"));
}

TEST_F(CommandBuilder, ALimitedRenderAppliesOneGainToEveryChannel)
{
    prefs->set(QStringLiteral("presetDict"), Json {{"DB", "-24"}, {"TP", "-1"}});
    // The side chain: the highest magnitude of any channel and the pilot, at
    // 192 kHz, limited together; the pilot comes back as the gain.
    auto side = [](const QString& peak, const QString& spread) -> QString {
        // The pilot is a constant 0.001 beside the peak channel. alimiter turns both down by the
        // same factor, so dividing the pilot by 0.001 gives that factor: 0.0005 coming back means
        // a gain of 0.5. min(1, ...) keeps resampling ripple from raising the level. level=false
        // turns off the limiter's own make-up gain, which would falsify the factor, and
        // latency=true keeps the gain in time with the signal. Commas inside expressions are
        // escaped, since a bare comma starts the next filter.
        return QStringLiteral("[tpin];[tpin]asplit=2[tpsig][tpside];[tpside]aresample=192000:filter_size=64,"
                              "aeval=exprs=")
            + peak
            + QStringLiteral("|0.001:channel_layout=stereo,alimiter=limit=0.870964:attack=5:release=50:"
                             "level=false:latency=true,aresample=48000:filter_size=64,"
                             "aeval=exprs=min(1\\,val(1)/0.001):channel_layout=mono,")
            + spread + QStringLiteral("[tpgain];[tpsig][tpgain]amultiply");
    };
    ClipInfo stereo = wavClip(QStringLiteral("/src/Mix.wav"), 2, 3);
    stereo.I = -30.0;
    // The verdict in the record switches the limiter on; the preset's TP entry alone does not, as
    // the Correctable case below shows.
    stereo.FatalError = verdict::PeakLimited;
    // The last argument is extra gain in dB. The correction is -24 - (-30) = 6.0, and the volume
    // stage carries 6.0 + 0.5 = 6.5.
    const FfCommand two = buildRender(stereo, currentPassSettings(*prefs), 0.5);
    EXPECT_TRUE(two.limited);
    EXPECT_DOUBLE_EQ(two.gain, 6.0); // the report's correction; the added gain goes before the limiter
    EXPECT_TRUE(graphOf(two).endsWith(QStringLiteral("[mix];[mix]volume=6.5dB")
        + side(QStringLiteral("max(abs(val(0))\\,abs(val(1)))"), QStringLiteral("pan=stereo|c0=c0|c1=c0"))))
        << graphOf(two).toStdString();
    stereo.FatalError = verdict::Correctable;
    EXPECT_FALSE(graphOf(buildRender(stereo, *prefs)).contains(QStringLiteral("alimiter")));

    // Six channels: no limiter per channel, one gain spread over all six.
    ClipInfo five = wavClip(QStringLiteral("/src/Five.wav"), 6, 3, kItu);
    five.I = -30.0;
    five.FatalError = verdict::PeakLimited;
    const QString graph = graphOf(buildRender(five, *prefs));
    EXPECT_EQ(graph.count(QStringLiteral("alimiter")), 1) << graph.toStdString();
    // max takes two values, so six channels need five nested calls. The mono gain is then copied
    // to all six channels, because amultiply multiplies two streams of the same layout channel by
    // channel.
    EXPECT_TRUE(graph.endsWith(
        side(QStringLiteral("max(max(max(max(max(abs(val(0))\\,abs(val(1)))\\,abs(val(2)))\\,abs(val(3)))\\,"
                            "abs(val(4)))\\,abs(val(5)))"),
            QStringLiteral("pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"))))
        << graph.toStdString();
    // Three channels have no layout to name: the gain is spread by count.
    ClipInfo three = wavClip(QStringLiteral("/src/Three.wav"), 3, 3);
    three.I = -30.0;
    three.FatalError = verdict::PeakLimited;
    EXPECT_TRUE(
        graphOf(buildRender(three, *prefs)).contains(QStringLiteral("pan=3c|c0=c0|c1=c0|c2=c0[tpgain]")))
        << graphOf(buildRender(three, *prefs)).toStdString();
}

// The render list has no -ss or -t: skips narrow a measurement, while a delivery keeps its full
// length.
TEST_F(CommandBuilder, DefaultInterleavedRenderList)
{
    ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), 2, 3, QString(), 96000);
    clip.I = -24.0;
    const FfCommand cmd = buildRender(clip, *prefs);
    // ffmpeg writes a hidden name of Tonvale's, which it may always replace:
    // the delivery gets its own name only once it is whole.
    const QStringList expected
        = QStringList {QStringLiteral("-hide_banner"), QStringLiteral("-i"), QStringLiteral("/src/Mix.wav"),
              QStringLiteral("-y"), QStringLiteral("-filter_complex"),
              QStringLiteral("[0:0]channelmap=map=0|1:channel_layout=stereo[mix];"
                             "[mix]volume=0.0dB")}
        + audioOptions(QStringLiteral("pcm_s24le"), 96000)
        + QStringList {QStringLiteral("/out/.Mix.tonvale-partial.wav")};
    EXPECT_EQ(cmd.args, expected);
    // outputs holds the final name and partials the name ffmpeg writes to. The two lists must stay
    // in step, so that a finished partial can be given its own delivery name.
    EXPECT_EQ(cmd.outputs, QStringList {QStringLiteral("/out/Mix.wav")});
    EXPECT_EQ(cmd.partials, QStringList {QStringLiteral("/out/.Mix.tonvale-partial.wav")});
    EXPECT_EQ(cmd.outBase, QStringLiteral("/out/Mix"));
    EXPECT_EQ(cmd.outputFolder, QStringLiteral("/out"));
    EXPECT_EQ(cmd.zipTarget, QString());

    // Keeping or replacing existing deliveries is not decided in the arguments: -y is there either
    // way and concerns the partial name.
    prefs->setFlag(QStringLiteral("skipexisting"), false);
    EXPECT_EQ(buildRender(clip, *prefs).args, expected);
}

// The name gets a leading dot, and the mark goes in front of the last extension, so inner dots
// survive: Mix.LFE.wav becomes .Mix.LFE.tonvale-partial.wav. Keeping the extension matters because
// ffmpeg picks the container from it. A name without an extension simply ends in the mark.
TEST(PartialNames, AreHiddenBesideTheirDeliveryAndKnownAgain)
{
    const struct {
        const char* output;
        const char* partial;
    } cases[] = {
        {"/out/Mix.wav", "/out/.Mix.tonvale-partial.wav"},
        {"/out/Mix/Mix.LFE.wav", "/out/Mix/.Mix.LFE.tonvale-partial.wav"},
        {"/out/Film_5.1 ITU (L R C LFE Ls Rs).mov",
            "/out/.Film_5.1 ITU (L R C LFE Ls Rs).tonvale-partial.mov"},
        {"relative", ".relative.tonvale-partial"},
    };
    // Checks both directions, so that a partial is recognised and a real delivery is not mistaken
    // for one. isPartialName gets the bare file name, without its folder.
    for (const auto& c : cases) {
        EXPECT_EQ(partialName(QString::fromUtf8(c.output)), QString::fromUtf8(c.partial));
        EXPECT_TRUE(isPartialName(QFileInfo(QString::fromUtf8(c.partial)).fileName()));
        EXPECT_FALSE(isPartialName(QFileInfo(QString::fromUtf8(c.output)).fileName()));
    }
    EXPECT_FALSE(isPartialName(QStringLiteral("Mix.tonvale-partial.wav"))); // not hidden: not ours
}

// The members arrive in alphabetical order, with C as the entry, while inputs, labels and outputs
// must all follow the mapping order L R C LFE Ls Rs. Because amerge then delivers the channels
// already sorted, the graph needs no channelmap.
TEST_F(CommandBuilder, SixMemberSetDeliveredAsMonoFilesInItsSubFolder)
{
    MonoSet set = monoSet(QStringLiteral("/src"), QStringLiteral("Mix"),
        {QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("LFE"), QStringLiteral("Ls"),
            QStringLiteral("R"), QStringLiteral("Rs")},
        3);
    // The builder is given the entry alone, so the values for the whole set have to be on that
    // record.
    set.entry().I = -23.0;
    set.entry().tc = qint64(48000);
    ASSERT_TRUE(setMappings(*prefs, 6, 6));
    prefs->set(QStringLiteral("presetDict"), Json {{"DB", "-23"}});
    setFormat("24 bits Wave (multi) mono");
    prefs->setFlag(QStringLiteral("zip"), true);
    const FfCommand cmd = buildRender(set.entry(), *prefs);

    QStringList expected = {QStringLiteral("-hide_banner")};
    for (const char* tag : {"L", "R", "C", "LFE", "Ls", "Rs"})
        expected << QStringLiteral("-i") << QStringLiteral("/src/Mix.%1.wav").arg(QString::fromLatin1(tag));
    expected << QStringLiteral("-y") << QStringLiteral("-filter_complex")
             << QStringLiteral(
                    "amerge=inputs=6[mix];[mix]volume=0.0dB[gained];[gained]channelsplit=channel_layout=5.1"
                    "[L][R][C][LFE][Ls][Rs]");
    QStringList outputs;
    // Codec and metadata options are repeated for each file, because ffmpeg applies output options
    // to the next output only. The final name is appended first, so that outputs.last() is the
    // file whose partial name ends this group of arguments.
    for (const char* tag : {"L", "R", "C", "LFE", "Ls", "Rs"}) {
        const QString key = QString::fromLatin1(tag);
        outputs << QStringLiteral("/out/Mix/Mix.%1.wav").arg(key);
        expected << audioOptions(QStringLiteral("pcm_s24le"), 48000) << QStringLiteral("-map")
                 << QStringLiteral("[%1]").arg(key) << partialName(outputs.last());
    }
    EXPECT_EQ(cmd.args, expected);
    EXPECT_EQ(cmd.outputs, outputs);
    EXPECT_EQ(cmd.outBase, QStringLiteral("/out/Mix/Mix"));
    EXPECT_EQ(cmd.outputFolder, QStringLiteral("/out/Mix"));
    // With several files the sub-folder is zipped as a whole; a single delivery is zipped as a
    // file.
    EXPECT_EQ(cmd.zipTarget, QStringLiteral("/out/Mix"));
}

// More than two channels bring the full mapping name into the file name, so the channel order can
// be read from it; the stereo deliveries above go without. The zip target is the final name, not
// the partial one.
TEST_F(CommandBuilder, InterleavedSixChannelsCarryTheMappingName)
{
    ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), 6, 3, kItu);
    clip.I = -24.0;
    prefs->setFlag(QStringLiteral("zip"), true);
    const FfCommand cmd = buildRender(clip, *prefs);
    EXPECT_EQ(cmd.outputs, QStringList {QStringLiteral("/out/Mix_5.1 ITU (L R C LFE Ls Rs).wav")});
    EXPECT_EQ(cmd.args.last(), QStringLiteral("/out/.Mix_5.1 ITU (L R C LFE Ls Rs).tonvale-partial.wav"));
    EXPECT_EQ(cmd.zipTarget, cmd.outputs.first());
    setFormat("32 bits Wave interleaved");
    EXPECT_TRUE(buildRender(clip, *prefs).args.contains(QStringLiteral("pcm_f32le")));
    // Without the suffix the name falls back to that of the source.
    prefs->setFlag(QStringLiteral("addmappingname"), false);
    EXPECT_EQ(buildRender(clip, *prefs).outputs, QStringList {QStringLiteral("/out/Mix.wav")});
}

// For WAV clips the start is converted to 48 kHz samples, the latency is subtracted, and the
// result is held at 1 or above.
TEST_F(CommandBuilder, TimeReference)
{
    // Worked rows: 500 - 700 would be negative and becomes 1. 441000 * 48000 / 44100 = 480000.
    // 4000000000000000000 at 44.1 kHz gives 4353741496598639456, less 1920000; the product in
    // between does not fit in 64 bits. 9200000000000000000 would convert to about 1.0e19, beyond
    // the qint64 range, and ends at 9000000000000000000.
    const struct {
        qint64 start;
        int samrate;
        const char* latency;
        qint64 expected;
    } cases[] = {
        {500, 48000, "700", 1}, // never below 1
        {48000, 48000, "700", 47300}, // minus the latency
        {441000, 44100, "0", 480000}, // 10 s at 44.1 kHz is 10 s at 48 kHz
        {960000, 96000, "0", 480000}, // 10 s at 96 kHz
        {-1, 48000, "0", 1}, // no start
        {172800000, 48000, "", 172800000}, // empty latency counts as 0
        {4000000000000000000, 44100, "1920000", 4353741496596719456}, // worked out wide
        {9200000000000000000, 44100, "0", 9000000000000000000}, // outside data cannot overflow
        {48000, 48000, "3000000000", 48000}, // no latency in samples: none applied
    };
    for (const auto& c : cases) {
        prefs->setText(QStringLiteral("latency"), QString::fromLatin1(c.latency));
        ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), 2, 3, QString(), c.start, c.samrate);
        clip.I = -24.0;
        const FfCommand cmd = buildRender(clip, *prefs);
        EXPECT_EQ(cmd.timeReference, c.expected) << c.start << "@" << c.samrate;
        // The field and the metadata text must agree, as the text is what ends up in the file.
        EXPECT_TRUE(cmd.args.contains(QStringLiteral("time_reference=%1").arg(c.expected)));
    }
    // A probed file: its timecode at the working rate, as 48 kHz samples.
    prefs->setText(QStringLiteral("latency"), QStringLiteral("1"));
    ClipInfo media = mediaClip(QStringLiteral("/src/Film.mxf"), {{QStringLiteral("0:1"), 2}}, 3,
        QStringLiteral("Stereo (L R)"), QStringLiteral("00:00:01:00"));
    media.I = -24.0;
    // One second of timecode at 25 fps is 48000 samples. The latency of 1 set above would make it
    // 47999, so this also shows that latency is left out for probed files.
    EXPECT_EQ(buildRender(media, *prefs).timeReference, 48000);
    // A project rate of 0 lets the clip's own rate through to the conversion.
    prefs->setText(QStringLiteral("colorsystem"), QStringLiteral("0"));
    media.fps = QStringLiteral("29.97");
    EXPECT_EQ(workingRate(media, *prefs), QStringLiteral("29.97"));
    // The timecode counts 30 frames for its second, and at 29.97 these last 30 * 1001 / 30000 =
    // 1.001 seconds, or 48048 samples.
    EXPECT_EQ(buildRender(media, *prefs).timeReference, 48048);
}

// The zero-channel track marks the file as video and takes no part in the graph.
TEST_F(CommandBuilder, StereoVideoGraphs)
{
    ClipInfo clip = mediaClip(
        QStringLiteral("/src/Film.mov"), {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 2}}, 3);
    clip.I = -24.0;
    // The render merges the track once per channel, giving four channels, of which pan reads 0 and
    // 1 from the first copy. The analysis reads the track once.
    const QString mix = QStringLiteral("[0:1][0:1]amerge=inputs=2,pan=stereo|c0=c0|c1=c1|");
    const FfCommand analysis = buildAnalysis(clip, *prefs);
    EXPECT_EQ(graphOf(analysis),
        QStringLiteral("[0:1]channelmap=map=0|1:channel_layout=stereo[mix];[mix]ebur128=peak=true"));
    EXPECT_TRUE(analysis.hasVideo);
    EXPECT_EQ(analysis.args.mid(analysis.args.size() - 6), analysisTail());
    EXPECT_EQ(graphOf(buildRender(clip, *prefs)), mix + QStringLiteral("[mix];[mix]volume=0.0dB"));
}

TEST_F(CommandBuilder, VideoTracksRouteEachChannelFromItsOwnTrack)
{
    // Three stereo tracks carrying L R, C LFE, Ls Rs. A render reads each channel
    // of a track from the track's first copy in the merged stream; a measurement
    // merges every track once.
    ClipInfo clip = mediaClip(QStringLiteral("/src/Film.mov"),
        {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 2}, {QStringLiteral("0:2"), 2},
            {QStringLiteral("0:3"), 2}},
        3, kFilm);
    // Each stereo track goes in twice, so the tracks start at merged channels 0, 4 and 8. In FILM
    // order the third source channel, R, is the first channel of the second track and is read from
    // c4; LFE is the second channel of the third track, 8 + 1 = c9.
    EXPECT_EQ(buildMix(clip, *prefs, {}, {}, MixUse::Render).graph,
        QStringLiteral("[0:1][0:1][0:2][0:2][0:3][0:3]amerge=inputs=6,"
                       "pan=5.1|c0=c0|c1=c4|c2=c1|c3=c9|c4=c5|c5=c8|"));
    // Merged once each, the three tracks give the six channels in file order, so the usual FILM
    // map applies.
    EXPECT_EQ(graphOf(buildAnalysis(clip, *prefs)),
        QStringLiteral("[0:1][0:2][0:3]amerge=inputs=3,channelmap=map=0|2|1|5|3|4:channel_layout=5.1"
                       "[mix];[mix]ebur128=peak=true"));
    // One ten-channel track would merge 100 channels; it goes in once.
    ClipInfo ten = mediaClip(QStringLiteral("/src/Film.mov"), {{QStringLiteral("0:1"), 10}}, 3, kPt);
    EXPECT_EQ(buildMix(ten, *prefs, {}, {}, MixUse::Render).graph,
        QStringLiteral("[0:1]amerge=inputs=1,channelmap=map=0|2|1|7|3|4|5|6|8|9:channel_layout=")
            + kTenLayout);
    EXPECT_EQ(graphOf(buildAnalysis(ten, *prefs)),
        QStringLiteral("[0:1]channelmap=map=0|2|1|7|3|4|5|6|8|9:channel_layout=") + kTenLayout
            + QStringLiteral("[mix];[mix]ebur128=peak=true"));
    // Fewer channels than the layout has: the missing ones stay silent through pan.
    ClipInfo short51 = mediaClip(QStringLiteral("/src/Film.mov"), {{QStringLiteral("0:1"), 2}}, 3, kItu);
    // pan can leave an output without a source, whereas channelmap would have to name an input
    // channel that the two-channel track does not have.
    EXPECT_EQ(graphOf(buildAnalysis(short51, *prefs)),
        QStringLiteral("[0:1]pan=5.1|c0=c0|c1=c1|[mix];[mix]ebur128=peak=true"));
}

// The container follows the source: a file with a video track becomes a mov with the picture
// encoded again, and a file with sound alone becomes a wav.
TEST_F(CommandBuilder, InbetweenFormats)
{
    setFormat("Inbetween");
    ClipInfo video = mediaClip(
        QStringLiteral("/src/Film.mov"), {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 2}}, 3);
    video.I = -24.0;
    const FfCommand mov = buildRender(video, *prefs);
    // The + 2 passes over -filter_complex and its graph, so every argument after them is compared.
    // These outputs carry no time reference or other metadata.
    EXPECT_EQ(mov.args.mid(mov.args.indexOf(QStringLiteral("-filter_complex")) + 2),
        (QStringList {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
            QStringLiteral("18"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv422p"),
            QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
            QStringLiteral("/out/.Film.tonvale-partial.mov")}));
    ClipInfo audio = mediaClip(QStringLiteral("/src/Song.mp3"), {{QStringLiteral("0:0"), 2}}, 3);
    audio.I = -24.0;
    const FfCommand wav = buildRender(audio, *prefs);
    EXPECT_FALSE(wav.hasVideo);
    EXPECT_EQ(wav.args.mid(wav.args.indexOf(QStringLiteral("-filter_complex")) + 2),
        (QStringList {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-rf64"),
            QStringLiteral("auto"), QStringLiteral("/out/.Song.tonvale-partial.wav")}));
}

// The number of channels and stereoalwayspoly decide together whether a single file is split. The
// flag matters for stereo only: six channels are split although it is set, and mono stays whole
// although it is not.
TEST_F(CommandBuilder, MultiMonoFormatsForSingleFiles)
{
    setFormat("24 bits Wave (multi) mono");
    // Loaded once for all rows, so the stereo split takes its L and R tags while the 5.1 mapping
    // is in place.
    ASSERT_TRUE(setMappings(*prefs, 6, 6));
    const struct {
        int channels;
        QString layout;
        bool stereoalwayspoly;
        QString splitPart;
        QStringList outputs;
    } cases[] = {
        // A multichannel file is split into one file per channel, in its sub-folder.
        {6, kFilm, true,
            QStringLiteral("[gained];[gained]channelsplit=channel_layout=5.1[L][R][C][LFE][Ls][Rs]"),
            {QStringLiteral("/out/Mix/Mix.L.wav"), QStringLiteral("/out/Mix/Mix.R.wav"),
                QStringLiteral("/out/Mix/Mix.C.wav"), QStringLiteral("/out/Mix/Mix.LFE.wav"),
                QStringLiteral("/out/Mix/Mix.Ls.wav"), QStringLiteral("/out/Mix/Mix.Rs.wav")}},
        // Stereo stays interleaved when asked to.
        {2, QString(), true, QString(), {QStringLiteral("/out/Mix.wav")}},
        {2, QString(), false, QStringLiteral("[gained];[gained]channelsplit=channel_layout=stereo[L][R]"),
            {QStringLiteral("/out/Mix/Mix.L.wav"), QStringLiteral("/out/Mix/Mix.R.wav")}},
        // A mono file is one plain mono file.
        {1, QString(), false, QString(), {QStringLiteral("/out/Mix.wav")}},
    };
    for (const auto& c : cases) {
        prefs->setFlag(QStringLiteral("stereoalwayspoly"), c.stereoalwayspoly);
        ClipInfo clip = wavClip(QStringLiteral("/src/Mix.wav"), c.channels, 3, c.layout);
        clip.I = -24.0;
        const FfCommand cmd = buildRender(clip, *prefs);
        EXPECT_TRUE(graphOf(cmd).endsWith(QStringLiteral("volume=0.0dB") + c.splitPart))
            << graphOf(cmd).toStdString();
        EXPECT_EQ(cmd.outputs, c.outputs) << c.channels;
        // Each partial name must appear exactly once; a repeated one would make two channels write
        // the same file.
        for (const QString& out : c.outputs)
            EXPECT_EQ(cmd.args.count(partialName(out)), 1);
        // A split graph has several labelled outputs, and each file needs its own -map to get the
        // right one. A graph with one unlabelled output needs none, since ffmpeg attaches it to
        // the output file itself.
        EXPECT_EQ(cmd.args.count(QStringLiteral("-map")), c.splitPart.isEmpty() ? 0 : c.channels);
    }
}

// By default a set gets a sub-folder named after its group with the dots taken out, while the
// files keep them.
TEST_F(CommandBuilder, OutputPlaces)
{
    setFormat("24 bits Wave (multi) mono");
    ASSERT_TRUE(setMappings(*prefs, 2, 2));
    prefs->setFlag(QStringLiteral("stereoalwayspoly"), false);
    // A set's group name keeps its dots in the file names.
    MonoSet set = monoSet(QStringLiteral("/src/reel1"), QStringLiteral("My.Film.Mix"),
        {QStringLiteral("L"), QStringLiteral("R")}, 3);
    set.entry().I = -24.0;
    EXPECT_EQ(buildRender(set.entry(), *prefs).outputs,
        (QStringList {QStringLiteral("/out/MyFilmMix/My.Film.Mix.L.wav"),
            QStringLiteral("/out/MyFilmMix/My.Film.Mix.R.wav")}));
    // With retainSub the folder below the input folder is carried over: /src/reel1 seen from /src
    // is reel1, which gives /out/reel1.
    prefs->setFlag(QStringLiteral("placeinsub"), false);
    prefs->setFlag(QStringLiteral("retainSub"), true);
    EXPECT_EQ(buildRender(set.entry(), *prefs).outputs,
        (QStringList {
            QStringLiteral("/out/reel1/My.Film.Mix.L.wav"), QStringLiteral("/out/reel1/My.Film.Mix.R.wav")}));
    // A source outside the input folder never leads outside the output folder.
    prefs->setText(QStringLiteral("lastinputloc"), QStringLiteral("/elsewhere/deep"));
    // Seen from /elsewhere/deep the source would be ../../src/reel1, which climbs out of /out, so
    // the files go straight into /out.
    EXPECT_EQ(buildRender(set.entry(), *prefs).outputs,
        (QStringList {QStringLiteral("/out/My.Film.Mix.L.wav"), QStringLiteral("/out/My.Film.Mix.R.wav")}));
}

// Works with real files, so the output folder is moved into the temporary one. It lies two levels
// deep and neither level exists yet, which makes makeOutputFolder create the whole path.
TEST_F(CommandBuilder, SkipCheckAndOutputFolder)
{
    ClipInfo clip = wavClip(m_dir.filePath(QStringLiteral("Mix.wav")), 2, 3);
    clip.I = -24.0;
    prefs->setText(QStringLiteral("lastloc"), m_dir.filePath(QStringLiteral("out/deeper")));
    const FfCommand cmd = buildRender(clip, *prefs);
    EXPECT_FALSE(everyOutputExists(cmd));
    // Has to come before the file is opened, because QFile creates files but no folders.
    ASSERT_TRUE(makeOutputFolder(cmd));
    QFile file(cmd.outputs.first());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The file is empty, so existence alone counts here and not size or content.
    EXPECT_TRUE(everyOutputExists(cmd));
    // A set of which some files are there is no delivery to keep.
    ASSERT_TRUE(setMappings(*prefs, 2, 2));
    setFormat("24 bits Wave (multi) mono");
    prefs->setFlag(QStringLiteral("stereoalwayspoly"), false);
    const FfCommand set = buildRender(clip, *prefs);
    ASSERT_EQ(set.outputs.size(), 2);
    // The split delivery has its own sub-folder, so the folder made for the first command is not
    // enough.
    ASSERT_TRUE(makeOutputFolder(set));
    QFile left(set.outputs.first());
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.close();
    EXPECT_FALSE(everyOutputExists(set));
}

// The rate is chosen in steps: a project rate other than 0 wins, then the clip's fps, then its
// fnfps, and "unknown" if none is there. Each step below adds a stronger source to the same clip,
// so the order of the lines matters. The text is passed on unchanged, as "29.97d" keeps its d.
TEST(WorkingRate, FollowsTheProjectRateThenTheClip)
{
    ClipInfo clip;
    EXPECT_EQ(workingRate(clip, QStringLiteral("25")), QStringLiteral("25"));
    EXPECT_EQ(workingRate(clip, QStringLiteral("0")), QStringLiteral("unknown"));
    clip.fnfps = QStringLiteral("24");
    EXPECT_EQ(workingRate(clip, QStringLiteral("0")), QStringLiteral("24"));
    clip.fps = QStringLiteral("29.97d");
    EXPECT_EQ(workingRate(clip, QStringLiteral("0")), QStringLiteral("29.97d"));
    EXPECT_EQ(workingRate(clip, QStringLiteral("50")), QStringLiteral("50"));
}
