/*
 * Builds the latency dialog from one titled box with a line edit and a Done button below it.
 */
#include "dialogs/ui_latency.h"

#include "dialogs/uibuild.h"

#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

using uibuild::make;

void Ui_Latency::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Latency"));
    dialog->resize(184, 144);
    groupBox = make<QGroupBox>(
        dialog, QStringLiteral("groupBox"), {20, 10, 141, 71}, QStringLiteral("Latency (in SAMPLES)"));
    lineEdit_latency = make<QLineEdit>(groupBox, QStringLiteral("lineEdit_latency"), {30, 30, 81, 21});
    pushButton_done = make<QPushButton>(
        dialog, QStringLiteral("pushButton_done"), {50, 100, 113, 21}, QStringLiteral("Done"));
    // Without this, Enter in the line edit would click Done through Qt's auto-default.
    pushButton_done->setAutoDefault(false);
}
