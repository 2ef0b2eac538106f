#pragma once

#include "joblist/ui/ui_tc_input.h"

#include <QDialog>
#include <optional>

// Lets the user type a start timecode; shapes the text while typing and hands
// back HH:MM:SS:FF after OK.
class Tc_input : public QDialog {
    Q_OBJECT
public:
    // projectRate decides whether ";" may be typed (drop-frame rates).
    Tc_input(QWidget* parent, const QString& prompt, const QString& proposed, const QString& projectRate);

    // The accepted timecode; nullopt unless the dialog ended with OK.
    std::optional<QString> gettc() const { return m_result; }

    void accept() override;

    Ui_Tc_input ui;

private:
    void filtertext(const QString& text);

    bool m_dropFrame = false;
    std::optional<QString> m_result;
};
