/*
 * Holds the widget pointers of the preset editor between setupUi() and the dialog code that uses
 * them. They are null until setupUi() has run, and afterwards the widgets belong to their Qt
 * parents, so nothing here deletes them.
 */
#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Builds the widgets of the preset editor; holds no behaviour.
class Ui_Analyzeprefs {
public:
    // Call it once per object: a second call would build a second set of widgets and overwrite
    // these pointers.
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox = nullptr;
    QComboBox* comboBox_settings = nullptr;
    QLabel* label_M = nullptr;
    QLineEdit* lineEdit_M = nullptr;
    QLabel* label_Mfeedback = nullptr;
    QLabel* label_S = nullptr;
    QLineEdit* lineEdit_S = nullptr;
    QLabel* label_Sfeedback = nullptr;
    QLabel* label_LRA = nullptr;
    QLineEdit* lineEdit_LRA = nullptr;
    QLabel* label_LRAunit = nullptr;
    QLabel* label_TP = nullptr;
    QLineEdit* lineEdit_TP = nullptr;
    QLabel* label_TPunit = nullptr;
    QLabel* label_I = nullptr;
    QLineEdit* lineEdit_I = nullptr;
    QLabel* label_plusminus = nullptr;
    // Shares the row of lineEdit_I, between label_plusminus and label_Diffunit.
    QLineEdit* lineEdit_Diff = nullptr;
    QLabel* label_Diffunit = nullptr;
    QLabel* label_maxcorrection = nullptr;
    QLineEdit* lineEdit_maxcorrection = nullptr;
    QLabel* label_maxcorrectionunit = nullptr;
    QCheckBox* checkBox_warnMono = nullptr;
    QCheckBox* checkBox_dialogue = nullptr;
    // The first three buttons sit inside groupBox, the other three directly on the dialog.
    QPushButton* pushButton_delete = nullptr;
    QPushButton* pushButton_restore = nullptr;
    QPushButton* pushButton_restoreAll = nullptr;
    QPushButton* pushButton_saveSettingsAs = nullptr;
    QPushButton* pushButton_saveSettings = nullptr;
    QPushButton* pushButton_done = nullptr;
};
