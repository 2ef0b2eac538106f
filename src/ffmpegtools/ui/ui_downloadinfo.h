#pragma once

class QDialog;
class QLabel;

// Builds the widgets of the download progress dialog; holds no behaviour.
class Ui_downloadinfo {
public:
    QLabel* label = nullptr;

    void setupUi(QDialog* dialog);
};
