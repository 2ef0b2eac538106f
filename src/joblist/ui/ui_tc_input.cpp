/*
 * Creates the timecode dialog's prompt label, entry field, preview label and button box, stacks
 * them top to bottom and leaves pointers to them in the public members.
 */
#include "joblist/ui/ui_tc_input.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

void Ui_Tc_input::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Tc_input"));
    dialog->resize(190, 147);
    // Passing the dialog installs this as its layout; the widgets are its children too, so Qt
    // deletes them with it and the members own nothing.
    auto* layout = new QVBoxLayout(dialog);

    label_function = new QLabel(dialog);
    label_function->setObjectName(QStringLiteral("label_function"));
    layout->addWidget(label_function);

    lineEdit_tc = new QLineEdit(dialog);
    lineEdit_tc->setObjectName(QStringLiteral("lineEdit_tc"));
    QFont font = lineEdit_tc->font();
    font.setPointSize(20);
    font.setBold(false);
    font.setItalic(false);
    lineEdit_tc->setFont(font);
    lineEdit_tc->setAlignment(Qt::AlignCenter);
    // HH:MM:SS:FF takes 11 characters, so 12 leaves room for one more.
    lineEdit_tc->setMaxLength(12);
    layout->addWidget(lineEdit_tc);

    label_preview = new QLabel(dialog);
    label_preview->setObjectName(QStringLiteral("label_preview"));
    label_preview->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_preview);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttonBox);
}
