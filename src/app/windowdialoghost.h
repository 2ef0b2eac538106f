/*
 * Adapter that lets dialogs work with the main window through the DialogHost interface, without
 * depending on Mywindow.
 */
#pragma once

#include "dialogs/dialoghost.h"

class Mywindow;

// The main window as the settings dialogs see it.
class WindowDialogHost : public DialogHost {
public:
    explicit WindowDialogHost(Mywindow& window);

    Prefs& prefs() override;
    Prompter& prompter() override;
    void info(const QString& text) override;
    void warnuser(const QString& text) override;
    bool askuser(const QString& question) override;
    bool mayChange(const QString& what) override;
    void setIface() override;
    void set_preset(const QString& name) override;
    void presetAdded(const QString& name) override;
    void presetRemoved(const QString& name) override;
    bool set_inputmapping(const QString& name) override;
    void checkforgroup() override;
    void resetMeasurements() override;
    void settingsSaved() override;

private:
    // A reference, not owned: the window has to outlive this object, and the object cannot be
    // pointed at another window.
    Mywindow& m_window;
};
