/*
 * Builds the stem file-name dialog with Qt layouts instead of fixed positions, so rows and boxes
 * take their size from their texts. Four titled boxes are stacked in one column, with the Done
 * button beneath. Three small helpers create a widget, give it its object name and, for groups and
 * rows, place it. The names matter as much as the pointers, because the frame-rate fields can only
 * be reached through them.
 */
#include "dialogs/ui_stem_filenamesettings.h"

#include "joblist/grouping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Adds the box to the column at once, so the order of the calls is the order on screen. The box is
// returned empty; the caller gives it a layout.
QGroupBox* group(QVBoxLayout* layout, QDialog* dialog, const QString& name, const QString& title)
{
    auto* box = new QGroupBox(title, dialog);
    box->setObjectName(name);
    layout->addWidget(box);
    return box;
}

// Unlike row(), this does not place the widget; the caller adds it to a form.
QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// A labelled line edit in a form; the edit takes the focus only when clicked.
QLineEdit* row(QFormLayout* form, QWidget* parent, const QString& name, const QString& label)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFocusPolicy(Qt::ClickFocus);
    auto* text = new QLabel(label, parent);
    // Drops the nine characters of "lineEdit_", so "lineEdit_fps24" gets the label "label_fps24".
    // The name passed in must therefore start with that prefix.
    text->setObjectName(QStringLiteral("label_") + name.mid(9));
    form->addRow(text, edit);
    return edit;
}

} // namespace

void Ui_Stem_filenamesettings::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Stem_filenamesettings"));
    dialog->resize(440, 804);
    auto* layout = new QVBoxLayout(dialog);

    QGroupBox* stems = group(layout, dialog, QStringLiteral("groupBox_stems"),
        QStringLiteral("Auto apply correction to other files:"));
    auto* stemsForm = new QFormLayout(stems);
    checkBox_applytoother = checkBox(
        stems, QStringLiteral("checkBox_applytoother"), QStringLiteral("Apply correction to stems"));
    // With a single widget, addRow() lets it span both the label and the field column.
    stemsForm->addRow(checkBox_applytoother);
    lineEdit_measureonly = row(stemsForm, stems, QStringLiteral("lineEdit_measureonly"),
        QStringLiteral("Master file to measure contains:"));
    lineEdit_dialoguestem = row(stemsForm, stems, QStringLiteral("lineEdit_dialoguestem"),
        QStringLiteral("Dialogue stem, a word of its name:"));

    QGroupBox* exceptions = group(layout, dialog, QStringLiteral("groupBox_exceptions"),
        QStringLiteral("Do not measure / correct if:"));
    auto* exceptionsForm = new QFormLayout(exceptions);
    checkBox_nocorrectionif
        = checkBox(exceptions, QStringLiteral("checkBox_nocorrectionif"), QStringLiteral("No volume change"));
    exceptionsForm->addRow(checkBox_nocorrectionif);
    lineEdit_nocorrection = row(exceptionsForm, exceptions, QStringLiteral("lineEdit_nocorrection"),
        QStringLiteral("If filename contains:"));
    lineEdit_nocorrection_if_not = row(exceptionsForm, exceptions,
        QStringLiteral("lineEdit_nocorrection_if_not"), QStringLiteral("If filename does NOT  contains:"));

    QGroupBox* orphans
        = group(layout, dialog, QStringLiteral("groupBox_orphans"), QStringLiteral("Orphan policy:"));
    auto* orphansLayout = new QVBoxLayout(orphans);
    comboBox_orphanpolicy = new QComboBox(orphans);
    comboBox_orphanpolicy->setObjectName(QStringLiteral("comboBox_orphanpolicy"));
    // The choices come from the grouping code, so the box offers the policies listed there without
    // a second copy here.
    comboBox_orphanpolicy->addItems(orphanPolicies());
    orphansLayout->addWidget(comboBox_orphanpolicy);

    QGroupBox* fps
        = group(layout, dialog, QStringLiteral("groupBox_fps"), QStringLiteral("FPS from filename:"));
    auto* fpsForm = new QFormLayout(fps);
    checkBox_fbsfromfilename
        = checkBox(fps, QStringLiteral("checkBox_fbsfromfilename"), QStringLiteral("Get FPS from filename"));
    fpsForm->addRow(checkBox_fbsfromfilename);
    // Each pair is the end of the field's object name and the rate shown to the user.
    const std::pair<const char*, const char*> rates[] = {
        {"fps23976", "23.976"},
        {"fps24", "24"},
        {"fps25", "25"},
        {"fps2997", "29.97"},
        {"fps2997d", "29.97 drop"},
        {"fps30", "30"},
        {"fps47952", "47.952"},
        {"fps48", "48"},
        {"fps50", "50"},
        {"fps5994", "59.94"},
        {"fps5994d", "59.94 drop"},
        {"fps60", "60"},
    };
    // The returned pointers are dropped, as no members exist for these twelve edits. {"fps2997d",
    // "29.97 drop"} gives lineEdit_fps2997d with the label "29.97 drop, filename contains:".
    for (const auto& [field, rate] : rates)
        row(fpsForm, fps, QStringLiteral("lineEdit_") + QString::fromLatin1(field),
            QString::fromLatin1(rate) + QStringLiteral(", filename contains:"));

    // Created without a parent; addLayout() at the end hands it to the dialog's layout, which then
    // owns it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    pushButton_done = new QPushButton(QStringLiteral("Done"), dialog);
    pushButton_done->setObjectName(QStringLiteral("pushButton_done"));
    // Keeps Enter in one of the line edits from clicking Done.
    pushButton_done->setAutoDefault(false);
    buttons->addWidget(pushButton_done);
    // Takes up spare height, so the button row stays at the bottom edge when the dialog is taller
    // than its contents.
    layout->addStretch();
    layout->addLayout(buttons);
}
