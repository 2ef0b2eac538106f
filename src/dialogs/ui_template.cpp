/*
 * Builds the template picker: a titled box with the selector and a Done button below it.
 */
#include "dialogs/ui_template.h"

#include "dialogs/uibuild.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>

using uibuild::make;

void Ui_Template::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Template"));
    dialog->resize(419, 133);
    groupBox = make<QGroupBox>(
        dialog, QStringLiteral("groupBox"), {20, 10, 381, 71}, QStringLiteral("Pick template"));
    comboBox_template = make<QComboBox>(groupBox, QStringLiteral("comboBox_template"), {10, 30, 361, 26});
    // Keeps Qt's auto-default setting, so Enter can click it.
    pushButton_done = make<QPushButton>(
        dialog, QStringLiteral("pushButton_done"), {280, 90, 113, 21}, QStringLiteral("Done"));
}
