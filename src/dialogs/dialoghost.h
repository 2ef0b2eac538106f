#pragma once

#include <QString>

class Prefs;
class Prompter;

// What the settings dialogs need from the main window: the settings, the boxes,
// the status line and the frame and job-list operations they run afterwards.
class DialogHost {
public:
    virtual ~DialogHost() = default;

    virtual Prefs& prefs() = 0;
    virtual Prompter& prompter() = 0;
    virtual void info(const QString& text) = 0;
    virtual void warnuser(const QString& text) = 0;
    virtual bool askuser(const QString& question) = 0;
    // Whether the settings may change now; while a pass or an intake runs they
    // may not, and the user is told why (what: "saving the preset" and so on).
    virtual bool mayChange(const QString& what) = 0;

    // Frame refresh from the settings (title, selections, panels).
    virtual void setIface() = 0;
    // Makes a preset current (reads its file; may ask to reset measurements).
    virtual void set_preset(const QString& name) = 0;
    // A preset saved under a new name: offered in the main preset box too.
    virtual void presetAdded(const QString& name) = 0;
    // A preset deleted: no longer offered in the main preset box.
    virtual void presetRemoved(const QString& name) = 0;
    // Reads a mapping into the input working copy; warns and returns false on failure.
    virtual bool set_inputmapping(const QString& name) = 0;
    // Grouping pass over the job list, which refreshes the table and the frame.
    virtual void checkforgroup() = 0;
    // Forgets every measurement, without asking.
    virtual void resetMeasurements() = 0;
    // The settings now match the current template's file (no question at close).
    virtual void settingsSaved() = 0;
};
