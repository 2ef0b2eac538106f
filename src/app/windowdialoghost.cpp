/*
 * Forwards the requests of the settings dialogs to the main window. Most methods are a single call
 * to the window's method of the same name; the two preset methods work on the preset box directly,
 * and settingsSaved renews the stored checksum.
 */
#include "app/windowdialoghost.h"

#include "app/mywindow.h"

#include <QComboBox>

WindowDialogHost::WindowDialogHost(Mywindow& window)
    : m_window(window)
{
}

Prefs& WindowDialogHost::prefs()
{
    return m_window.prefs();
}

Prompter& WindowDialogHost::prompter()
{
    return m_window.prompter();
}

void WindowDialogHost::info(const QString& text)
{
    m_window.info(text);
}

void WindowDialogHost::warnuser(const QString& text)
{
    m_window.warnuser(text);
}

bool WindowDialogHost::askuser(const QString& question)
{
    return m_window.askuser(question);
}

bool WindowDialogHost::mayChange(const QString& what)
{
    return m_window.mayChange(what);
}

void WindowDialogHost::setIface()
{
    m_window.setIface();
}

void WindowDialogHost::set_preset(const QString& name)
{
    m_window.set_preset(name);
}

void WindowDialogHost::presetAdded(const QString& name)
{
    // At the end; the box is sorted again at the next start.
    m_window.ui().comboBox_settings->addItem(name);
}

void WindowDialogHost::presetRemoved(const QString& name)
{
    QComboBox* box = m_window.ui().comboBox_settings;
    // findText matches the whole text with case and gives -1 for a name not in the box, which is
    // then left as it is.
    const int index = box->findText(name);
    if (index >= 0)
        box->removeItem(index);
}

bool WindowDialogHost::set_inputmapping(const QString& name)
{
    return m_window.set_inputmapping(name);
}

void WindowDialogHost::checkforgroup()
{
    m_window.checkforgroup();
}

void WindowDialogHost::resetMeasurements()
{
    m_window.resetMeasurements();
}

void WindowDialogHost::settingsSaved()
{
    // curCRC takes the value computed at this moment, so call it after the last change to the
    // settings.
    m_window.curCRC = m_window.getPrefsCRC();
}
