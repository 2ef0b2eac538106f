#pragma once

#include "dialogs/settingsname.h"
#include "dialogs/ui_analyzeprefs.h"
#include "settings/presetform.h"

#include <QDialog>
#include <QString>

class DialogHost;
class QLineEdit;

// The preset editor: loads a preset into a form, checks each value as it is
// typed and saves the form as a preset file that becomes the current preset.
// Non-modal; several may be open at once.
class Analyzeprefs : public QDialog {
    Q_OBJECT
public:
    Analyzeprefs(DialogHost& host, QWidget* parent = nullptr);

    // Loads a preset (empty: the current one) into the form, through the main
    // window, after offering to save the form's changes.
    void set_preset(const QString& name = QString());
    // The live check of one field with its range.
    void setVal(double lo, double hi, QLineEdit* field);
    // Offers to save when the form differs from what was last loaded or saved;
    // false when the edits were to be saved but are not (a pass runs, or the
    // file could not be written).
    bool checkForChange();
    presetform::Form makeNewDict() const;
    // Saves under the preset this form was loaded from.
    void saveSettings();
    // Empty name: asks for a file name.
    void saveSettingsAs(const QString& name = QString());
    void closeMe();
    // Removes the loaded preset's file (presets Tonvale ships are restored instead).
    void deletePreset();
    // Gives the loaded preset Tonvale ships its factory values again.
    void restorePreset();
    // The same for every preset Tonvale ships, bringing back deleted ones.
    void restoreAllPresets();

    // The preset the form belongs to; empty while none is loaded.
    QString loadedPreset() const { return m_loaded; }

    Ui_Analyzeprefs ui;

private:
    void showForm(const presetform::Form& form);
    SettingsKind kind() const;
    // Offers a preset new to the list in both preset boxes.
    void offer(const QString& name);
    // Delete for presets of the user's own, Restore for those Tonvale ships.
    void showButtons();
    // The form and its labels from a record, which becomes the baseline.
    void showRecord(const QString& name, const Json& record);
    // A preset whose file was restored: read again where it is in force, and
    // shown in the form.
    void showRestored(const QString& name);

    DialogHost& m_host;
    presetform::Form m_baseline;
    QString m_loaded;
    bool m_built = false;
};
