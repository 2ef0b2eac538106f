#pragma once

class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Builds the widgets of the limiting budget dialog; holds no behaviour.
class Ui_Limitingbudget {
public:
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox = nullptr;
    QLabel* label_reduction = nullptr;
    QLineEdit* lineEdit_limitmaxreduction = nullptr;
    QLabel* label_share = nullptr;
    QLineEdit* lineEdit_limitmaxshare = nullptr;
    QLabel* label_note = nullptr;
    QPushButton* pushButton_done = nullptr;
};
