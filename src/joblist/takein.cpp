/*
 * Runs one intake from dropped or chosen paths to read files. collectTakeIn gathers the names and
 * takeIn goes on to read them, with one TakeIn carrying the results of both steps. A refusal or an
 * empty find ends the run before the job list is touched.
 */
#include "joblist/takein.h"

#include "joblist/collector.h"
#include "settings/prefs.h"

ClipContext clipContextOf(const Prefs& prefs)
{
    ClipContext ctx;
    ctx.colorsystem = prefs.text(QStringLiteral("colorsystem"));
    ctx.ffprobe = prefs.text(QStringLiteral("FFprobe"));
    return ctx;
}

QStringList TakeIn::refusedMessages() const
{
    QStringList messages;
    if (!intake.failures.empty())
        messages << failureMessage(intake.failures);
    if (intake.grouping.ignoredOrphans > 0)
        messages << orphanMessage(intake.grouping.ignoredOrphans);
    return messages;
}

TakeIn collectTakeIn(const QStringList& paths, Prefs& prefs)
{
    TakeIn run;
    const Collection found = collectFiles(paths, prefs.flag(QStringLiteral("sourceSub")));
    if (!found.message.isEmpty()) {
        run.refusal = found.message;
        return run;
    }
    // Reached only without a refusal, so a refused choice does not replace the remembered folder.
    if (found.rememberedFolder)
        prefs.setText(QStringLiteral("lastinputloc"), *found.rememberedFolder);
    run.skippedFolders = found.skippedFolders;
    run.paths = found.paths;
    run.nothingFound = found.paths.isEmpty();
    return run;
}

TakeIn takeIn(const QStringList& paths, const ClipContext& ctx, Prefs& prefs, JobList& todolist,
    const IntakeHooks& hooks, const std::function<void()>& scanning, int readers)
{
    TakeIn run = collectTakeIn(paths, prefs);
    if (!run.refusal.isEmpty() || run.nothingFound)
        return run;
    // Calling an empty std::function throws, and the default argument is empty.
    if (scanning)
        scanning();
    run.intake = runIntake(run.paths, ctx, prefs, todolist, hooks, readers);
    return run;
}
