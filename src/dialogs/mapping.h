#pragma once

#include "dialogs/ui_mapping.h"
#include "settings/prefs.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class DialogHost;
class Make_mapping;
class QComboBox;

// The channel-mapping dialog: sixteen boxes, each bound by its object name
// (group, side, key) to one entry of the mapping settings. Every pick goes
// straight into the settings; "Done" regroups, "Cancel" puts the mapping
// settings back as they were when the dialog opened.
class Mapping : public QDialog {
    Q_OBJECT
public:
    Mapping(DialogHost& host, QWidget* parent = nullptr);

    // Refills the multi-mono boxes from the mapping files and selects every box's setting.
    void initinterface();
    void set_mappingprefs(QComboBox* box, const QString& text);
    // kind "input" or "output"; the editor is this dialog's child.
    Make_mapping* open_make_mapping(const QString& n, const QString& kind);
    void closeMe();
    void cancel();

    DialogHost& host() { return m_host; }

    Ui_Mapping ui;

private:
    DialogHost& m_host;
    // The mapping settings when the dialog opened, for "Cancel".
    Json m_opened;
    // Unreadable mapping files already told about while this dialog is open.
    QStringList m_reported;
};

// The settings field and key a box of the dialog stands for, from its object
// name: comboBox_mono_in_6 -> inputmapping "6". Empty field for other names.
struct MappingEntry {
    QString field;
    QString key;
};
MappingEntry mappingEntry(const QString& boxName);
