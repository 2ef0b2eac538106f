#include "joblist/jobtable.h"

#include "engine/ebuparser.h"
#include "settings/outputformat.h"
#include "settings/prefs.h"
#include "settings/presetsummary.h"
#include "timecode/timecode.h"
#include "util/numtext.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

QString fallbackMapping(int channels)
{
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    return QStringLiteral("Same as Source");
}

std::optional<double> targetLoudness(const Prefs& prefs)
{
    return presetNumber(prefs.get(QStringLiteral("presetDict")), "DB");
}

} // namespace

std::vector<ClipInfo*> displayList(const JobList& todolist, bool stemMode)
{
    std::vector<ClipInfo*> out;
    if (stemMode) {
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
    if (project != QLatin1String("0"))
        return project;
    return prefs.flag(QStringLiteral("fbsfromfilename")) ? clip.fnfps : clip.fps;
}

QString tcCell(const ClipInfo& clip, const QString& rate)
{
    if (!clip.isWav())
        return startText(clip.tc);
    if (rate.contains(QLatin1String("unknown")))
        return QStringLiteral("No FPS!");
    if (!isSamples(clip.tc) || clip.samrate <= 0)
        return {};
    const auto tc = Timecode::trySamples(rate, static_cast<double>(std::get<qint64>(clip.tc)), clip.samrate);
    return tc ? tc->toString() : QString();
}

QString durationCell(const ClipInfo& clip)
{
    if (clip.isWav()) {
        if (clip.samrate <= 0)
            return {};
        const auto tc = Timecode::trySamples(QStringLiteral("25"), clip.dursam, clip.samrate);
        return tc ? tc->toString() : QString();
    }
    const auto tc = Timecode::trySeconds(QStringLiteral("25"), clip.dur.value_or(0.0));
    return tc ? tc->toString() : QString();
}

QString valueText(const std::optional<double>& value)
{
    return value ? numtext::shortest(*value) : QStringLiteral("NA");
}

QString correctionCell(const std::optional<double>& target, const std::optional<double>& loudness)
{
    if (!target || !loudness || !std::isfinite(*target) || !std::isfinite(*loudness))
        return {};
    const double value = numtext::roundTo(*target - *loudness, 1);
    if (value == 0.0)
        return QStringLiteral("0.0");
    return value > 0 ? QLatin1Char('+') + numtext::shortest(value) : numtext::shortest(value);
}

QString statusCell(int fatalError)
{
    switch (fatalError) {
    case 0:
        return QStringLiteral("Fine");
    case 1:
        return QStringLiteral("Correctable");
    case 4:
        return QStringLiteral("Mono");
    default:
        return fatalError < 99 ? QStringLiteral("Trouble") : QStringLiteral("NA");
    }
}

QString deliverCell(const ClipInfo& clip)
{
    if (clip.clash && clip.render_done == QLatin1String("Done"))
        return QStringLiteral("Name clash");
    if (clip.render_done == QLatin1String("Done") || clip.render_done == QLatin1String("Skipped"))
        return clip.render_done;
    if (!clip.analyze_done)
        return QStringLiteral("ToDo");
    if (clip.FatalError == 100)
        return QStringLiteral("Pass trough");
    if (clip.isStemMaster == Role::Stem)
        return QStringLiteral("Follow Master");
    return clip.FatalError == 101 ? QStringLiteral("Pass trough") : QStringLiteral("Analyzed");
}

std::array<QString, ColumnCount> rowTexts(const ClipInfo& clip, const Prefs& prefs)
{
    const QString rate = tableRate(clip, prefs);
    int channels = clip.numchan;
    if (!clip.children.empty()) {
        channels = 0;
        for (const ClipInfo* member : clip.children)
            channels += member->numchan;
    }
    const QString& out
        = outputFormat(prefs).multiMono() ? clip.outputmapping.first : clip.outputmapping.second;
    const QString kind = roleText(clip.isStemMaster);

    std::array<QString, ColumnCount> cells;
    cells[ColFilename] = clip.displayName();
    cells[ColTc] = tcCell(clip, rate);
    cells[ColDuration] = durationCell(clip);
    cells[ColFps] = rate;
    cells[ColChan] = QString::number(channels);
    cells[ColKind] = kind.isEmpty() ? QStringLiteral("???") : kind;
    cells[ColLoudness] = clip.FatalError != 99 ? valueText(clip.I) : QStringLiteral("NA");
    cells[ColCorrection] = correctionCell(targetLoudness(prefs), clip.I);
    cells[ColInputMapping] = clip.inputmapping.isEmpty() ? fallbackMapping(clip.numchan) : clip.inputmapping;
    cells[ColOutputMapping] = out.isEmpty() ? fallbackMapping(clip.numchan) : out;
    cells[ColStatus] = statusCell(clip.FatalError);
    cells[ColDeliver] = deliverCell(clip);
    return cells;
}

bool isFatal(int code)
{
    return getError(code).contains(QLatin1String("Fatal"));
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
    if (isFatal(clip.FatalError) || isFatal(clip.SourceError))
        colour = Rgb {200, 20, 20};
    return colour;
}

QString clipDetails(const ClipInfo& clip)
{
    QString text = clip.displayName() + QLatin1Char('\n');
    if (clip.SourceError != 0)
        text += getError(clip.SourceError) + QLatin1Char('\n');
    if (clip.FatalError == 99)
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
    const bool passPolicy
        = prefs.text(QStringLiteral("orphanpolicy")).toLower().contains(QLatin1String("pass"));
    const bool noChange = prefs.flag(QStringLiteral("nocorrectionif"));
    const QString noCorrection = prefs.text(QStringLiteral("nocorrection"));
    const QString noCorrectionIfNot = prefs.text(QStringLiteral("nocorrection_if_not"));
    const bool stemMode = prefs.flag(QStringLiteral("applytoother"));
    for (auto& item : todolist) {
        ClipInfo& clip = *item;
        clip.I.reset();
        clip.series.reset();
        clip.analyze_done = false;
        clip.render_done = QStringLiteral("ToDo");
        switch (clip.isStemMaster) {
        case Role::Exception:
            clip.FatalError = 100;
            break;
        case Role::Orphan:
            clip.FatalError = 101;
            clip.analyze_done = passPolicy;
            break;
        default:
            clip.FatalError = 99;
            break;
        }
        if (noChange
            && ((!noCorrection.isEmpty() && clip.basename.contains(noCorrection))
                || (!noCorrectionIfNot.isEmpty() && !clip.basename.contains(noCorrectionIfNot))))
            clip.analyze_done = true;
        if (stemMode && clip.isStemMaster == Role::Stem)
            clip.analyze_done = true;
    }
    return true;
}
