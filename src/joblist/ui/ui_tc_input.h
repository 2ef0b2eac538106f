#pragma once

class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Builds the widgets of the timecode entry dialog; holds no behaviour.
class Ui_Tc_input {
public:
    QLabel* label_function = nullptr;
    QLineEdit* lineEdit_tc = nullptr;
    QLabel* label_preview = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
};
