#include "cli/clisteps.h"

#include "cli/clisettings.h"
#include "cli/terminalhost.h"
#include "ffmpegtools/tooltest.h"
#include "settings/prefs.h"
#include "settings/presetchoice.h"

#include <QTextStream>

int cliFail(QTextStream& err, const QString& message, int status)
{
    err << "tonvale-cli: " << message << '\n';
    err.flush();
    return status;
}

// The settings as the window has them after its start, then this run's choices.
Status loadCliSettings(Prefs& prefs, const CliOptions& options, TerminalHost& host)
{
    prefs.setReadOnly(true);
    prefs.loadprefs();
    for (const QString& problem : prefs.takeProblems())
        host.warn(problem);
    const Status current = selectPreset(prefs, prefs.text(QStringLiteral("preset")));
    if (!current)
        host.warn(current.error() + QStringLiteral("\nThe preset stored in the template is used."));
    QString replacedRate;
    const Status applied = applyChoices(options, prefs, &replacedRate);
    if (!replacedRate.isEmpty())
        host.warn(
            QStringLiteral("--fps leaves every file that names a frame rate its own: the template's project "
                           "rate %1 is not used in this run (--project-fps gives every file one rate).")
                .arg(replacedRate));
    // A template named on the command line is loaded there and may have its own.
    for (const QString& problem : prefs.takeProblems())
        host.warn(problem);
    return applied;
}

std::optional<QString> chooseCliTools(Prefs& prefs, QTextStream& err)
{
    // For this run only: the settings files are never changed.
    const ToolChoice tools
        = chooseTools(prefs.text(QStringLiteral("FFmpeg")), prefs.text(QStringLiteral("FFprobe")));
    if (!tools.problem.isEmpty())
        return tools.problem;
    for (const QString& note : tools.notes)
        err << "tonvale-cli: " << note << '\n';
    prefs.setText(QStringLiteral("FFmpeg"), tools.ffmpeg);
    prefs.setText(QStringLiteral("FFprobe"), tools.ffprobe);
    return std::nullopt;
}
