#include "joblist/intake.h"

#include "media/parsewav.h"
#include "settings/prefs.h"

#include <QDir>
#include <algorithm>
#include <tuple>

void sortJobOrder(JobList& todolist)
{
    std::stable_sort(todolist.begin(), todolist.end(), [](const auto& a, const auto& b) {
        return std::tie(a->folder, a->startSecs, a->fn) < std::tie(b->folder, b->startSecs, b->fn);
    });
}

bool isFrameRate(const QString& rate)
{
    return !rate.isEmpty() && !rate.contains(QLatin1String("unknown")) && rate != QLatin1String("0");
}

bool hasFrameRate(const ClipInfo& clip, const Prefs& prefs)
{
    return isFrameRate(clip.fps) || isFrameRate(frameRateFromName(clip.basename, prefs));
}

IntakeResult runIntake(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks)
{
    IntakeResult result;
    const bool sameAsSource = ctx.colorsystem == QLatin1String("0");
    // A file is changed only once it is taken in: not when it is refused or
    // stops the intake.
    ClipContext reading = ctx;
    reading.stampWav = false;
    for (const QString& path : paths) {
        auto made = makeClip(path, reading);
        if (!made) {
            result.failures.push_back({path, made.error()});
            continue;
        }
        if (sameAsSource && !hasFrameRate(**made, prefs)) {
            result.noRate = path;
            return result;
        }
        if (ctx.stampWav)
            stampStart(**made);
        todolist.push_back(std::move(made.value()));
        ++result.added;
        if (hooks.progress)
            hooks.progress();
    }
    sortJobOrder(todolist);
    if (hooks.group)
        hooks.group();
    else
        result.grouping = checkforgroup(todolist, prefs);
    return result;
}

QString failureMessage(const std::vector<IntakeFailure>& failures)
{
    QString text = failures.size() == 1
        ? QStringLiteral("This file could not be loaded and was left out:\n")
        : QStringLiteral("These %1 files could not be loaded and were left out:\n").arg(failures.size());
    for (const IntakeFailure& f : failures) {
        QString reason = f.reason;
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
        text += QLatin1Char('\n') + QDir::toNativeSeparators(f.path) + QStringLiteral("\n    ") + reason
            + QLatin1Char('\n');
    }
    text += QStringLiteral("\nThe other files are loaded. Check the files above (a damaged or unfinished "
                           "copy, or a format the program cannot read) and load them again.");
    return text;
}

QString noRateMessage()
{
    return QStringLiteral("Cound not find FPS in clip, set manual and reload clips");
}
