/*
 * Checks how ffprobe's answers become ClipInfo fields, at two levels. The Probe tests hand made-up
 * JSON to analyseprobe and rate texts to probeFramerate, so they run no tool and can cover answers
 * that are hard to get from real files. The ProbeFiles tests have ffmpeg make real media and send
 * it through makeClip, which runs ffprobe. Those files live in one directory shared by the suite
 * and are made on first use, so the tests can run in any order or alone.
 */
#include "media/clipreader.h"
#include "media/probe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using Tracks = std::vector<Track>;

// Builds the expected entry for a stream: the file's input number 0, a colon and the stream index.
// Video streams are expected with 0 channels.
Track track(int index, int channels)
{
    return Track {QStringLiteral("0:%1").arg(index), channels};
}

Json stream(int index, const char* type, const Json& extra = Json::object())
{
    Json s = {{"index", index}, {"codec_type", type}};
    // Keys in extra replace those of the same name at the top level; nested objects are not
    // merged.
    s.update(extra);
    return s;
}

Json video(int index, const char* rate, const Json& extra = Json::object())
{
    Json s = stream(index, "video", {{"r_frame_rate", rate}});
    s.update(extra);
    return s;
}

Json audio(int index, int channels)
{
    return stream(index, "audio", {{"channels", channels}});
}

// A vector, not a Json: "{one}" would copy the one stream instead of listing it.
Json answer(const Json& formatTags, const std::vector<Json>& streams)
{
    // The duration is a text, as ffprobe writes it in JSON, so the parsing of that text is tested
    // as well.
    Json format = {{"duration", "12.500000"}};
    // Without tags the key is left out altogether, so these cases also cover an answer that has no
    // tags object.
    if (!formatTags.empty())
        format["tags"] = formatTags;
    return Json {{"format", format}, {"streams", streams}};
}

Json tcTag(const char* tc)
{
    // The outer braces make the object and the inner ones its key and value pair; the result is
    // meant as the extra argument of stream or video.
    return {{"tags", {{"timecode", tc}}}};
}

} // namespace

// The fraction is divided and matched to a known rate name; a value that matches none keeps its
// decimal text, as 15/1 gives 15.0. No rate comes back for a zero denominator, for text that is no
// number, or for a lone number without a slash.
TEST(Probe, FrameRateTexts)
{
    const struct {
        const char* r;
        std::optional<QString> rate;
    } cases[] = {
        {"25/1", QStringLiteral("25")},
        {"30000/1001", QStringLiteral("29.97")},
        {"24000/1001", QStringLiteral("23.976")},
        {"60000/1001", QStringLiteral("59.94")},
        {"48000/1001", QStringLiteral("47.952")},
        {"30/1", QStringLiteral("30")},
        {"48/1", QStringLiteral("48")},
        {"50/1", QStringLiteral("50")},
        {"60/1", QStringLiteral("60")},
        {"24/1", QStringLiteral("24")},
        {"240/1", QStringLiteral("24")}, // "240.0" holds "24"
        {"15/1", QStringLiteral("15.0")},
        {"0/0", std::nullopt},
        {"1/0", std::nullopt},
        {"", std::nullopt},
        {"twenty/1", std::nullopt},
        {"25", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(probeFramerate(QString::fromLatin1(c.r)), c.rate) << c.r;
}

// The cases pin an order of precedence. The artist tag supplies the timecode only if title, album
// and artist are all there and artist holds an '='. Otherwise the container's timecode counts
// unless it is zero, then the first stream that has one, and failing that 00:00:00:00. Drop-frame
// follows the source: the album text for tagged files, a ';' in the timecode for the others.
TEST(Probe, AnswersBecomeRecordFields)
{
    const struct {
        const char* name;
        Json answer;
        ClipStart tc;
        QString fps;
        // An hour of drop-frame skips 2 numbers in 54 of its 60 minutes, so 01:00:00;00 is frame
        // 108000 - 108 = 107892, and 107892 / 30 * 1.001 = 3599.9964 s. Counted without drops it
        // is 3603.6 s. A clip whose rate is unknown has -1.0.
        double startSecs;
        Tracks tracks;
    } cases[] = {
        {"container timecode, drop-frame by ';'",
            answer({{"timecode", "01:00:00;00"}}, {video(0, "30000/1001"), audio(1, 2)}),
            QStringLiteral("01:00:00;00"), QStringLiteral("29.97d"), 107892 / 30.0 * 1.001,
            {track(0, 0), track(1, 2)}},
        {"no timecode at 25", answer({}, {video(0, "25/1")}), QStringLiteral("00:00:00:00"),
            QStringLiteral("25"), 0.0, {track(0, 0)}},
        {"timecode only on the data stream",
            answer({}, {video(0, "25/1"), stream(1, "data", tcTag("00:00:10:00"))}),
            QStringLiteral("00:00:10:00"), QStringLiteral("25"), 10.0, {track(0, 0)}},
        {"first stream tag in probe order",
            answer({}, {video(0, "25/1", tcTag("00:00:02:00")), stream(1, "data", tcTag("00:00:03:00"))}),
            QStringLiteral("00:00:02:00"), QStringLiteral("25"), 2.0, {track(0, 0)}},
        {"a zero container tag gives way to a stream's",
            answer({{"timecode", "00:00:00:00"}}, {video(0, "25/1", tcTag("00:00:01:00"))}),
            QStringLiteral("00:00:01:00"), QStringLiteral("25"), 1.0, {track(0, 0)}},
        {"artist tag beats the container timecode",
            answer(
                {{"timecode", "01:00:00:00"}, {"title", "t"}, {"album", "a"}, {"artist", "TC=10:00:00:00"}},
                {video(0, "25/1")}),
            QStringLiteral("10:00:00:00"), QStringLiteral("25"), 36000.0, {track(0, 0)}},
        {"artist text up to the next '='",
            answer({{"title", "t"}, {"album", "a"}, {"artist", "TC=10:00:00:00=x"}}, {video(0, "25/1")}),
            QStringLiteral("10:00:00:00"), QStringLiteral("25"), 36000.0, {track(0, 0)}},
        {"artist without '=' is no timecode",
            answer({{"timecode", "01:00:00:00"}, {"title", "t"}, {"album", "a"}, {"artist", "Band"}},
                {video(0, "25/1")}),
            QStringLiteral("01:00:00:00"), QStringLiteral("25"), 3600.0, {track(0, 0)}},
        {"two of the three tags are not enough",
            answer({{"timecode", "01:00:00:00"}, {"album", "a"}, {"artist", "TC=10:00:00:00"}},
                {video(0, "25/1")}),
            QStringLiteral("01:00:00:00"), QStringLiteral("25"), 3600.0, {track(0, 0)}},
        {"tagged: drop-frame from the album's '-d'",
            answer({{"title", "t"}, {"album", "FPS=29.97-DF"}, {"artist", "TC=01:00:00:00"}},
                {video(0, "30000/1001")}),
            QStringLiteral("01:00:00:00"), QStringLiteral("29.97d"), 107892 / 30.0 * 1.001, {track(0, 0)}},
        {"tagged: ';' alone is no drop-frame",
            answer({{"title", "t"}, {"album", "FPS=29.97"}, {"artist", "TC=01:00:00;00"}},
                {video(0, "30000/1001")}),
            QStringLiteral("01:00:00;00"), QStringLiteral("29.97"), 108000 / 30.0 * 1.001, {track(0, 0)}},
        {"untagged ';' marks any rate", answer({{"timecode", "00:00:01;00"}}, {video(0, "25/1")}),
            QStringLiteral("00:00:01;00"), QStringLiteral("25d"), 1.0, {track(0, 0)}},
        {"240/1 reads as 24", answer({}, {video(0, "240/1")}), QStringLiteral("00:00:00:00"),
            QStringLiteral("24"), 0.0, {track(0, 0)}},
        {"15/1 stays 15.0", answer({{"timecode", "00:00:01:00"}}, {video(0, "15/1")}),
            QStringLiteral("00:00:01:00"), QStringLiteral("15.0"), 1.001, {track(0, 0)}},
        {"0/0 has no rate", answer({{"timecode", "nonsense"}}, {video(0, "0/0"), audio(1, 6)}),
            QStringLiteral("nonsense"), QStringLiteral("unknown"), -1.0, {track(0, 0), track(1, 6)}},
        {"the last video stream stands", answer({}, {video(0, "25/1"), video(1, "30000/1001")}),
            QStringLiteral("00:00:00:00"), QStringLiteral("29.97"), 0.0, {track(0, 0), track(1, 0)}},
        {"audio only keeps any timecode text", answer({{"timecode", "not a timecode"}}, {audio(0, 2)}),
            QStringLiteral("not a timecode"), QStringLiteral("unknown"), -1.0, {track(0, 2)}},
        {"cover art is no video",
            answer({}, {audio(0, 2), video(1, "90000/1", {{"disposition", {{"attached_pic", 1}}}})}),
            QStringLiteral("00:00:00:00"), QStringLiteral("unknown"), -1.0, {track(0, 2)}},
        {"other stream types are passed over",
            answer({}, {stream(0, "subtitle"), audio(1, 1), stream(2, "data")}),
            QStringLiteral("00:00:00:00"), QStringLiteral("unknown"), -1.0, {track(1, 1)}},
    };
    for (const auto& c : cases) {
        ClipInfo clip;
        // Set to a known value, so the check below shows that analyseprobe leaves the sample rate
        // alone.
        clip.samrate = 0;
        const Status read = analyseprobe(clip, c.answer);
        ASSERT_TRUE(read) << c.name << ": " << read.error().toStdString();
        EXPECT_EQ(clip.tc, c.tc) << c.name;
        EXPECT_EQ(clip.fps, c.fps) << c.name;
        // Compared with a tolerance because the pull-down factor 1.001 has no exact binary form.
        EXPECT_NEAR(clip.startSecs, c.startSecs, 1e-9) << c.name;
        EXPECT_EQ(clip.tracklist, c.tracks) << c.name;
        EXPECT_EQ(clip.length, 12.5) << c.name;
        EXPECT_EQ(clip.dur, 12.5) << c.name;
        EXPECT_EQ(clip.samrate, 0) << c.name;
        EXPECT_EQ(clip.dursam, 0.0) << c.name;
    }
}

// An answer is refused when something the record needs is missing. A timecode that cannot be read
// is refused only where there is a frame rate to count it with; the audio-only and 0/0 cases above
// keep such text as it is.
TEST(Probe, UnusableAnswersAreRefused)
{
    Json noDuration = answer({}, {audio(0, 2)});
    // Removed here because answer() puts a duration into whatever it builds.
    noDuration["format"].erase("duration");
    Json naDuration = answer({}, {audio(0, 2)});
    naDuration["format"]["duration"] = "N/A";
    const struct {
        const char* name;
        Json answer;
        const char* reason;
    } cases[] = {
        {"empty object", Json::object(), "no usable answer"},
        {"not an object", Json::array(), "no usable answer"},
        {"no streams", Json {{"format", {{"duration", "1.0"}}}}, "no stream list"},
        {"no duration", noDuration, "no duration"},
        {"duration N/A", naDuration, "no duration"},
        {"audio without channels", answer({}, {stream(0, "audio")}), "channel count"},
        {"stream without index", answer({}, {Json {{"codec_type", "audio"}, {"channels", 2}}}), "index"},
        {"video with an unreadable timecode", answer({{"timecode", "10:00"}}, {video(0, "25/1")}), "10:00"},
    };
    for (const auto& c : cases) {
        ClipInfo clip;
        const Status read = analyseprobe(clip, c.answer);
        ASSERT_FALSE(read) << c.name;
        // Only a telling part of the message is compared, so its wording can change around it.
        EXPECT_TRUE(read.error().contains(QLatin1String(c.reason)))
            << c.name << ": " << read.error().toStdString();
    }
}

// Files made by the real ffmpeg from its generated sources, each when a test
// first needs it. Arguments are separated by "|".
class ProbeFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so files already made serve the later tests.
    static void SetUpTestSuite() { s_dir = std::make_unique<QTemporaryDir>(); }
    // Destroying the QTemporaryDir deletes the media files; done here, it does not wait for static
    // destruction at program exit.
    static void TearDownTestSuite() { s_dir.reset(); }

    static QString path(const QString& name) { return s_dir->filePath(name); }

    // Returns true once the named file exists, running ffmpeg only if it does not. The name must
    // be a key of the recipes, or at() throws.
    static bool make(const QString& name)
    {
        static const char* const video = "-f|lavfi|-i|testsrc=size=64x48:duration=1:rate=";
        // Starts with a separator so it can follow another input. Recipes that begin with the tone
        // cut it off with mid(1), or split would yield an empty first argument.
        static const char* const tone = "|-f|lavfi|-i|sine=duration=1";
        static const std::map<QString, QString> recipes = {
            {"df.mov", video + QStringLiteral("30000/1001") + tone + "|-timecode|01:00:00;00|-c:v|mpeg4"},
            {"plain.mov", video + QStringLiteral("25|-c:v|mpeg4")},
            {"stereo.mp3", QString::fromLatin1(tone).mid(1) + "|-ac|2"},
            {"cover.mp3",
                QString::fromLatin1(tone).mid(1)
                    + "|-f|lavfi|-i|color=c=red:s=32x32:d=1|-map|0:a|-map|1:v|-frames:v|1|-ac|2"
                      "|-c:v|mjpeg|-disposition:v|attached_pic"},
            {"two.mkv",
                video + QStringLiteral("25") + tone + tone + "|-map|0|-map|1|-map|2|-ac|2|-c:v|mpeg4"},
            {"tagged.mov",
                video + QStringLiteral("25|-metadata|title=Take 3|-metadata|album=FPS=25")
                    + "|-metadata|artist=TC=10:00:00:00|-timecode|01:00:00:00|-c:v|mpeg4"},
        };
        if (QFile::exists(path(name)))
            return true;
        QProcess ffmpeg;
        // QProcess passes the list on without a shell, so an argument with a space, such as the
        // title, stays whole. The output path is added after the split, so a '|' in it would do no
        // harm.
        ffmpeg.start(QStringLiteral("ffmpeg"),
            QStringLiteral("-v|error|-y|").append(recipes.at(name)).split(QLatin1Char('|'))
                + QStringList {path(name)});
        // waitForFinished is false on a timeout after 60 s and also when ffmpeg could not be
        // started; the exit status is checked too because a crashed process has no meaningful exit
        // code.
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit
            && ffmpeg.exitCode() == 0;
    }

    // Makes the file if needed and loads it with a default context. Null on failure, so each
    // caller asserts the pointer first.
    static std::unique_ptr<ClipInfo> probe(const QString& name)
    {
        EXPECT_TRUE(make(name)) << "ffmpeg could not make " << name.toStdString();
        auto clip = makeClip(path(name), ClipContext {});
        EXPECT_TRUE(clip) << name.toStdString() << ": " << clip.error().toStdString();
        return clip ? std::move(*clip) : nullptr;
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> ProbeFiles::s_dir;

TEST_F(ProbeFiles, MovWithDropFrameTimecode)
{
    const auto clip = probe(QStringLiteral("df.mov"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->ext, QStringLiteral(".mov"));
    EXPECT_EQ(clip->fps, QStringLiteral("29.97d"));
    EXPECT_EQ(clip->tc, ClipStart(QStringLiteral("01:00:00;00")));
    // The same 107892 frames as in the table above, here counted from a real file.
    EXPECT_NEAR(clip->startSecs, 3599.9964, 1e-4);
    // The sine source is mono, hence 1 channel. The timecode track of the MOV is a data stream and
    // gets no entry.
    EXPECT_EQ(clip->tracklist, (Tracks {track(0, 0), track(1, 1)}));
    EXPECT_EQ(clip->numchan, 1);
    // The tolerance is needed because a whole number of frames at 30000/1001 does not last exactly
    // one second.
    EXPECT_NEAR(clip->length, 1.0, 0.05);
    EXPECT_EQ(clip->samrate, 0);
}

TEST_F(ProbeFiles, MovWithoutTimecode)
{
    const auto clip = probe(QStringLiteral("plain.mov"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->tc, ClipStart(QStringLiteral("00:00:00:00")));
    EXPECT_EQ(clip->fps, QStringLiteral("25"));
    EXPECT_EQ(clip->startSecs, 0.0);
    // With no audio stream the channel sum is 0, and the clip still loads.
    EXPECT_EQ(clip->numchan, 0);
}

// Both files must give the same record: the cover picture is a video stream to ffprobe, but its
// attached_pic mark keeps it out of the track list and from setting a rate.
TEST_F(ProbeFiles, Mp3HasNoVideo)
{
    for (const QString& name : {QStringLiteral("stereo.mp3"), QStringLiteral("cover.mp3")}) {
        const auto clip = probe(name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->fps, QStringLiteral("unknown")) << name.toStdString();
        EXPECT_EQ(clip->startSecs, -1.0) << name.toStdString();
        EXPECT_EQ(clip->tracklist, (Tracks {track(0, 2)})) << name.toStdString();
        EXPECT_EQ(clip->numchan, 2) << name.toStdString();
        EXPECT_EQ(clip->samrate, 0) << name.toStdString();
        EXPECT_EQ(clip->tc, ClipStart(QStringLiteral("00:00:00:00"))) << name.toStdString();
        // dur is optional, so it is asserted before it is dereferenced.
        ASSERT_TRUE(clip->dur) << name.toStdString();
        EXPECT_GT(*clip->dur, 0.9) << name.toStdString();
    }
}

TEST_F(ProbeFiles, MkvWithTwoStereoStreams)
{
    const auto clip = probe(QStringLiteral("two.mkv"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->tracklist, (Tracks {track(0, 0), track(1, 2), track(2, 2)}));
    // numchan adds up the streams: 0 for the video, then 2 + 2.
    EXPECT_EQ(clip->numchan, 4);
    EXPECT_EQ(clip->fps, QStringLiteral("25"));
}

// The file carries 01:00:00:00 as its container timecode and 10:00:00:00 in the artist tag, so the
// 36000 s can only come from the tag.
TEST_F(ProbeFiles, ArtistTagTimecodeWins)
{
    const auto clip = probe(QStringLiteral("tagged.mov"));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->tc, ClipStart(QStringLiteral("10:00:00:00")));
    EXPECT_EQ(clip->fps, QStringLiteral("25"));
    EXPECT_EQ(clip->startSecs, 36000.0);
}

TEST_F(ProbeFiles, FailuresNameTheirCause)
{
    const QString bad = path(QStringLiteral("bad.mov"));
    {
        // The inner scope closes the file, so its bytes are on disk before ffprobe reads it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no movie\n");
    }
    const auto garbage = makeClip(bad, ClipContext {});
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().contains(QLatin1String("ffprobe gave no usable answer")))
        << garbage.error().toStdString();
    // This part is ffprobe's own error text, which must reach the user along with our message.
    EXPECT_TRUE(garbage.error().contains(QLatin1String("Invalid data"))) << garbage.error().toStdString();

    ClipContext noTool;
    noTool.ffprobe = s_dir->filePath(QStringLiteral("no/such/ffprobe"));
    // The media file has to exist, so that the tool's bad path is the only thing that can fail.
    ASSERT_TRUE(make(QStringLiteral("plain.mov")));
    const auto missing = makeClip(path(QStringLiteral("plain.mov")), noTool);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(
        QStringLiteral("ffprobe could not be started (path %1)").arg(noTool.ffprobe)))
        << missing.error().toStdString();
}
