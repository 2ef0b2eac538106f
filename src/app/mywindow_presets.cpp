// Making a delivery preset or a channel mapping the current record.
#include "app/mywindow.h"
#include "settings/presetchoice.h"

#include <QComboBox>

namespace {

// The settings store's reasons name the file; this adds what to do.
QString mappingWarning(const QString& reason)
{
    return reason
        + QStringLiteral("\nThe mapping loaded before stays in use; repair the file or pick another mapping "
                         "in Setup, Channel mapping.");
}

} // namespace

void Mywindow::set_preset(const QString& name)
{
    const QString preset = name.isEmpty() ? prefs.text(QStringLiteral("preset")) : name;
    // A new preset may reset the measurements the running pass works on.
    if (refusedWhilePassRuns(QStringLiteral("changing the preset"))) {
        const int current = ui->comboBox_settings->findText(prefs.text(QStringLiteral("preset")));
        if (current >= 0)
            ui->comboBox_settings->setCurrentIndex(current);
        return;
    }
    const Result<Json> record = prefs.readPreset(preset);
    if (!record) {
        warnuser(record.error()
            + QStringLiteral("\nThe current preset stays in use; pick another one or repair the file."));
        // The box may show the name just picked; put the current one back.
        const int current = ui->comboBox_settings->findText(prefs.text(QStringLiteral("preset")));
        if (current >= 0)
            ui->comboBox_settings->setCurrentIndex(current);
        return;
    }
    if (!todolist.empty() && todolist.front()->FatalError != 99
        && askuser(QStringLiteral("Reset current measurments?")))
        resetMeasurements();
    applyPreset(prefs, preset, *record);
    setIface();
    info(QStringLiteral("Settings loaded"));
}

bool Mywindow::set_inputmapping(const QString& name)
{
    const Status loaded = prefs.loadInputMapping(name);
    if (!loaded)
        warnuser(mappingWarning(loaded.error()));
    return loaded.ok();
}

bool Mywindow::set_outputmapping(const QString& name)
{
    const Status loaded = prefs.loadOutputMapping(name);
    if (!loaded)
        warnuser(mappingWarning(loaded.error()));
    return loaded.ok();
}
