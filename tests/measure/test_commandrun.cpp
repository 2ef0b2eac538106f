// Every kind of built argument list, run with the real ffmpeg on tiny files.

#include "measure/commandbuilder.h"
#include "measure/mixgraph.h"
#include "test_command_ffmpeg.h"
#include "test_command_fixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

using namespace cmdtest;

namespace {

// The integrated loudness is built from 400 ms blocks, so a file has to last longer than that to
// give a value; 0.6 s keeps the many renders quick.
const double kSeconds = 0.6;

// One source entry and what its deliveries must show. make writes the media into the test's own
// folder and returns a reference to a record held in g_clips or g_sets, so the caller does not own
// it.
struct Kind {
    const char* name;
    int channels;
    qint64 timeReference; // the start the deliveries carry
    std::function<ClipInfo&(QTemporaryDir&)> make; // the entry, its files written
};

// Records stay alive for the whole suite: sets point at their members.
std::vector<std::unique_ptr<ClipInfo>> g_clips;
// Filled by setKind, which takes the entry from the set after it has been stored here, not from
// the temporary.
std::vector<MonoSet> g_sets;

// Each record gets its own heap allocation, so the returned reference stays valid when g_clips
// grows and moves its pointers.
ClipInfo& keep(ClipInfo clip)
{
    g_clips.push_back(std::make_unique<ClipInfo>(std::move(clip)));
    return *g_clips.back();
}

// An empty layout writes the tones in the standard order and is still passed on empty to the clip
// record. start counts samples at samrate, not at the delivery rate: 441000 at 44100 is 10 s.
ClipInfo& wavKind(QTemporaryDir& dir, const char* file, const QString& layout, int channels, qint64 start = 0,
    int samrate = 48000)
{
    const QString path = dir.filePath(QString::fromLatin1(file));
    const QStringList labels
        = layout.isEmpty() ? standardOrder(channels) : layoutLabels(Prefs::layoutTable(), layout);
    // The start goes into the file's bext chunk as well as into the record below, so both tell the
    // same start.
    const QStringList bext = {QStringLiteral("-write_bext"), QStringLiteral("1"), QStringLiteral("-metadata"),
        QStringLiteral("time_reference=%1").arg(start)};
    // Ten-channel files are written without a channel layout; the smaller ones carry the one
    // ffmpegLayout gives.
    EXPECT_TRUE(makeTones(path, tonesFor(labels), channels == 10 ? QString() : ffmpegLayout(channels),
        kSeconds, samrate, bext));
    return keep(wavClip(path, channels, kSeconds, layout, start, samrate));
}

// The order of tags is the order of the members, deliberately not the standard one in the kinds
// below. Each member file holds the tone of its own channel, so a swapped channel stays
// recognisable.
ClipInfo& setKind(QTemporaryDir& dir, const QString& group, const QStringList& tags)
{
    g_sets.push_back(monoSet(dir.path(), group, tags, kSeconds));
    for (auto& member : g_sets.back().members)
        EXPECT_TRUE(
            makeTones(member->fullpath, {standardTone(*member->map)}, QStringLiteral("mono"), kSeconds));
    return g_sets.back().entry();
}

// Track 0:0 has 0 channels, which marks the picture; 0:1 is the stereo sound. The start is
// timecode text here instead of a sample count.
ClipInfo& videoKind(QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Film.mov"));
    EXPECT_TRUE(makeVideo(path, {tonesFor({QStringLiteral("L"), QStringLiteral("R")})}, kSeconds));
    return keep(mediaClip(path, {{QStringLiteral("0:0"), 0}, {QStringLiteral("0:1"), 2}}, kSeconds,
        QStringLiteral("Stereo (L R)"), QStringLiteral("01:00:00:00")));
}

// A source starting at 0 is expected to be delivered with time reference 1, while a later sample
// start is kept: 48000 stays 48000, and 441000 at 44.1 kHz becomes 480000. For the video, 3600 s x
// 48000 + 1 = 172800001.
const Kind kKinds[] = {
    {"mono", 1, 48000,
        [](QTemporaryDir& d) -> ClipInfo& { return wavKind(d, "Mono.wav", QString(), 1, 48000); }},
    // 44.1 kHz, starting 10 s in: delivered at 48 kHz, still starting 10 s in.
    {"stereo 44.1 kHz", 2, 480000,
        [](QTemporaryDir& d) -> ClipInfo& { return wavKind(d, "Stereo.wav", QString(), 2, 441000, 44100); }},
    {"5.1 FILM", 6, 1,
        [](QTemporaryDir& d) -> ClipInfo& {
            return wavKind(d, "Film51.wav", QStringLiteral("5.1 FILM (L C R Ls Rs LFE)"), 6);
        }},
    {"7.1 DTS1", 8, 1,
        [](QTemporaryDir& d) -> ClipInfo& {
            return wavKind(d, "Dts71.wav", QStringLiteral("7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"), 8);
        }},
    {"7.1.2 PT", 10, 1,
        [](QTemporaryDir& d) -> ClipInfo& {
            return wavKind(d, "Pt712.wav", QStringLiteral("7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)"), 10);
        }},
    {"stereo set", 2, 1,
        [](QTemporaryDir& d) -> ClipInfo& {
            return setKind(d, QStringLiteral("Duo"), {QStringLiteral("R"), QStringLiteral("L")});
        }},
    {"5.1 set", 6, 1,
        [](QTemporaryDir& d) -> ClipInfo& {
            return setKind(d, QStringLiteral("Six"),
                {QStringLiteral("C"), QStringLiteral("L"), QStringLiteral("LFE"), QStringLiteral("Ls"),
                    QStringLiteral("R"), QStringLiteral("Rs")});
        }},
    // 01:00:00:00 at 25 fps.
    {"stereo video", 2, 172800001, [](QTemporaryDir& d) -> ClipInfo& { return videoKind(d); }},
};

// The test reads these texts itself: "mono" decides about splitting, a leading "32" about stereo,
// and "Inbetween" about the container.
const char* const kFormats[] = {"24 bits Wave interleaved", "24 bits Wave (multi) mono",
    "32 bits Wave interleaved", "32 bits Wave (multi) mono", "Inbetween"};

} // namespace

// The parameter is an index into kKinds, which keeps the std::function and the text pointers out
// of gtest's parameter printing.
class CommandRun : public ::testing::TestWithParam<int> { };

// Follows one entry the way the program would: write the files, analyse, store the loudness in the
// entry, then render it in each format and compare the files with the expected split, container,
// rate and start.
TEST_P(CommandRun, AnalysisAndEveryFormatRunAndDeliver)
{
    const Kind& kind = kKinds[GetParam()];
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::unique_ptr<Prefs> prefs = makePrefs(dir.filePath(QStringLiteral("data")));
    prefs->setText(QStringLiteral("lastinputloc"), dir.path());
    prefs->setFlag(QStringLiteral("skipexisting"), false);

    {
        ClipInfo& entry = kind.make(dir);
        const int n = kind.channels;
        // A mono entry asks for a mapping of two channels, the others for their own count.
        ASSERT_TRUE(setMappings(*prefs, n < 2 ? 2 : n, n < 2 ? 2 : n));

        const FfCommand analysis = buildAnalysis(entry, *prefs);
        const FfRun measured = runFfmpeg(analysis.args);
        ASSERT_EQ(measured.exitCode, 0) << measured.output.right(1500).toStdString();
        const auto loudness = integratedLoudness(measured.output);
        ASSERT_TRUE(loudness.has_value());
        // Silence would measure near -70 LUFS, so this shows that the tones really reached the
        // meter.
        EXPECT_GT(*loudness, -40);
        // Must come before buildRender, which gets this same entry.
        entry.I = *loudness;

        for (const char* format : kFormats) {
            SCOPED_TRACE(format);
            const QString outformat = QString::fromLatin1(format);
            prefs->setText(QStringLiteral("outformat"), outformat);
            // Stereo stays interleaved in the 24-bit mono format, splits in the 32-bit one.
            prefs->setFlag(QStringLiteral("stereoalwayspoly"), !outformat.startsWith(QLatin1String("32")));
            // One folder per format, so that a file left by an earlier format cannot pass for this
            // one's output.
            prefs->setText(QStringLiteral("lastloc"),
                dir.filePath(
                    QStringLiteral("out/") + outformat + QLatin1Char('/') + QString::fromLatin1(kind.name)));
            const FfCommand render = buildRender(entry, *prefs);
            // ffmpeg does not create missing folders, so this has to precede the run.
            ASSERT_TRUE(makeOutputFolder(render));
            const FfRun run = runRender(render);
            ASSERT_EQ(run.exitCode, 0) << render.args.join(QLatin1Char(' ')).toStdString() << "\n"
                                       << run.output.right(1500).toStdString();

            const bool mono = outformat.contains(QLatin1String("mono"));
            // With stereo, the 24-bit mono format has the flag set and gives one two-channel file;
            // the 32-bit one has it cleared and gives two files. 5.1 gives six in both.
            const bool split = mono && n > 1 && !(n == 2 && prefs->flag(QStringLiteral("stereoalwayspoly")));
            const bool mov = outformat == QLatin1String("Inbetween") && entry.tracklist.front().channels == 0;
            EXPECT_EQ(render.outputs.size(), split ? n : 1);
            for (const QString& out : render.outputs) {
                EXPECT_TRUE(QFileInfo::exists(out)) << out.toStdString();
                EXPECT_TRUE(out.endsWith(mov ? QStringLiteral(".mov") : QStringLiteral(".wav")))
                    << out.toStdString();
            }
            // Looks into the first output alone; the others were checked for existence and
            // extension.
            const MediaFacts facts = probe(render.outputs.first());
            ASSERT_TRUE(facts.ok);
            const auto audio = std::find_if(facts.streams.begin(), facts.streams.end(),
                [](const StreamFacts& s) { return s.type == QLatin1String("audio"); });
            ASSERT_NE(audio, facts.streams.end());
            EXPECT_EQ(audio->channels, split ? 1 : n);
            if (mov) {
                EXPECT_TRUE(std::any_of(facts.streams.begin(), facts.streams.end(),
                    [](const StreamFacts& s) { return s.type == QLatin1String("video"); }));
            } else if (outformat != QLatin1String("Inbetween")) {
                // The rate and the start are checked for the wave formats, the start twice: as
                // planned in the command and as ffmpeg wrote it into the file. Inbetween files are
                // left out.
                EXPECT_EQ(audio->samrate, 48000);
                EXPECT_EQ(render.timeReference, kind.timeReference);
                EXPECT_EQ(facts.timeReference, QString::number(kind.timeReference));
            }
        }
    }
}

// gtest accepts letters, digits and underscores in these names, so "5.1 FILM" becomes "5_1_FILM".
// The names must also stay unique after the replacement.
INSTANTIATE_TEST_SUITE_P(Kinds, CommandRun, ::testing::Range(0, static_cast<int>(std::size(kKinds))),
    [](const ::testing::TestParamInfo<int>& info) {
        std::string name = kKinds[info.param].name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });
