#pragma once

class QComboBox;
class QDialog;
class QGroupBox;
class QPushButton;

// Builds the widgets of the template picker; holds no behaviour.
class Ui_Template {
public:
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox = nullptr;
    QComboBox* comboBox_template = nullptr;
    QPushButton* pushButton_done = nullptr;
};
