/*
 * Builds a dialog with two labelled limits, a note and a Done button at fixed positions, then
 * widens it where a text does not fit.
 */
#include "dialogs/ui_limitingbudget.h"

#include "dialogs/uibuild.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using uibuild::make;

void Ui_Limitingbudget::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Limitingbudget"));
    dialog->resize(360, 200);
    groupBox = make<QGroupBox>(
        dialog, QStringLiteral("groupBox"), {20, 10, 320, 120}, QStringLiteral("True-peak limiting budget"));
    label_reduction = make<QLabel>(groupBox, QStringLiteral("label_reduction"), {10, 30, 220, 21},
        QStringLiteral("Most gain reduction (dB)"));
    // Starts without text, which the note below explains to the user.
    lineEdit_limitmaxreduction
        = make<QLineEdit>(groupBox, QStringLiteral("lineEdit_limitmaxreduction"), {236, 30, 70, 21});
    label_share = make<QLabel>(groupBox, QStringLiteral("label_share"), {10, 60, 220, 21},
        QStringLiteral("Most of the programme above 1 dB (%)"));
    lineEdit_limitmaxshare
        = make<QLineEdit>(groupBox, QStringLiteral("lineEdit_limitmaxshare"), {236, 60, 70, 21});
    label_note = make<QLabel>(
        groupBox, QStringLiteral("label_note"), {10, 88, 300, 21}, QStringLiteral("Empty: no bound."));
    pushButton_done = make<QPushButton>(
        dialog, QStringLiteral("pushButton_done"), {227, 150, 113, 25}, QStringLiteral("Done"));
    pushButton_done->setAutoDefault(false);
    // Has to come last, as it only adjusts widgets that exist. If a label at x 10 must grow by 24,
    // both fields move from 236 to 260.
    uibuild::fitToTexts(dialog);
}
