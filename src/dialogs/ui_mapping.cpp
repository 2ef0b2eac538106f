/*
 * Builds the channel-mapping dialog as two mirrored halves, inputs on the left and outputs on the
 * right. makeSide() creates the boxes of one half, then setupUi() fills both halves together from
 * parallel tables, so that row i means the same format on either side. The tables hold addresses
 * of the members, which lets the loops store each new widget in its named pointer. boxes() and
 * editButtons() then hand those pointers out in a fixed order.
 */
#include "dialogs/ui_mapping.h"

#include "dialogs/uibuild.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using uibuild::make;

namespace {

// Carries the three boxes of one half back to setupUi(). The pointers do not own anything; the
// dialog does, through Qt's parent chain.
struct Side {
    QGroupBox* outer;
    QGroupBox* inner;
    QGroupBox* video;
};

// One side's outer box with its two inner boxes at the given x.
Side makeSide(QDialog* dialog, int x, bool input)
{
    // inner and video are children of outer, so their positions count from its corner and both
    // halves share the same numbers. Only x, the names and the titles differ.
    Side s {};
    s.outer = make<QGroupBox>(dialog, input ? "groupBox_in" : "groupBox_out", {x, 10, 351, 621},
        input ? QStringLiteral("INPUT CHANNEL MAPPINGS") : QStringLiteral("OUTPUT CHANNEL MAPPINGS"));
    s.inner = make<QGroupBox>(s.outer, input ? "groupBox_in_wave" : "groupBox_out_wave", {10, 30, 321, 461},
        input ? QStringLiteral("Expected inputs for surround Wave:")
              : QStringLiteral("Define outputs for surround Wave:"));
    s.video = make<QGroupBox>(s.outer, input ? "groupBox_in_video" : "groupBox_out_video", {10, 510, 321, 91},
        input ? QStringLiteral("If input is video:") : QStringLiteral("If output is inbetween:"));
    // No pointer is kept for this label, as its parent owns it; it can be found by its object
    // name.
    make<QLabel>(s.video, input ? "label_vid_in" : "label_vid_out", {20, 30, 281, 16},
        input ? QStringLiteral("Expect video to contain:") : QStringLiteral("Inbetween output mapping:"));
    return s;
}

// Puts a label above a selection box and returns the box. The label's name is taken from the
// box's: "comboBox_mono_in_2" loses the part before its first underscore and gives
// "label_mono_in_2".
QComboBox* row(QGroupBox* box, int labelY, const QString& label, const QString& name)
{
    make<QLabel>(
        box, QStringLiteral("label_") + name.section(QLatin1Char('_'), 1), {20, labelY, 201, 16}, label);
    return make<QComboBox>(box, name, {20, labelY + 20, 201, 26});
}

// The caller passes the y of the selection box, not of its label, so that the button lines up with
// the box. It starts at x 240, right of the box, which ends at 221.
QPushButton* editButton(QGroupBox* box, int y, const QString& name)
{
    return make<QPushButton>(box, name, {240, y, 61, 21}, QStringLiteral("Edit"));
}

} // namespace

void Ui_Mapping::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("Mapping"));
    dialog->resize(776, 709);

    const Side in = makeSide(dialog, 20, true);
    const Side out = makeSide(dialog, 400, false);
    groupBox_in = in.outer;
    groupBox_out = out.outer;

    // This table and the four below are read with the same index, so a new format needs an entry
    // at the same place in all five and a higher loop bound.
    const QString labels[] = {QStringLiteral("2 channel multi mono:"),
        QStringLiteral("6 channel multi mono:"), QStringLiteral("8 channel multi mono:"),
        QStringLiteral("10 channel multi mono:"), QStringLiteral("6 channel Poly:"),
        QStringLiteral("8 channel Poly:"), QStringLiteral("10 channel Poly:")};
    QComboBox** inBoxes[] = {&comboBox_mono_in_2, &comboBox_mono_in_6, &comboBox_mono_in_8,
        &comboBox_mono_in_10, &comboBox_poly_in_6, &comboBox_poly_in_8, &comboBox_poly_in_10};
    QComboBox** outBoxes[] = {&comboBox_mono_out_2, &comboBox_mono_out_6, &comboBox_mono_out_8,
        &comboBox_mono_out_10, &comboBox_poly_out_6, &comboBox_poly_out_8, &comboBox_poly_out_10};
    const char* inNames[] = {"comboBox_mono_in_2", "comboBox_mono_in_6", "comboBox_mono_in_8",
        "comboBox_mono_in_10", "comboBox_poly_in_6", "comboBox_poly_in_8", "comboBox_poly_in_10"};
    const char* outNames[] = {"comboBox_mono_out_2", "comboBox_mono_out_6", "comboBox_mono_out_8",
        "comboBox_mono_out_10", "comboBox_poly_out_6", "comboBox_poly_out_8", "comboBox_poly_out_10"};
    // For i = 4, y is 280: the label "6 channel Poly:" stands there and its box at 300. The last
    // box ends at y 446, inside the 461 high frame.
    for (int i = 0; i < 7; ++i) {
        const int y = 40 + 60 * i;
        *inBoxes[i] = row(in.inner, y, labels[i], QString::fromLatin1(inNames[i]));
        *outBoxes[i] = row(out.inner, y, labels[i], QString::fromLatin1(outNames[i]));
    }
    comboBox_vid_in_video = make<QComboBox>(in.video, "comboBox_vid_in_video", {20, 50, 201, 26});
    comboBox_vid_out_video = make<QComboBox>(out.video, "comboBox_vid_out_video", {20, 50, 201, 26});

    QPushButton** inEdits[] = {
        &pushButton_edit_mono_2, &pushButton_edit_mono_6, &pushButton_edit_mono_8, &pushButton_edit_mono_10};
    QPushButton** outEdits[] = {&pushButton_edit_mono_22, &pushButton_edit_mono_66, &pushButton_edit_mono_88,
        &pushButton_edit_mono_1010};
    const char* counts[] = {"2", "6", "8", "10"};
    // Only the first four rows, the multi mono ones, get an Edit button. 60 + 60 * i is the row's
    // label y plus the 20 that row() adds for the box. Output names repeat the count, so "10"
    // gives pushButton_edit_mono_10 and pushButton_edit_mono_1010.
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::fromLatin1(counts[i]);
        *inEdits[i] = editButton(in.inner, 60 + 60 * i, QStringLiteral("pushButton_edit_mono_") + n);
        *outEdits[i] = editButton(out.inner, 60 + 60 * i, QStringLiteral("pushButton_edit_mono_") + n + n);
    }

    pushButton_cancel
        = make<QPushButton>(dialog, "pushButton_cancel", {510, 650, 113, 21}, QStringLiteral("Cancel"));
    pushButton_done
        = make<QPushButton>(dialog, "pushButton_done", {640, 650, 113, 21}, QStringLiteral("Done"));
    for (QPushButton* b : {pushButton_cancel, pushButton_done})
        b->setAutoDefault(false);
}

// Grouped as mono in, mono out, poly in, poly out and video, which is not the order of creation.
// The entries are null before setupUi().
QList<QComboBox*> Ui_Mapping::boxes() const
{
    return {comboBox_mono_in_2, comboBox_mono_in_6, comboBox_mono_in_8, comboBox_mono_in_10,
        comboBox_mono_out_2, comboBox_mono_out_6, comboBox_mono_out_8, comboBox_mono_out_10,
        comboBox_poly_in_6, comboBox_poly_in_8, comboBox_poly_in_10, comboBox_poly_out_6, comboBox_poly_out_8,
        comboBox_poly_out_10, comboBox_vid_in_video, comboBox_vid_out_video};
}

// Inputs first, then outputs, in the order of the first eight entries of boxes(): entry 5 of both
// lists is the 6 channel mono output.
QList<QPushButton*> Ui_Mapping::editButtons() const
{
    return {pushButton_edit_mono_2, pushButton_edit_mono_6, pushButton_edit_mono_8, pushButton_edit_mono_10,
        pushButton_edit_mono_22, pushButton_edit_mono_66, pushButton_edit_mono_88, pushButton_edit_mono_1010};
}
