// The built graphs measured with the real ffmpeg: they must give the loudness
// ebur128 gives on the same channels in the standard order.

#include "measure/commandbuilder.h"
#include "measure/mixgraph.h"
#include "test_command_ffmpeg.h"
#include "test_command_fixtures.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

using namespace cmdtest;

namespace {

QStringList labelsOf(const QString& layout)
{
    return layoutLabels(Prefs::layoutTable(), layout);
}

std::optional<double> measure(const FfCommand& cmd)
{
    const FfRun run = runFfmpeg(cmd.args);
    EXPECT_EQ(run.exitCode, 0) << run.output.right(2000).toStdString();
    return run.exitCode == 0 ? integratedLoudness(run.output) : std::nullopt;
}

class CommandLoudness : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        prefs = makePrefs(m_dir.filePath(QStringLiteral("data")));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The standard-order file of n channels, measured with a plain ebur128.
    double reference(int n)
    {
        const QString file = path(QStringLiteral("reference%1.wav").arg(n));
        const QString layout = n == 10 ? kTenLayout : ffmpegLayout(n);
        EXPECT_TRUE(makeTones(file, tonesFor(standardOrder(n)), layout));
        const auto loudness = plainLoudness(file);
        EXPECT_TRUE(loudness.has_value());
        return loudness.value_or(1000);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Prefs> prefs;
};

} // namespace

// amix is fed the same stream once per channel; with its inputs normalised it
// divides their sum by their number, so the mix is the stream itself.
TEST_F(CommandLoudness, AnalysisGraphsMeasureLikePlainEbur128)
{
    const struct {
        const char* name;
        int channels;
        QString layout; // the file's channel order, from the layout table
        QString storedAs; // the layout written into the file ("" none)
    } cases[] = {
        {"mono", 1, QStringLiteral("Mono"), QStringLiteral("mono")},
        {"stereo", 2, QStringLiteral("Stereo (L R)"), QStringLiteral("stereo")},
        {"5.1 FILM", 6, QStringLiteral("5.1 FILM (L C R Ls Rs LFE)"), QStringLiteral("5.1")},
        {"5.1 ITU", 6, QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"), QStringLiteral("5.1")},
        {"5.1 DTS", 6, QStringLiteral("5.1 DTS (L R Ls Rs C LFE)"), QString()},
        {"7.1 DTS1", 8, QStringLiteral("7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"), QStringLiteral("7.1")},
        {"7.1.2 PT", 10, kPt, QString()},
    };
    for (const auto& c : cases) {
        const double expected = reference(c.channels);
        const QString file
            = path(QStringLiteral("%1.wav").arg(QString::fromLatin1(c.name).remove(QLatin1Char(' '))));
        ASSERT_TRUE(makeTones(file, tonesFor(labelsOf(c.layout)), c.storedAs)) << c.name;
        const ClipInfo clip = wavClip(file, c.channels, 1.0, c.layout);
        const auto measured = measure(buildAnalysis(clip, *prefs));
        ASSERT_TRUE(measured.has_value()) << c.name;
        std::cout << "[loudness] " << c.name << ": built graph " << *measured << " LUFS, plain ebur128 "
                  << expected << " LUFS\n";
        EXPECT_NEAR(*measured, expected, 0.1) << c.name;
    }

    // The check can tell: a FILM file read as ITU puts the LFE on a surround.
    const ClipInfo misread
        = wavClip(path(QStringLiteral("5.1FILM.wav")), 6, 1.0, QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    const auto wrong = measure(buildAnalysis(misread, *prefs));
    ASSERT_TRUE(wrong.has_value());
    std::cout << "[loudness] 5.1 FILM read as ITU: " << *wrong << " LUFS\n";
    EXPECT_GT(std::abs(*wrong - reference(6)), 0.5);
}

TEST_F(CommandLoudness, SetsAndVideoTracksMeasureLikePlainEbur128)
{
    const double expected = reference(6);

    MonoSet set = monoSet(m_dir.path(), QStringLiteral("Mix"),
        {QStringLiteral("Rs"), QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("LFE"),
            QStringLiteral("Ls"), QStringLiteral("R")},
        1.0);
    for (auto& member : set.members)
        ASSERT_TRUE(makeTones(member->fullpath, {standardTone(*member->map)}, QStringLiteral("mono")));
    ASSERT_TRUE(setMappings(*prefs, 6, 6));
    const auto fromSet = measure(buildAnalysis(set.entry(), *prefs));

    // Three stereo tracks: L R, C LFE, Ls Rs.
    const QString film = path(QStringLiteral("tracks.mov"));
    ASSERT_TRUE(makeVideo(film,
        {tonesFor({QStringLiteral("L"), QStringLiteral("R")}),
            tonesFor({QStringLiteral("C"), QStringLiteral("LFE")}),
            tonesFor({QStringLiteral("Ls"), QStringLiteral("Rs")})}));
    const ClipInfo video = mediaClip(film,
        {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 2}, {QStringLiteral("0:2"), 2},
            {QStringLiteral("0:3"), 2}},
        1.0, QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    const auto fromVideo = measure(buildAnalysis(video, *prefs));

    ASSERT_TRUE(fromSet && fromVideo);
    std::cout << "[loudness] 6-member set " << *fromSet << ", three stereo tracks " << *fromVideo
              << ", plain 5.1 " << expected << " LUFS\n";
    EXPECT_NEAR(*fromSet, expected, 0.1);
    EXPECT_NEAR(*fromVideo, expected, 0.1);
}

// Ten channels: the LFE must carry no weight and the surrounds theirs. A source
// where only the LFE sounds measures as silence (-70 LUFS is ebur128's floor).
TEST_F(CommandLoudness, TenChannelsLeaveTheLfeOut)
{
    const QStringList pt = labelsOf(kPt);
    auto only = [&](const QString& label) {
        std::vector<Tone> tones = tonesFor(pt);
        for (qsizetype i = 0; i < pt.size(); ++i) {
            if (pt.at(i) != label)
                tones[static_cast<size_t>(i)].amplitude = 0;
        }
        return tones;
    };
    const Tone lfe = standardTone(QStringLiteral("LFE"));

    // What the LFE tone measures when it is counted like any other channel.
    const QString counted = path(QStringLiteral("lfe-as-front.wav"));
    ASSERT_TRUE(makeTones(counted, {lfe}, QStringLiteral("mono")));
    const auto asFront = plainLoudness(counted);
    ASSERT_TRUE(asFront.has_value());

    // Single files without a channel mask, in Pro Tools order.
    const QString lfeOnly = path(QStringLiteral("lfe-only.wav"));
    const QString topOnly = path(QStringLiteral("lts-only.wav"));
    ASSERT_TRUE(makeTones(lfeOnly, only(QStringLiteral("LFE")), QString()));
    ASSERT_TRUE(makeTones(topOnly, only(QStringLiteral("Lts")), QString()));
    const auto lfeMeasured = measure(buildAnalysis(wavClip(lfeOnly, 10, 1.0, kPt), *prefs));
    const auto topMeasured = measure(buildAnalysis(wavClip(topOnly, 10, 1.0, kPt), *prefs));

    // The same as a ten-member set and as one ten-channel track of a video.
    QStringList tags = {QStringLiteral("L"), QStringLiteral("R"), QStringLiteral("C"), QStringLiteral("LFE"),
        QStringLiteral("Ls"), QStringLiteral("Rs"), QStringLiteral("Rsl"), QStringLiteral("Rss"),
        QStringLiteral("Lts"), QStringLiteral("Rts")};
    MonoSet set = monoSet(m_dir.path(), QStringLiteral("Set"), tags, 1.0);
    for (auto& member : set.members) {
        Tone tone = lfe;
        tone.amplitude = *member->map == QLatin1String("LFE") ? lfe.amplitude : 0;
        ASSERT_TRUE(makeTones(member->fullpath, {tone}, QStringLiteral("mono")));
    }
    ASSERT_TRUE(setMappings(*prefs, 10, 10));
    const auto setMeasured = measure(buildAnalysis(set.entry(), *prefs));

    const QString film = path(QStringLiteral("ten.mov"));
    ASSERT_TRUE(makeVideo(film, {only(QStringLiteral("LFE"))}));
    const auto videoMeasured = measure(buildAnalysis(
        mediaClip(film, {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 10}}, 1.0, kPt), *prefs));

    ASSERT_TRUE(lfeMeasured && topMeasured && setMeasured && videoMeasured);
    std::cout << "[lfe] LFE tone counted as a front channel " << *asFront
              << " LUFS; ten channels, LFE only: file " << *lfeMeasured << ", set " << *setMeasured
              << ", video " << *videoMeasured << " LUFS; Lts only " << *topMeasured << " LUFS\n";
    EXPECT_LE(*lfeMeasured, -69.9);
    EXPECT_LE(*setMeasured, -69.9);
    EXPECT_LE(*videoMeasured, -69.9);
    EXPECT_GT(*asFront, -30);
    EXPECT_GT(*topMeasured, -40);

    // Delivered one file per channel, the LFE lands in the LFE file and nowhere
    // else (measured by its peak: the file is marked LFE, so its loudness is nil).
    prefs->setText(QStringLiteral("outformat"), QStringLiteral("32 bits Wave (multi) mono"));
    prefs->setText(QStringLiteral("lastloc"), path(QStringLiteral("out")));
    prefs->setText(QStringLiteral("lastinputloc"), m_dir.path());
    ClipInfo single = wavClip(lfeOnly, 10, 1.0, kPt);
    single.I = -24.0;
    const FfCommand render = buildRender(single, *prefs);
    ASSERT_TRUE(makeOutputFolder(render));
    ASSERT_EQ(runRender(render).exitCode, 0);
    ASSERT_EQ(render.outputs.size(), 10);
    const double lfePeak = 20 * std::log10(lfe.amplitude);
    for (const QString& out : render.outputs) {
        const Measurement m = plainMeasurement(out);
        ASSERT_TRUE(m.peak.has_value()) << out.toStdString();
        if (out.endsWith(QStringLiteral(".LFE.wav")))
            EXPECT_NEAR(*m.peak, lfePeak, 0.3);
        else
            EXPECT_LT(*m.peak, -100) << out.toStdString();
    }
}
