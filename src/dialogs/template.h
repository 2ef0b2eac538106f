#pragma once

#include "dialogs/ui_template.h"

#include <QDialog>
#include <QString>

class DialogHost;

// The template picker. A pick names the template at once; "Done" loads it.
// Leaving any other way puts the previous name back, so a name never stays
// current without its settings.
class Template : public QDialog {
    Q_OBJECT
public:
    Template(DialogHost& host, QWidget* parent = nullptr);

    void set_template(const QString& name);
    void closeMe();
    void reject() override;

    Ui_Template ui;

private:
    DialogHost& m_host;
    QString m_previous;
};
