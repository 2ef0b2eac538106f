/*
 * Builds the mapping editor: a selector on top and ten rows of tag field and label below it. The
 * rows come from a loop over kChannelKeys and a matching list of texts, and are kept in two lists
 * that share one index.
 */
#include "dialogs/ui_make_mapping.h"

#include "dialogs/uibuild.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using uibuild::make;

void Ui_Make_mapping::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Make_mapping"));
    dialog->resize(298, 544);

    groupBox = make<QGroupBox>(
        dialog, QStringLiteral("groupBox"), {20, 20, 251, 471}, QStringLiteral(" Mono naming settings:"));
    comboBox_mapping = make<QComboBox>(groupBox, QStringLiteral("comboBox_mapping"), {10, 30, 201, 26});
    groupBox_2 = make<QGroupBox>(
        groupBox, QStringLiteral("groupBox_2"), {10, 70, 231, 381}, QStringLiteral("Channel naming:"));

    // Must keep the order and length of kChannelKeys, since the loop pairs the two by index.
    const QString texts[] = {QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Center"),
        QStringLiteral("LFE"), QStringLiteral("Surround Left"), QStringLiteral("Surround Right"),
        QStringLiteral("Back Surround Left"), QStringLiteral("Back Surround Right"), QStringLiteral("Lts"),
        QStringLiteral("Rts")};
    // For i = 3, y is 120 and the row gets lineEdit_LFE, label_4 and the text "LFE". The last row
    // ends at y 321, above the button at 350.
    for (int i = 0; i < 10; ++i) {
        const int y = 30 + 30 * i;
        auto* field = make<QLineEdit>(
            groupBox_2, QStringLiteral("lineEdit_") + QString::fromLatin1(kChannelKeys[i]), {10, y, 61, 21});
        field->setFocusPolicy(Qt::ClickFocus);
        tagFields << field;
        labels << make<QLabel>(
            groupBox_2, QStringLiteral("label_") + QString::number(i + 1), {90, y, 131, 21}, texts[i]);
    }
    pushButton_saveas = make<QPushButton>(
        groupBox_2, QStringLiteral("pushButton_saveas"), {110, 350, 113, 21}, QStringLiteral("Save as"));
    pushButton_done = make<QPushButton>(
        dialog, QStringLiteral("pushButton_done"), {160, 500, 113, 21}, QStringLiteral("Done"));
    for (QPushButton* b : {pushButton_saveas, pushButton_done})
        b->setAutoDefault(false);
}
