#pragma once

#include "dialogs/ui_stem_filenamesettings.h"

#include <QDialog>
#include <QString>

class DialogHost;

// The file-name rules of stem grouping. Every control is bound to the setting
// its object name ends in and changes it at once; "Done" regroups the job list.
class Stem_filenamesettings : public QDialog {
    Q_OBJECT
public:
    Stem_filenamesettings(DialogHost& host, QWidget* parent = nullptr);

    void togglepref(const QString& field, bool checked);
    void setpref(const QString& field, const QString& text);
    void set_orphanpolicy(const QString& policy);
    void closeMe();

    Ui_Stem_filenamesettings ui;

private:
    // While a pass runs: says why and shows the settings in force again.
    bool refused();
    DialogHost& m_host;
};
