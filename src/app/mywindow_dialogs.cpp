// Opening the settings dialogs: each is new, shown without blocking the window,
// and gone when closed.
#include "app/mywindow.h"
#include "app/windowdialoghost.h"
#include "dialogs/analyzeprefs.h"
#include "dialogs/latency.h"
#include "dialogs/limitingbudgetdialog.h"
#include "dialogs/mapping.h"
#include "dialogs/stem_filenamesettings.h"

namespace {

// The dialog has to come from new, since closing it deletes it. The caller must not keep the
// pointer.
void showModeless(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace

void Mywindow::openAnalyzesettings()
{
    // Puts the window's geometry and column widths into the settings before the dialog is built on
    // them.
    savePos();
    showModeless(new Analyzeprefs(*m_dialogHost, this));
}

void Mywindow::openmappingprefs()
{
    showModeless(new Mapping(*m_dialogHost, this));
}

void Mywindow::openfilename_settings()
{
    // Asked before the dialog is created, so a refusal leaves nothing to clean up.
    if (!mayChange(QStringLiteral("changing the stem settings")))
        return;
    showModeless(new Stem_filenamesettings(*m_dialogHost, this));
}

void Mywindow::latency_compensation()
{
    showModeless(new Latency(*m_dialogHost, this));
}

void Mywindow::limiting_budget()
{
    // show() returns at once, so the main window stays usable while the dialog is open.
    showModeless(new Limitingbudget(*m_dialogHost, this));
}
