#include "media/parsewav.h"

#include "media/wavreader.h"
#include "media/wavstamp.h"
#include "timecode/timecode.h"

#include <QFile>
#include <limits>

namespace {

// Appends the chunk when the file may be changed. Failing here never fails the
// load: the start is known either way, and setsam leaves the file as it was.
void stampFile(const QString& path, quint64 start)
{
    QFile file(path);
    // A file the user made read-only stays untouched, even for an account
    // (root, an administrator) that could write it anyway.
    if (!file.permissions().testFlag(QFileDevice::WriteOwner))
        return;
    const auto facts = openWavInPlace(file);
    if (!facts || facts->hasBext || !canStamp(*facts))
        return;
    // A failed stamp has already put the file back as it was; the load goes on
    // with the start in memory, so the reason has nowhere to go.
    static_cast<void>(setsam(file, *facts, start));
}

} // namespace

std::function<void()> startStamp(const ClipInfo& clip)
{
    const auto* start = std::get_if<qint64>(&clip.tc);
    if (!clip.isWav() || !start || *start < 0)
        return {};
    return [path = clip.fullpath, at = static_cast<quint64>(*start)] { stampFile(path, at); };
}

Result<qint64> defaultStart(const QString& creationtime, const QString& colorsystem, int samrate)
{
    const QString rate = colorsystem == QLatin1String("0") ? QStringLiteral("25") : colorsystem;
    const auto tc = Timecode::tryText(rate, creationtime, samrate);
    if (!tc)
        return Result<qint64>::failure(
            QStringLiteral("the file's start could not be worked out at the project frame rate \"%1\" (%2)")
                .arg(colorsystem, tc.error()));
    return tc->sam();
}

Status parseWav(ClipInfo& clip, const ClipContext& ctx)
{
    QFile file(clip.fullpath);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("the file could not be opened (%1)").arg(file.errorString()));
    const auto read = readWav(file);
    file.close();
    if (!read)
        return Status::failure(read.error());
    const WavFacts& facts = *read;

    clip.numchan = facts.channels;
    clip.samrate = facts.sampleRate;
    clip.tracklist = {Track {QStringLiteral("0:0"), facts.channels}};
    clip.dursam = static_cast<double>(facts.dataSize) / (facts.bitsPerSample / 8.0 * facts.channels);
    clip.length = clip.dursam / clip.samrate;

    // "0" is not a rate: a file that names none of its own has none.
    const bool sameAsSource = ctx.colorsystem == QLatin1String("0");
    clip.fps = facts.bextRate.value_or(sameAsSource ? QStringLiteral("unknown") : ctx.colorsystem);

    quint64 start = 0;
    if (facts.hasBext) {
        start = facts.timeReference;
        if (start > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return Status::failure(QStringLiteral("the broadcast-wave time reference is out of range"));
    } else {
        // A file that names no rate is counted in the run's fallback, when it has one.
        const QString rate = sameAsSource && !ctx.fallbackRate.isEmpty() ? ctx.fallbackRate : ctx.colorsystem;
        const auto computed = defaultStart(clip.creationtime, rate, clip.samrate);
        if (!computed)
            return Status::failure(computed.error());
        start = static_cast<quint64>(*computed);
        if (ctx.stampWav)
            stampFile(clip.fullpath, start);
    }
    clip.tc = static_cast<qint64>(start);
    clip.startSecs = static_cast<double>(start) / clip.samrate;
    clip.dur = clip.dursam / clip.samrate;
    return success();
}
