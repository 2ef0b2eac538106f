/*
 * Holds the pointers to the selection boxes and buttons of the channel-mapping dialog, and offers
 * them as two lists for code that treats them alike. All are null until setupUi() has run; the
 * widgets then belong to their Qt parents.
 */
#pragma once

#include <QList>

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;

// Builds the widgets of the channel-mapping dialog; holds no behaviour.
class Ui_Mapping {
public:
    // Meant to run once per object, before boxes() or editButtons() is used.
    void setupUi(QDialog* dialog);

    QGroupBox* groupBox_in = nullptr;
    QGroupBox* groupBox_out = nullptr;
    QComboBox* comboBox_mono_in_2 = nullptr;
    QComboBox* comboBox_mono_in_6 = nullptr;
    QComboBox* comboBox_mono_in_8 = nullptr;
    QComboBox* comboBox_mono_in_10 = nullptr;
    QComboBox* comboBox_mono_out_2 = nullptr;
    QComboBox* comboBox_mono_out_6 = nullptr;
    QComboBox* comboBox_mono_out_8 = nullptr;
    QComboBox* comboBox_mono_out_10 = nullptr;
    QComboBox* comboBox_poly_in_6 = nullptr;
    QComboBox* comboBox_poly_in_8 = nullptr;
    QComboBox* comboBox_poly_in_10 = nullptr;
    QComboBox* comboBox_poly_out_6 = nullptr;
    QComboBox* comboBox_poly_out_8 = nullptr;
    QComboBox* comboBox_poly_out_10 = nullptr;
    QComboBox* comboBox_vid_in_video = nullptr;
    QComboBox* comboBox_vid_out_video = nullptr;
    // A count written once marks the input side.
    QPushButton* pushButton_edit_mono_2 = nullptr;
    QPushButton* pushButton_edit_mono_6 = nullptr;
    QPushButton* pushButton_edit_mono_8 = nullptr;
    QPushButton* pushButton_edit_mono_10 = nullptr;
    // A count written twice marks the output side: 22 is the button for 2 channels, 1010 the one
    // for 10.
    QPushButton* pushButton_edit_mono_22 = nullptr;
    QPushButton* pushButton_edit_mono_66 = nullptr;
    QPushButton* pushButton_edit_mono_88 = nullptr;
    QPushButton* pushButton_edit_mono_1010 = nullptr;
    QPushButton* pushButton_cancel = nullptr;
    QPushButton* pushButton_done = nullptr;

    // The sixteen selection boxes and the eight "Edit" buttons.
    QList<QComboBox*> boxes() const;
    // Entry i belongs to the selection box at entry i of boxes(), for i from 0 to 7.
    QList<QPushButton*> editButtons() const;
};
