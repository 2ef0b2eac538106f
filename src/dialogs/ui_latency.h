#pragma once

class QDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;

// Builds the widgets of the latency dialog; holds no behaviour.
class Ui_Latency {
public:
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox = nullptr;
    QLineEdit* lineEdit_latency = nullptr;
    QPushButton* pushButton_done = nullptr;
};
