/*
 * Lets the user pick a template by name and load it. The constructor keeps the name in force in
 * m_previous; a pick only writes the new name to the prefs, and closeMe() loads the settings if
 * that name now differs. reject() writes m_previous back.
 */
#include "dialogs/template.h"

#include "dialogs/dialoghost.h"
#include "settings/prefs.h"

#include <QComboBox>
#include <QPushButton>

Template::Template(DialogHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("Pick a template"));
    const Prefs& prefs = m_host.prefs();
    m_previous = prefs.text(QStringLiteral("template"));
    connect(ui.pushButton_done, &QPushButton::clicked, this, &Template::closeMe);
    ui.comboBox_template->addItems(prefs.templateNames());
    const int current = ui.comboBox_template->findText(m_previous);
    if (current >= 0)
        ui.comboBox_template->setCurrentIndex(current);
    connect(ui.comboBox_template, &QComboBox::textActivated, this, &Template::set_template);
}

void Template::set_template(const QString& name)
{
    if (!m_host.mayChange(QStringLiteral("loading a template"))) {
        // Puts the box back on the stored name. setCurrentIndex() does not emit textActivated, so
        // this slot is not entered again.
        ui.comboBox_template->setCurrentIndex(
            ui.comboBox_template->findText(m_host.prefs().text(QStringLiteral("template"))));
        return;
    }
    m_host.prefs().setText(QStringLiteral("template"), name);
}

void Template::closeMe()
{
    // A refusal returns before accept(), so the dialog stays open with the pick still stored. An
    // unchanged name skips both blocks and just closes.
    Prefs& prefs = m_host.prefs();
    if (prefs.text(QStringLiteral("template")) != m_previous
        && !m_host.mayChange(QStringLiteral("loading a template")))
        return;
    if (prefs.text(QStringLiteral("template")) != m_previous) {
        prefs.loadtemplate();
        const QStringList problems = prefs.takeProblems();
        if (!problems.isEmpty())
            m_host.warnuser(problems.join(QLatin1Char('\n')));
        m_host.resetMeasurements();
        m_host.checkforgroup();
        m_host.setIface();
        m_host.settingsSaved();
    }
    accept();
}

void Template::reject()
{
    m_host.prefs().setText(QStringLiteral("template"), m_previous);
    QDialog::reject();
}
