/*
 * Runs ffprobe on a file and turns its JSON answer into the tracks, frame rate, start and duration
 * of a record. getFFinfo() starts the process, through childprocess on Linux where that is
 * available and through QProcess otherwise, and both ways end in readProbeOutput(), which parses
 * the text and hands it to analyseprobe(). There the start timecode is settled first, from the
 * format's tags and then the streams', because each video stream's rate is needed to turn that one
 * text into seconds. The small JSON helpers answer "absent" for a missing or wrongly typed value,
 * so the decision to refuse a file stays with analyseprobe().
 */
#include "media/probe.h"

#include "timecode/framerates.h"
#include "timecode/timecode.h"
#include "util/childprocess.h"
#include "util/numtext.h"

#include <QFileInfo>
#include <QProcess>
#include <cmath>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

// Doubles as the mark for "no timecode found yet": a tag that holds this very text does not end
// the search through the streams.
const QString kNoTimecode = QStringLiteral("00:00:00:00");

Status unusable(const QString& what)
{
    return Status::failure(QStringLiteral("ffprobe gave no usable answer (%1)").arg(what));
}

// The pointer leads into `object` and is good only as long as that value lives; anything but a
// JSON object gives nullptr.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Takes a null object, so a lookup of "tags" that found nothing can be passed straight in.
std::optional<QString> text(const Json* object, const char* key)
{
    const Json* value = object ? member(*object, key) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

// Only a JSON integer counts: 2 is read, while "2" and 2.0 give nullopt.
std::optional<qint64> whole(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<qint64>();
}

// The text after the first "=" up to the next "=" or the end.
QString afterFirstEquals(const QString& value)
{
    return value.section(QLatin1Char('='), 1, 1);
}

// The duration is accepted as text or as a number; text that is no number, and infinite or NaN
// values, count as no duration.
std::optional<double> duration(const Json& format)
{
    const Json* value = member(format, "duration");
    if (!value)
        return std::nullopt;
    std::optional<double> seconds;
    if (value->is_string())
        seconds = numtext::toNumber(QString::fromStdString(value->get<std::string>()));
    else if (value->is_number())
        seconds = value->get<double>();
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return seconds;
}

// Cover art inside an audio file shows as a video stream; it has no frames to
// count and is not mapped.
bool isAttachedPicture(const Json& stream)
{
    const Json* disposition = member(stream, "disposition");
    const Json* pic = disposition ? member(*disposition, "attached_pic") : nullptr;
    return pic && pic->is_number_integer() && pic->get<qint64>() != 0;
}

} // namespace

QStringList probeArguments(const QString& fullpath)
{
    // An absolute path never starts with "-", so it cannot pass as an option.
    return {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
        QStringLiteral("json"), QStringLiteral("-show_format"), QStringLiteral("-show_streams"),
        QFileInfo(fullpath).absoluteFilePath()};
}

// Turns a fraction such as "30000/1001" into a rate text: the quotient 29.97003 is rounded to
// three places, and a known rate whose whole part, 29, occurs in it supplies the text returned.
std::optional<QString> probeFramerate(const QString& rFrameRate)
{
    const QStringList parts = rFrameRate.split(QLatin1Char('/'));
    if (parts.size() != 2)
        return std::nullopt;
    bool numOk = false;
    bool denOk = false;
    const qint64 num = parts[0].toLongLong(&numOk);
    const qint64 den = parts[1].toLongLong(&denOk);
    // A zero denominator, as in "0/0", means the stream has no rate.
    if (!numOk || !denOk || den == 0)
        return std::nullopt;
    const QString value = numtext::rounded(static_cast<double>(num) / static_cast<double>(den), 3);
    // A rate is known by its whole part anywhere in the value; the first hit
    // wins, so 240/1 ("240.0") reads as 24.
    for (const FrameRate& rate : frameRates()) {
        // Drop-frame rates are passed over because the fraction cannot tell them apart;
        // analyseprobe() adds the "d" from the timecode or the tags.
        if (!rate.dropFrame && value.contains(rate.wholePart()))
            return rate.value();
    }
    // No known rate matched, so the rounded number goes on as it is, and Timecode::tryText decides
    // whether it can count in it.
    return value;
}

// Resets the fields it fills before reading anything, so a record used again keeps no old tracks
// or channel sum. After a failure the record may be partly filled, but its start is still the
// placeholder.
Status analyseprobe(ClipInfo& clip, const Json& answer)
{
    clip.tracklist.clear();
    clip.tc = kNoTimecode;
    clip.fps = QStringLiteral("unknown");
    clip.dur.reset();
    clip.length = 0;
    clip.numchan = 0;
    clip.startSecs = -1;

    const Json* format = member(answer, "format");
    if (!format || !format->is_object())
        return unusable(QStringLiteral("no format facts"));
    const Json* streams = member(answer, "streams");
    if (!streams || !streams->is_array())
        return unusable(QStringLiteral("no stream list"));

    const Json* tags = member(*format, "tags");
    QString tc = text(tags, "timecode").value_or(kNoTimecode);
    // Some recorders keep the start as "TC=10:00:00:00" in the artist tag and
    // "FPS=29.97-DF" or the like in the album tag; such a file is "tagged".
    bool tagged = false;
    QString albumRate;
    const auto title = text(tags, "title");
    const auto album = text(tags, "album");
    const auto artist = text(tags, "artist");
    // The title only has to exist; its text is not used. The artist's value replaces a timecode
    // tag found above, even when the album has no "=" and the file therefore does not count as
    // tagged.
    if (title && album && artist && artist->contains(QLatin1Char('='))) {
        tc = afterFirstEquals(*artist);
        if (album->contains(QLatin1Char('='))) {
            tagged = true;
            albumRate = afterFirstEquals(*album);
        }
    }

    const auto seconds = duration(*format);
    if (!seconds)
        return unusable(QStringLiteral("no duration"));
    clip.length = *seconds;
    clip.dur = *seconds;

    // Runs only while the format has given no start; the first stream with a timecode other than
    // the placeholder ends it.
    for (const Json& stream : *streams) {
        if (tc != kNoTimecode)
            break;
        if (auto streamTc = text(member(stream, "tags"), "timecode"))
            tc = *streamTc;
    }

    // Stays -1 when no video stream has a rate, as in a file with sound only.
    double start = -1;
    for (const Json& stream : *streams) {
        const auto type = text(&stream, "codec_type");
        // An absent codec_type equals neither text, so such a stream is skipped like subtitles or
        // data.
        const bool video = type == QStringLiteral("video") && !isAttachedPicture(stream);
        const bool audio = type == QStringLiteral("audio");
        if (!video && !audio)
            continue;
        const auto index = whole(stream, "index");
        if (!index)
            return unusable(QStringLiteral("a stream without an index"));
        const QString spec = QStringLiteral("0:%1").arg(*index);
        if (audio) {
            const auto channels = whole(stream, "channels");
            // The range is checked before the cast to int and keeps an absurd count out of the sum
            // below.
            if (!channels || *channels < 0 || *channels > 1024)
                return unusable(QStringLiteral("audio stream %1 has no channel count").arg(*index));
            clip.tracklist.push_back(Track {spec, static_cast<int>(*channels)});
            // Channels add up over the audio streams: one of 2 and one of 6 make 8.
            clip.numchan += static_cast<int>(*channels);
            continue;
        }
        clip.tracklist.push_back(Track {spec, 0});
        auto rate = probeFramerate(text(&stream, "r_frame_rate").value_or(QString()));
        if (!rate)
            continue; // a stream without a rate gives no rate and no start
        // In a tagged file the album alone decides: "FPS=29.97-DF" leaves "29.97-DF", which holds
        // "-d" in either case. Elsewhere a ";" in the timecode marks drop frame, so 29.97 becomes
        // "29.97d".
        const bool dropFrame = tagged ? albumRate.contains(QLatin1String("-d"), Qt::CaseInsensitive)
                                      : tc.contains(QLatin1Char(';'));
        if (dropFrame)
            *rate += QLatin1Char('d');
        const auto timecode = Timecode::tryText(*rate, tc);
        if (!timecode)
            return Status::failure(
                QStringLiteral("the start timecode \"%1\" cannot be read at %2 fps").arg(tc, *rate));
        // Set anew for each video stream with a rate, so the last one decides both the rate and
        // the start.
        clip.fps = *rate;
        start = timecode->secs();
    }
    clip.tc = tc;
    clip.startSecs = start;
    return success();
}

// ffprobe's answer: the JSON on its output, its last word on errors.
static Status readProbeOutput(ClipInfo& clip, const QByteArray& out, const QByteArray& errors)
{
    // ffprobe's own last word names the trouble ("Invalid data found ...").
    const QString said = QString::fromUtf8(errors.trimmed().split('\n').constLast()).trimmed();
    // Parsed with exceptions off: broken text gives a discarded value, which the next step turns
    // into a failure.
    const Json answer = Json::parse(out.cbegin(), out.cend(), nullptr, false);
    const Status read
        = answer.is_discarded() ? unusable(QStringLiteral("no JSON text")) : analyseprobe(clip, answer);
    // What ffprobe wrote to its error output matters only when the answer could not be used; a
    // warning beside a good answer is dropped.
    if (!read && !said.isEmpty())
        return Status::failure(QStringLiteral("%1; ffprobe said: %2").arg(read.error(), said));
    return read;
}

Status getFFinfo(ClipInfo& clip, const ClipContext& ctx)
{
    if (ctx.ffprobe.isEmpty())
        return Status::failure(QStringLiteral("ffprobe could not be started (no path is set for it)"));
#ifdef Q_OS_LINUX
    if (childprocess::available()) {
        // Spawned, not forked: the window's thread keeps its pace while many are read.
        const auto ran = childprocess::run(ctx.ffprobe, probeArguments(clip.fullpath), kProbeTimeoutMs);
        if (!ran)
            return Status::failure(
                QStringLiteral("ffprobe could not be started (path %1): %2").arg(ctx.ffprobe, ran.error()));
        if (ran->timedOut)
            return Status::failure(
                QStringLiteral("ffprobe did not finish within %1 seconds").arg(kProbeTimeoutMs / 1000));
        return readProbeOutput(clip, ran->output, ran->errors);
    }
#endif
    QProcess probe;
    probe.setProgram(ctx.ffprobe);
    probe.setArguments(probeArguments(clip.fullpath));
    // With an empty input, a read by ffprobe ends at once and cannot hang waiting for text.
    probe.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // Keeps a console window from flashing up for each file.
    probe.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif
    probe.start(QIODevice::ReadOnly);
    if (!probe.waitForStarted(kProbeTimeoutMs))
        return Status::failure(QStringLiteral("ffprobe could not be started (path %1): %2")
                                   .arg(ctx.ffprobe, probe.errorString()));
    // Waiting also collects the output, so a long answer cannot fill the pipe and stall ffprobe.
    // This wait has its own time limit, apart from the one for the start.
    if (!probe.waitForFinished(kProbeTimeoutMs)) {
        probe.kill();
        // Gives the killed process time to end before `probe` is destroyed.
        probe.waitForFinished(5000);
        return Status::failure(
            QStringLiteral("ffprobe did not finish within %1 seconds").arg(kProbeTimeoutMs / 1000));
    }
    // The exit code is not asked for; the JSON alone decides whether the file is taken.
    return readProbeOutput(clip, probe.readAllStandardOutput(), probe.readAllStandardError());
}
