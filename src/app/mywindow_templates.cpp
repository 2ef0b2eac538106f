// Saving the settings into a template and loading another one.
#include "app/mywindow.h"
#include "app/windowdialoghost.h"
#include "dialogs/settingsname.h"
#include "dialogs/template.h"
#include "util/prompter.h"

#include <QDir>

namespace {

QString unwritten(const Prefs& prefs, const Status& saved)
{
    return QStringLiteral("The template \"%1\" could not be written into\n%2\n%3\n"
                          "Check that the folder exists and is writable.")
        .arg(prefs.text(QStringLiteral("template")), QDir::toNativeSeparators(prefs.templatesFolder()),
            saved.error());
}

} // namespace

void Mywindow::save_template()
{
    savePos();
    const quint32 crc = getPrefsCRC();
    const Status saved = m_prefs.savetemplate();
    if (!saved) {
        warnuser(unwritten(m_prefs, saved));
        return;
    }
    curCRC = crc;
    info(QStringLiteral("Template saved"));
}

void Mywindow::save_as_template()
{
    // The current template's name is a setting like the others.
    if (!mayChange(QStringLiteral("saving the template under another name")))
        return;
    const std::optional<QString> name
        = prompter().askText(QStringLiteral("Save Template as:"), QStringLiteral("New name:"), QString());
    if (!name || name->isEmpty())
        return;
    // The name becomes a file name in the templates folder and must stay there;
    // another template of that name is replaced only when the user says so.
    const QString previous = m_prefs.text(QStringLiteral("template"));
    const std::optional<QString> checked = checkedSaveName(*m_dialogHost,
        {QStringLiteral("template"), m_prefs.templatesFolder(), QStringLiteral("Stage")}, *name, previous);
    if (!checked)
        return;
    savePos();
    m_prefs.setText(QStringLiteral("template"), *checked);
    const Status saved = m_prefs.savetemplate();
    if (!saved) {
        warnuser(unwritten(m_prefs, saved));
        m_prefs.setText(QStringLiteral("template"), previous);
        return;
    }
    curCRC = getPrefsCRC();
    setIface();
    info(QStringLiteral("Template saved"));
}

void Mywindow::load_template()
{
    if (!mayChange(QStringLiteral("loading a template")))
        return;
    if (getPrefsCRC() != curCRC
        && askuser(QStringLiteral("Current template has changed.\nSave current settings?")))
        save_template();
    if (m_prefs.templateNames().isEmpty()) {
        info(QStringLiteral("Template loaded"));
        return;
    }
    // Modal, but without a nested event loop: the status follows its closing.
    auto* picker = new Template(*m_dialogHost, this);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::finished, this, [this] { info(QStringLiteral("Template loaded")); });
    picker->open();
}
