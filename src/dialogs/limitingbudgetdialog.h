#pragma once

#include "dialogs/ui_limitingbudget.h"

#include <QDialog>
#include <QString>

class DialogHost;
class QLineEdit;

// How much the true-peak limiter may take: the most gain reduction and the
// share of the programme it may take more than 1 dB from. Each field is in
// the settings at every keystroke that leaves a bound; a template holds them
// once they are set. Done refreshes the window, which judges the jobs anew.
class Limitingbudget : public QDialog {
    Q_OBJECT
public:
    Limitingbudget(DialogHost& host, QWidget* parent = nullptr);

    void closeMe();

    Ui_Limitingbudget ui;

private:
    void edited(QLineEdit* field, const QString& key);
    // The stored text, or the default's when the template holds none.
    QString shown(const QString& key) const;

    DialogHost& m_host;
};
