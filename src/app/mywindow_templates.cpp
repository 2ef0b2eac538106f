// Saving the settings into the current template.
#include "app/mywindow.h"

#include <QDir>

void Mywindow::save_template()
{
    const Status saved = m_prefs.savetemplate();
    if (!saved) {
        warnuser(QStringLiteral("The template \"%1\" could not be written into\n%2\n%3\n"
                                "Check that the folder exists and is writable.")
                     .arg(m_prefs.text(QStringLiteral("template")),
                         QDir::toNativeSeparators(m_prefs.templatesFolder()), saved.error()));
        return;
    }
    curCRC = getPrefsCRC();
}
