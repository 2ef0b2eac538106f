// Making a delivery preset or a channel mapping the current record.
#include "app/mywindow.h"
#include "settings/presetchoice.h"

#include <QComboBox>

QString Mywindow::mappingWarning(const QString& reason)
{
    // The settings store's reasons name the file; this adds what to do.
    return reason
        + QStringLiteral("\nThe mapping loaded before stays in use; repair the file or pick another mapping "
                         "in Setup, Channel mapping.");
}

void Mywindow::set_preset(const QString& name)
{
    const QString preset = name.isEmpty() ? m_prefs.text(QStringLiteral("preset")) : name;
    if (!mayChange(QStringLiteral("changing the preset")))
        return;
    const Result<Json> record = m_prefs.readPreset(preset);
    if (!record) {
        warnuser(record.error()
            + QStringLiteral("\nThe current preset stays in use; pick another one or repair the file."));
        // The box may show the name just picked; put the current one back.
        const int current = m_ui->comboBox_settings->findText(m_prefs.text(QStringLiteral("preset")));
        if (current >= 0)
            m_ui->comboBox_settings->setCurrentIndex(current);
        return;
    }
    if (!m_todolist.empty() && m_todolist.front()->FatalError != verdict::NotMeasured
        && askuser(QStringLiteral("Reset current measurments?")))
        resetMeasurements();
    applyPreset(m_prefs, preset, *record);
    setIface();
    info(QStringLiteral("Settings loaded"));
}

bool Mywindow::set_inputmapping(const QString& name)
{
    const Status loaded = m_prefs.loadInputMapping(name);
    if (!loaded)
        warnuser(mappingWarning(loaded.error()));
    return loaded.ok();
}

bool Mywindow::set_outputmapping(const QString& name)
{
    const Status loaded = m_prefs.loadOutputMapping(name);
    if (!loaded)
        warnuser(mappingWarning(loaded.error()));
    return loaded.ok();
}
