/*
 * Builds the preset editor at fixed pixel positions: a group box with the preset selector, the
 * limit rows and two check boxes, and a row of buttons below it. Each widget is made with a
 * parent, which owns it, and its pointer is kept in a member for the dialog. The positions are
 * only a starting point, as the last call widens what does not fit its text.
 */
#include "dialogs/ui_analyzeprefs.h"

#include "dialogs/uibuild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using uibuild::make;

void Ui_Analyzeprefs::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Analyzeprefs"));
    dialog->resize(380, 396);

    // Must exist before the rows, since the row lambda reads this member for the parent of its
    // widgets.
    groupBox = make<QGroupBox>(dialog, "groupBox", {20, 10, 331, 311}, QStringLiteral("Analyze settings:"));
    comboBox_settings = make<QComboBox>(groupBox, "comboBox_settings", {10, 30, 201, 21});

    // One row: a label at the left, the field at x 160, a unit or feedback at x 210.
    auto row = [this](int y, const char* labelName, const QString& labelText, QLabel*& label,
                   const char* fieldName, const QString& initial, QLineEdit*& field) {
        // label and field are references to the members passed in, so one call sets both, such as
        // label_M and lineEdit_M. The label ends at x 159, just before the field.
        label = make<QLabel>(groupBox, labelName, {20, y, 139, 20}, labelText);
        field = make<QLineEdit>(groupBox, fieldName, {160, y, 41, 20}, initial);
    };
    row(60, "label_M", QStringLiteral("Maximum M:"), label_M, "lineEdit_M", QStringLiteral("+18"),
        lineEdit_M);
    label_Mfeedback
        = make<QLabel>(groupBox, "label_Mfeedback", {210, 60, 111, 20}, QStringLiteral("LU (-15.0 LUFS)"));
    row(90, "label_S", QStringLiteral("Maximum S:"), label_S, "lineEdit_S", QStringLiteral("+18"),
        lineEdit_S);
    label_Sfeedback = make<QLabel>(groupBox, "label_Sfeedback", {210, 90, 111, 20}, QStringLiteral("LU"));
    row(120, "label_LRA", QStringLiteral("Maximum LRA:"), label_LRA, "lineEdit_LRA", QStringLiteral("+18"),
        lineEdit_LRA);
    label_LRAunit = make<QLabel>(groupBox, "label_LRAunit", {210, 120, 41, 20}, QStringLiteral("LU"));
    row(150, "label_TP", QStringLiteral("Maximum True Peak:"), label_TP, "lineEdit_TP", QStringLiteral("+18"),
        lineEdit_TP);
    label_TPunit = make<QLabel>(groupBox, "label_TPunit", {210, 150, 41, 20}, QStringLiteral("dBTP"));
    row(180, "label_I", QStringLiteral("Target Integrated:"), label_I, "lineEdit_I", QStringLiteral("-23"),
        lineEdit_I);
    // The target row has a second field for the tolerance, so it goes on past x 210 with columns
    // at 240 and 290.
    label_plusminus = make<QLabel>(groupBox, "label_plusminus", {210, 180, 31, 20}, QStringLiteral("+/-"));
    lineEdit_Diff = make<QLineEdit>(groupBox, "lineEdit_Diff", {240, 180, 41, 20}, QStringLiteral("1"));
    label_Diffunit = make<QLabel>(groupBox, "label_Diffunit", {290, 180, 31, 20}, QStringLiteral("LU"));
    row(210, "label_maxcorrection", QStringLiteral("Maximum correction:"), label_maxcorrection,
        "lineEdit_maxcorrection", QStringLiteral("1"), lineEdit_maxcorrection);
    label_maxcorrectionunit
        = make<QLabel>(groupBox, "label_maxcorrectionunit", {210, 210, 41, 20}, QStringLiteral("LU"));
    checkBox_warnMono = make<QCheckBox>(
        groupBox, "checkBox_warnMono", {20, 240, 151, 20}, QStringLiteral("Warn on Mono files"));
    // Click focus keeps the check boxes out of the Tab order, so Tab passes them by.
    checkBox_warnMono->setFocusPolicy(Qt::ClickFocus);
    checkBox_dialogue = make<QCheckBox>(
        groupBox, "checkBox_dialogue", {175, 240, 151, 20}, QStringLiteral("Target dialogue"));
    checkBox_dialogue->setToolTip(
        QStringLiteral("Judge and correct by the loudness over the moments the dialogue stem speaks in"));
    checkBox_dialogue->setFocusPolicy(Qt::ClickFocus);
    pushButton_delete
        = make<QPushButton>(groupBox, "pushButton_delete", {220, 30, 101, 21}, QStringLiteral("Delete"));
    pushButton_restore = make<QPushButton>(
        groupBox, "pushButton_restore", {20, 272, 141, 21}, QStringLiteral("Restore factory"));
    pushButton_restoreAll = make<QPushButton>(
        groupBox, "pushButton_restoreAll", {170, 272, 151, 21}, QStringLiteral("Restore all factory"));

    // These three are children of the dialog, not of the group box, so their coordinates count
    // from the dialog's corner. The group box ends at y 321, above them.
    pushButton_saveSettingsAs = make<QPushButton>(
        dialog, "pushButton_saveSettingsAs", {70, 350, 81, 21}, QStringLiteral("Save As"));
    pushButton_saveSettings
        = make<QPushButton>(dialog, "pushButton_saveSettings", {170, 350, 81, 21}, QStringLiteral("Save"));
    pushButton_done
        = make<QPushButton>(dialog, "pushButton_done", {272, 350, 81, 21}, QStringLiteral("Exit"));
    // A push button in a QDialog is auto-default unless told otherwise, and Enter in a line edit
    // would then click one of these. All six also stay out of the Tab order.
    for (QPushButton* button : {pushButton_saveSettingsAs, pushButton_saveSettings, pushButton_done,
             pushButton_delete, pushButton_restore, pushButton_restoreAll}) {
        button->setFocusPolicy(Qt::ClickFocus);
        button->setAutoDefault(false);
    }
    // "Maximum correction:" was cut off with larger fonts.
    uibuild::fitToTexts(dialog);
}
