#pragma once

#include <QList>

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Builds the widgets of the mapping editor; holds no behaviour.
class Ui_Make_mapping {
public:
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox = nullptr;
    QComboBox* comboBox_mapping = nullptr;
    QGroupBox* groupBox_2 = nullptr;
    // Row i: the tag field lineEdit_<key> and its label label_<i+1>.
    QList<QLineEdit*> tagFields;
    QList<QLabel*> labels;
    QPushButton* pushButton_saveas = nullptr;
    QPushButton* pushButton_done = nullptr;
};

// The channel keys of the ten rows, in row order.
inline constexpr const char* kChannelKeys[] = {"L", "R", "C", "LFE", "Ls", "Rs", "Lb", "Rb", "Lts", "Rts"};
