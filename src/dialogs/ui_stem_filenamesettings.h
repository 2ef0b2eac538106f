#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;

// Builds the widgets of the stem file-name settings dialog; holds no behaviour.
// The check boxes and line edits are named after the settings they edit.
class Ui_Stem_filenamesettings {
public:
    void setupUi(QDialog* dialog);

    QCheckBox* checkBox_applytoother = nullptr;
    QLineEdit* lineEdit_measureonly = nullptr;
    QLineEdit* lineEdit_dialoguestem = nullptr;
    QCheckBox* checkBox_nocorrectionif = nullptr;
    QLineEdit* lineEdit_nocorrection = nullptr;
    QLineEdit* lineEdit_nocorrection_if_not = nullptr;
    QComboBox* comboBox_orphanpolicy = nullptr;
    QCheckBox* checkBox_fbsfromfilename = nullptr;
    QPushButton* pushButton_done = nullptr;
};
