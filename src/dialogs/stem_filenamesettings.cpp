#include "dialogs/stem_filenamesettings.h"

#include "dialogs/dialoghost.h"
#include "settings/prefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

Stem_filenamesettings::Stem_filenamesettings(DialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Stem / filename settings"));
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Stem_filenamesettings::closeMe);

    const Prefs& prefs = m_host.prefs();
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QStringList parts = box->objectName().split(QLatin1Char('_'));
        if (parts.size() != 2 || !prefs.isFlag(parts[1]))
            continue;
        const QString field = parts[1];
        box->setChecked(prefs.flag(field));
        connect(box, &QCheckBox::clicked, this, [this, field](bool checked) { togglepref(field, checked); });
    }
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        const QString field = edit->objectName().mid(9); // less "lineEdit_"
        if (!prefs.has(field))
            continue;
        edit->setText(prefs.text(field));
        connect(edit, &QLineEdit::textChanged, this,
            [this, field](const QString& text) { setpref(field, text); });
    }
    // A stored policy that is none of the three leaves the box without a selection.
    ui.comboBox_orphanpolicy->setCurrentIndex(
        ui.comboBox_orphanpolicy->findText(prefs.text(QStringLiteral("orphanpolicy"))));
    connect(
        ui.comboBox_orphanpolicy, &QComboBox::textActivated, this, &Stem_filenamesettings::set_orphanpolicy);
}

void Stem_filenamesettings::togglepref(const QString& field, bool checked)
{
    // The box's state, not a flip of the field: another open dialog or a
    // template load may have changed the field since this box was drawn.
    if (!refused())
        m_host.prefs().setFlag(field, checked);
}

void Stem_filenamesettings::setpref(const QString& field, const QString& text)
{
    if (!refused())
        m_host.prefs().setText(field, text);
}

void Stem_filenamesettings::set_orphanpolicy(const QString& policy)
{
    if (!refused())
        m_host.prefs().setText(QStringLiteral("orphanpolicy"), policy);
}

bool Stem_filenamesettings::refused()
{
    if (m_host.mayChange(QStringLiteral("changing the stem settings")))
        return false;
    // Every control shows the setting in force again.
    const Prefs& prefs = m_host.prefs();
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QStringList parts = box->objectName().split(QLatin1Char('_'));
        if (parts.size() == 2 && prefs.isFlag(parts[1])) {
            const QSignalBlocker quiet(box);
            box->setChecked(prefs.flag(parts[1]));
        }
    }
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        const QString field = edit->objectName().mid(9);
        if (prefs.has(field) && edit->text() != prefs.text(field)) {
            const QSignalBlocker quiet(edit);
            edit->setText(prefs.text(field));
        }
    }
    const QSignalBlocker quiet(ui.comboBox_orphanpolicy);
    ui.comboBox_orphanpolicy->setCurrentIndex(
        ui.comboBox_orphanpolicy->findText(prefs.text(QStringLiteral("orphanpolicy"))));
    return true;
}

void Stem_filenamesettings::closeMe()
{
    // "Done" regroups the list; the dialog stays open until that may happen.
    if (!m_host.mayChange(QStringLiteral("applying the stem settings")))
        return;
    m_host.checkforgroup();
    close();
}
