/*
 * Turns job records into what the job table shows: the order of the rows, the text of single
 * cells, the row colour and the details text. displayList puts the records in order and rowClips
 * then drops the ones that are not displayed, so a caller runs them in that sequence. Both hand
 * out plain pointers to records the job list owns, valid only while those records live. The cell
 * functions just read a record, while resetMeasurements writes to the records and sets the flags
 * and verdicts that deliverCell, rowColour and clipDetails later read.
 */
#include "joblist/jobtable.h"

#include "measure/ebuparser.h"
#include "settings/outputformat.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "timecode/timecode.h"
#include "util/numtext.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

} // namespace

std::vector<ClipInfo*> displayList(const JobList& todolist, bool stemMode)
{
    std::vector<ClipInfo*> out;
    if (stemMode) {
        // A stem names its master by position in the job list: the master at index 3 collects each
        // record whose myStemMaster is 3. Reordering the list without renumbering myStemMaster
        // would attach stems to the wrong master. Stems are added whether displayed or not, since
        // rowClips filters later.
        for (size_t i = 0; i < todolist.size(); ++i) {
            ClipInfo* master = todolist[i].get();
            if (!master->display || master->isStemMaster != Role::Master)
                continue;
            out.push_back(master);
            for (const auto& clip : todolist) {
                if (clip->myStemMaster == static_cast<int>(i))
                    out.push_back(clip.get());
            }
        }
        // Masters and stems are passed over here, so a hidden master stays out of the list. The
        // search keeps out a record that already came in under a master through its myStemMaster.
        for (const auto& clip : todolist) {
            if (clip->isStemMaster == Role::Master || clip->isStemMaster == Role::Stem)
                continue;
            if (std::find(out.begin(), out.end(), clip.get()) == out.end())
                out.push_back(clip.get());
        }
        return out;
    }
    for (const auto& clip : todolist)
        out.push_back(clip.get());
    // The sort is stable, so records equal in all four keys keep their job list order and rows do
    // not jump between refreshes.
    std::stable_sort(out.begin(), out.end(), [](const ClipInfo* a, const ClipInfo* b) {
        return std::tie(a->folder, a->startSecs, a->basename, a->fn)
            < std::tie(b->folder, b->startSecs, b->basename, b->fn);
    });
    return out;
}

std::vector<ClipInfo*> rowClips(const std::vector<ClipInfo*>& todolist2)
{
    std::vector<ClipInfo*> rows;
    std::copy_if(todolist2.begin(), todolist2.end(), std::back_inserter(rows),
        [](const ClipInfo* c) { return c->display; });
    return rows;
}

QString tableRate(const ClipInfo& clip, const Prefs& prefs)
{
    const QString project = prefs.text(QStringLiteral("colorsystem"));
    // "0" is the stored form of "Same as Source"; other text is itself the rate.
    if (project != QLatin1String("0"))
        return project;
    return prefs.flag(QStringLiteral("fbsfromfilename")) ? clip.fnfps : clip.fps;
}

// The rate matters only for a WAV, whose start is a sample count. The start of other files is
// shown as stored. For example, 172800000 samples at 48000 Hz are 3600 s, a start of one hour.
QString tcCell(const ClipInfo& clip, const QString& rate)
{
    if (!clip.isWav())
        return startText(clip.tc);
    if (rate.contains(QLatin1String("unknown")))
        return QStringLiteral("No FPS!");
    // std::get throws when the start holds text, so the kind is tested before it is read below.
    if (!isSamples(clip.tc) || clip.samrate <= 0)
        return {};
    const auto tc = Timecode::trySamples(rate, static_cast<double>(std::get<qint64>(clip.tc)), clip.samrate);
    return tc ? tc->toString() : QString();
}

// Durations are counted at 25 frames per second whatever the project rate is, so the last field is
// in steps of 0.04 s: 0.2 s gives 5 frames. The column therefore does not change when the project
// rate does.
QString durationCell(const ClipInfo& clip)
{
    if (clip.isWav()) {
        if (clip.samrate <= 0)
            return {};
        const auto tc = Timecode::trySamples(QStringLiteral("25"), clip.dursam, clip.samrate);
        return tc ? tc->toString() : QString();
    }
    // A missing duration counts as 0 s and not as an empty cell.
    const auto tc = Timecode::trySeconds(QStringLiteral("25"), clip.dur.value_or(0.0));
    return tc ? tc->toString() : QString();
}

QString valueText(const std::optional<double>& value)
{
    return value ? numtext::shortest(*value) : QStringLiteral("NA");
}

std::optional<double> correctionValue(
    const std::optional<double>& target, const std::optional<double>& loudness)
{
    // An infinite or NaN input would carry through the subtraction, so it is treated like a
    // missing one.
    if (!target || !loudness || !std::isfinite(*target) || !std::isfinite(*loudness))
        return std::nullopt;
    // With a target of -23.0, a loudness of -24.3 gives 1.3, and -22.98 gives -0.02, which rounds
    // to nothing.
    const double value = numtext::roundTo(*target - *loudness, 1);
    // No "-0.0": a correction of nothing has no sign.
    return value == 0.0 ? 0.0 : value;
}

QString correctionText(const std::optional<double>& correction)
{
    if (!correction)
        return {};
    if (*correction == 0.0)
        return QStringLiteral("0.0");
    // Only a positive value needs its sign added, as a negative one brings its own minus.
    return *correction > 0 ? QLatin1Char('+') + numtext::shortest(*correction)
                           : numtext::shortest(*correction);
}

QString correctionCell(const std::optional<double>& target, const std::optional<double>& loudness)
{
    return correctionText(correctionValue(target, loudness));
}

QString statusCell(int fatalError)
{
    return verdict::entryOf(fatalError).status;
}

QString deliverCell(const ClipInfo& clip)
{
    // The outcome of a render pass outranks everything else. Only None goes on to the checks
    // below, which run from the render state to the analysis and return at the first match.
    switch (clip.delivery) {
    case DeliveryOutcome::Delivered:
        return QStringLiteral("Done");
    case DeliveryOutcome::Skipped:
        return QStringLiteral("Skipped");
    case DeliveryOutcome::Refused:
        return clip.clash ? QStringLiteral("Name clash") : QStringLiteral("Not delivered");
    case DeliveryOutcome::Failed:
        return QStringLiteral("Failed");
    case DeliveryOutcome::Stopped:
        return QStringLiteral("Stopped");
    case DeliveryOutcome::NotReached:
        return QStringLiteral("Not reached");
    case DeliveryOutcome::None:
        break;
    }
    if (clip.render_done != RenderState::ToDo)
        return renderText(clip.render_done);
    if (verdict::isFatal(clip.SourceError))
        return QStringLiteral("Not delivered"); // nor ever will be, as it stands
    if (!clip.analyze_done)
        return QStringLiteral("ToDo");
    if (clip.FatalError == verdict::ExceptionRule)
        return QStringLiteral("Pass trough");
    // In stem mode resetMeasurements marks stems as analyzed, so they get here without a
    // measurement of their own.
    if (clip.isStemMaster == Role::Stem)
        return QStringLiteral("Follow Master");
    return clip.FatalError == verdict::OrphanPolicy ? QStringLiteral("Pass trough")
                                                    : QStringLiteral("Analyzed");
}

std::optional<Rgb> rowColour(const ClipInfo& clip)
{
    std::optional<Rgb> colour;
    switch (clip.isStemMaster) {
    case Role::Stem:
        colour = Rgb {0, 60, 0};
        break;
    case Role::Master:
        colour = Rgb {0, 0, 60};
        break;
    case Role::Exception:
        colour = Rgb {110, 90, 0};
        break;
    case Role::Orphan:
        colour = Rgb {100, 40, 40};
        break;
    case Role::None:
        break;
    }
    // Tested last so that a fatal code replaces the role colour: a master with a fatal source
    // error is red, not blue.
    if (verdict::isFatal(clip.FatalError) || verdict::isFatal(clip.SourceError))
        colour = Rgb {200, 20, 20};
    return colour;
}

QString clipDetails(const ClipInfo& clip)
{
    QString text = clip.displayName() + QLatin1Char('\n');
    if (clip.SourceError != verdict::Conform)
        text += getError(clip.SourceError) + QLatin1Char('\n');
    // The source error is already in the text, so it shows for an unmeasured file too; the values
    // below would have nothing to tell yet.
    if (clip.FatalError == verdict::NotMeasured)
        return text + QStringLiteral("File is not yet analyzed\n");
    text += QStringLiteral("measured loudness: ") + valueText(clip.I) + QLatin1Char('\n');
    text += getError(clip.FatalError) + QLatin1Char('\n');
    text += QStringLiteral("LRA: ") + valueText(clip.LRA) + QLatin1Char('\n');
    text += QStringLiteral("offset: ") + valueText(clip.offset) + QLatin1Char('\n');
    text += QStringLiteral("True Peak after correction: ") + valueText(clip.TP) + QLatin1Char('\n');
    return text;
}

bool resetMeasurements(JobList& todolist, const Prefs& prefs)
{
    if (todolist.empty())
        return false;
    // The word may stand anywhere in the policy and in any case.
    const bool passPolicy
        = prefs.text(QStringLiteral("orphanpolicy")).toLower().contains(QLatin1String("pass"));
    const bool noChange = prefs.flag(QStringLiteral("nocorrectionif"));
    const QString noCorrection = prefs.text(QStringLiteral("nocorrection"));
    const QString noCorrectionIfNot = prefs.text(QStringLiteral("nocorrection_if_not"));
    const bool stemMode = prefs.flag(QStringLiteral("applytoother"));
    for (auto& item : todolist) {
        ClipInfo& clip = *item;
        clip.I.reset();
        clip.sourceLoudness.reset();
        clip.series.reset();
        clip.deliveredSeries.reset();
        clip.deliveredGain.reset();
        clip.dialogueMeasured = false;
        clip.dialogueSeries.reset();
        clip.dialogueLoudness.reset();
        clip.dialogueShare.reset();
        clip.dialogueStemLoudness.reset();
        clip.dialogueDifference.reset();
        clip.dialogueMoments.clear();
        clip.analyze_done = false;
        clip.render_done = RenderState::ToDo;
        // The verdict returns to the starting value of the role. An orphan also counts as analyzed
        // at once when the policy lets it pass.
        switch (clip.isStemMaster) {
        case Role::Exception:
            clip.FatalError = verdict::ExceptionRule;
            break;
        case Role::Orphan:
            clip.FatalError = verdict::OrphanPolicy;
            clip.analyze_done = passPolicy;
            break;
        default:
            clip.FatalError = verdict::NotMeasured;
            break;
        }
        // Both patterns are case-sensitive parts of the base name, and either one is enough. With
        // nocorrection_if_not set to "mix", "song_final" is marked and "song_mix" is not. The
        // isEmpty test on nocorrection is needed because each name contains the empty string,
        // which would mark the whole list.
        if (noChange
            && ((!noCorrection.isEmpty() && clip.basename.contains(noCorrection))
                || (!noCorrectionIfNot.isEmpty() && !clip.basename.contains(noCorrectionIfNot))))
            clip.analyze_done = true;
        if (stemMode && clip.isStemMaster == Role::Stem)
            clip.analyze_done = true;
    }
    return true;
}
