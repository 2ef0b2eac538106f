#pragma once

#include "dialogs/ui_make_mapping.h"
#include "settings/prefs.h"

#include <QDialog>
#include <QString>

class DialogHost;
class Mapping;

// The mapping editor for one channel count and side: shows a mapping's channel
// tags and saves changed tags as a mapping file under a chosen name.
class Make_mapping : public QDialog {
    Q_OBJECT
public:
    // n: "2", "6", "8" or "10"; kind: "input" or "output".
    Make_mapping(Mapping& parent, const QString& n, const QString& kind);

    // Loads a mapping and shows its tags; false when it could not be read.
    bool showmapping(const QString& name);
    void set_loadmapping(const QString& name);
    void saveas();
    void closeMe();

    Ui_Make_mapping ui;

private:
    // inputmapping or outputmapping, by kind.
    QString field() const;

    Mapping& m_parent;
    DialogHost& m_host;
    QString m_n;
    QString m_kind;
    // The mapping shown. The settings' working copy is shared with the frame
    // refresh and grouping, so a save takes the tags from here.
    Json m_record;
};
