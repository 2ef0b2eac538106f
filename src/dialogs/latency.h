#pragma once

#include "dialogs/ui_latency.h"

#include <QDialog>
#include <QString>

class DialogHost;

// Latency compensation in samples: digits only, in the settings at every
// keystroke. An emptied field is read as 0 wherever the latency is used.
class Latency : public QDialog {
    Q_OBJECT
public:
    Latency(DialogHost& host, QWidget* parent = nullptr);

    void setlatency(const QString& text);
    void closeMe();

    Ui_Latency ui;

private:
    DialogHost& m_host;
};
