/*
 * Handles a new start timecode for a clip in two steps: proposeTimecode gives the text to begin
 * with and says whether the start is kept as samples, and applyTimecode takes the accepted text
 * with that same flag. The text is checked before anything is stored, then the clip is written and
 * its stems follow. Failures come back as results with a message to show.
 */
#include "joblist/tcedit.h"

#include "timecode/timecode.h"

namespace {

Result<qint64> samplePosition(const QString& rate, const QString& timecode, int samrate)
{
    // Without a sample rate a timecode has no sample position.
    if (samrate <= 0)
        return Result<qint64>::failure(QStringLiteral("The file has no sample rate."));
    const auto tc = Timecode::tryText(rate, timecode, samrate);
    if (!tc)
        return Result<qint64>::failure(tc.error());
    return tc->sam();
}

// A typed timecode is refused when a field is out of its range: 99:99:99:99
// would otherwise wrap round to another start.
Status checkFields(const QString& rate, const QString& timecode)
{
    // The first parse proves that rate and text can be read and supplies the frame rate; the field
    // ranges are tested after it.
    const auto tc = Timecode::tryText(rate, timecode);
    if (!tc)
        return Status::failure(tc.error());
    if (timecode.count(QLatin1Char('.')) == 1)
        return success(); // seconds with decimals, not frames
    const Timecode::Fields f = Timecode::parse_timecode(timecode);
    // The frame limit follows the rate: at 25 the frames run from 0 to 24, so 10:00:00:25 is
    // refused.
    const int frames = tc->intFramerate();
    if (f.hrs < 0 || f.hrs > 23)
        return Status::failure(QStringLiteral("hours must be 00 to 23"));
    if (f.mins < 0 || f.mins > 59)
        return Status::failure(QStringLiteral("minutes must be 00 to 59"));
    if (f.secs < 0 || f.secs > 59)
        return Status::failure(QStringLiteral("seconds must be 00 to 59"));
    if (f.frs < 0 || f.frs >= frames)
        return Status::failure(QStringLiteral("frames must be 00 to %1 at %2 fps").arg(frames - 1).arg(rate));
    return success();
}

} // namespace

QString tcPrompt()
{
    return QStringLiteral("Set new TC:");
}

QString stemTcRefusal()
{
    return QStringLiteral("You can't set new TC on a stem, set it on the Master!");
}

Result<TcProposal> proposeTimecode(const ClipInfo& clip, const QString& projectRate)
{
    TcProposal proposal;
    // A position of -1 stands for no start, so the proposal is zero, and only a WAV will store the
    // new start as samples.
    if (isSamples(clip.tc) && std::get<qint64>(clip.tc) == -1) {
        const auto tc = Timecode::trySeconds(projectRate, 0.0);
        if (!tc)
            return Result<TcProposal>::failure(tc.error());
        proposal.timecode = tc->toString();
        proposal.samples = clip.isWav();
        return proposal;
    }
    if (isSamples(clip.tc) && std::get<qint64>(clip.tc) >= 0) {
        if (clip.samrate <= 0)
            return Result<TcProposal>::failure(QStringLiteral("The file has no sample rate."));
        const auto tc
            = Timecode::trySamples(projectRate, static_cast<double>(std::get<qint64>(clip.tc)), clip.samrate);
        if (!tc)
            return Result<TcProposal>::failure(tc.error());
        proposal.timecode = tc->toString();
        proposal.samples = true;
        return proposal;
    }
    // Text start of a probed file; the rate still has to count for the stored text to be read later.
    const auto rate = Timecode::trySeconds(projectRate, 0.0);
    if (!rate)
        return Result<TcProposal>::failure(rate.error());
    proposal.timecode = startText(clip.tc);
    return proposal;
}

Status applyTimecode(
    JobList& todolist, ClipInfo& clip, const QString& timecode, bool samples, const QString& projectRate)
{
    // Checks come before the first write, so a refused timecode leaves the clip and its stems as
    // they were.
    if (const Status fields = checkFields(projectRate, timecode); !fields)
        return fields;
    if (samples) {
        const auto position = samplePosition(projectRate, timecode, clip.samrate);
        if (!position)
            return Status::failure(position.error());
        clip.tc = *position;
    } else {
        if (const auto tc = Timecode::tryText(projectRate, timecode); !tc)
            return Status::failure(tc.error());
        clip.tc = timecode;
    }
    // Stems refer to their master by list position. A clip outside the list has no stems to
    // update, and its own new start stands.
    const int index = indexOf(todolist, &clip);
    if (index < 0)
        return success();
    for (auto& item : todolist) {
        ClipInfo& stem = *item;
        if (&stem == &clip || stem.myStemMaster != index)
            continue;
        // The sample number can be copied only between equal sample rates. One hour is 172800000
        // samples at 48000 Hz but 345600000 at 96000 Hz, so other WAV stems are worked out from
        // the text.
        if (stem.isWav() && stem.samrate == clip.samrate && samples) {
            stem.tc = clip.tc;
        } else if (stem.isWav()) {
            const auto position = samplePosition(projectRate, timecode, stem.samrate);
            // A stem whose position cannot be worked out keeps its old start, and the call still
            // succeeds.
            if (position)
                stem.tc = *position;
        } else {
            stem.tc = timecode;
        }
    }
    return success();
}
