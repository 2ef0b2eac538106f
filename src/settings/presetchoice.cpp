/*
 * Switches the current preset, reading its record before either field is touched, so presetDict
 * and preset change together or not at all.
 */
#include "settings/presetchoice.h"

void applyPreset(Prefs& prefs, const QString& name, const Json& record)
{
    prefs.set(QStringLiteral("presetDict"), record);
    prefs.setText(QStringLiteral("preset"), name);
}

Status selectPreset(Prefs& prefs, const QString& name)
{
    const Result<Json> record = prefs.readPreset(name);
    if (!record)
        return Status::failure(record.error());
    applyPreset(prefs, name, *record);
    return success();
}
