#include "cli/clisettings.h"

#include "settings/prefs.h"
#include "settings/presetchoice.h"
#include "timecode/framerates.h"

namespace {

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return quoted.join(QStringLiteral(", "));
}

Status unknown(const QString& kind, const QString& name, const QStringList& valid)
{
    return Status::failure(
        QStringLiteral("Unknown %1 \"%2\". Use one of: %3.").arg(kind, name, quotedList(valid)));
}

} // namespace

Status applyChoices(const CliOptions& options, Prefs& prefs)
{
    if (options.templateName) {
        const QStringList templates = prefs.templateNames();
        if (!templates.contains(*options.templateName))
            return unknown(QStringLiteral("template"), *options.templateName, templates);
        // As the window's template picker: the template's own preset record comes with it.
        if (*options.templateName != prefs.text(QStringLiteral("template")))
            prefs.loadtemplate(*options.templateName);
    }
    if (options.preset) {
        const QStringList presets = prefs.list(QStringLiteral("presetlist"));
        if (!presets.contains(*options.preset))
            return unknown(QStringLiteral("preset"), *options.preset, presets);
        const Status selected = selectPreset(prefs, *options.preset);
        if (!selected)
            return selected;
    }
    if (options.format) {
        const QStringList formats = prefs.list(QStringLiteral("outformatlist"));
        if (!formats.contains(*options.format))
            return unknown(QStringLiteral("output format"), *options.format, formats);
        prefs.setText(QStringLiteral("outformat"), *options.format);
    }
    if (options.overwrite)
        prefs.setFlag(QStringLiteral("skipexisting"), false);
    if (options.verify)
        prefs.setFlag(QStringLiteral("verifydeliveries"), true);
    if (options.limitTruePeak)
        prefs.setFlag(QStringLiteral("limittruepeak"), true);
    if (options.noSubfolders)
        prefs.setFlag(QStringLiteral("sourceSub"), false);
    if (options.fps) {
        const QStringList rates = projectFrameRates() + QStringList {QStringLiteral("0")};
        if (!rates.contains(*options.fps))
            return unknown(QStringLiteral("frame rate"), *options.fps, rates);
        prefs.setText(QStringLiteral("colorsystem"), *options.fps);
    }
    return success();
}
