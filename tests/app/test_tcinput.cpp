/*
 * Drives the timecode dialog through its field and buttons and compares three things: the text the
 * field keeps, the preview below it and the result of gettc(). Keystrokes and pasted text both
 * pass the field's filter, which drops unfit characters and sets the colons; the preview then
 * shows the digits as a full timecode. gettc() holds a value only after the dialog was accepted,
 * by OK or by Enter.
 */
#include "joblist/tcentry.h"
#include "joblist/ui/tc_input.h"
#include "support/qtprint.h"
#include "support/testwindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Owns a dialog without a parent, so each test gets a fresh one that goes away with its scope.
// type() sends single key presses, while a test that means a paste calls setText on the field.
struct Dialog {
    explicit Dialog(const QString& proposed = QString(), const QString& rate = "25")
        : d(nullptr, "Set new TC:", proposed, rate)
    {
    }
    QLineEdit* field() { return d.ui.lineEdit_tc; }
    QString preview() { return d.ui.label_preview->text(); }
    void type(const QString& keys) { QTest::keyClicks(field(), keys); }
    Tc_input d;
};

} // namespace

TEST(TcInput, Layout)
{
    Dialog t("01:00:00:00");
    EXPECT_EQ(t.d.windowTitle(), "New Timecode");
    EXPECT_GE(t.d.width(), 190); // wider where the timecode needs it
    EXPECT_EQ(t.d.height(), 147);
    EXPECT_EQ(t.d.ui.label_function->text(), "Set new TC:");
    EXPECT_EQ(t.field()->text(), "01:00:00:00");
    // A full timecode has 11 characters; the twelfth leaves room for a text such as
    // "00:00:00:000".
    EXPECT_EQ(t.field()->maxLength(), 12);
    EXPECT_EQ(t.field()->font().pointSize(), 20);
    EXPECT_EQ(t.field()->alignment(), Qt::AlignCenter);
    // A proposed timecode alone does not fill the preview.
    EXPECT_TRUE(t.preview().isEmpty());
    EXPECT_FALSE(t.d.gettc());
}

TEST(TcInput, TypingShowsTimecode)
{
    Dialog t;
    t.type("12345678");
    EXPECT_EQ(t.field()->text(), "12:34:56:78");
    // 78 frames at rate 25 are shown as typed: the preview does not check the frames against the
    // rate.
    EXPECT_EQ(t.preview(), "12:34:56:78");

    Dialog p;
    // The dot stands for two zeros, so the digits are 100. The field groups them from the left as
    // "10:0", while the preview fills up from the right and reads one second.
    p.type("1.");
    EXPECT_EQ(p.field()->text(), "10:0");
    EXPECT_EQ(p.preview(), "00:00:01:00");

    Dialog letters;
    letters.type("1x2;");
    EXPECT_EQ(letters.field()->text(), "12");
    // At 29.97d the semicolon after the seconds stays; above, at 25 and after two digits, it is
    // dropped.
    Dialog drop(QString(), "29.97d");
    drop.type("01:00:00;");
    EXPECT_EQ(drop.field()->text(), "01:00:00;");
}

TEST(TcInput, OkGivesNormalisedTimecode)
{
    Dialog t;
    t.type("1");
    t.d.ui.buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(t.d.result(), QDialog::Accepted);
    EXPECT_EQ(t.d.gettc(), QString("00:00:00:01"));

    // Enter reaches the default button of a shown dialog.
    Dialog unchanged("01:00:00;00", "29.97d");
    unchanged.d.show();
    QTest::keyClick(unchanged.field(), Qt::Key_Return);
    // The semicolon comes back as a colon, even though the user changed nothing.
    EXPECT_EQ(unchanged.d.gettc(), QString("01:00:00:00"));

    Dialog pasted;
    pasted.d.show();
    // Nine digits: the first falls away and the last eight, 23456789, are kept.
    pasted.field()->setText("123456789");
    QTest::keyClick(pasted.field(), Qt::Key_Enter);
    EXPECT_EQ(pasted.d.gettc(), QString("23:45:67:89"));

    // Ten and more digits: the field, the preview and the result keep the same last eight.
    for (const char* paste : {"1234567890", "12345678901", "123456789012", "01:23:45:67:89"}) {
        Dialog longer;
        longer.d.show();
        longer.field()->setText(paste);
        // Taken from the field itself, so this loop checks that field, preview and result agree.
        // The dialog after it pins the digits down: 1234567890 becomes 34:56:78:90.
        const QString expected = formatTC(longer.field()->text());
        EXPECT_EQ(longer.preview(), expected) << paste;
        QTest::keyClick(longer.field(), Qt::Key_Enter);
        EXPECT_EQ(longer.d.gettc(), expected) << paste;
    }
    Dialog ten;
    ten.field()->setText("1234567890");
    EXPECT_EQ(ten.preview(), QString("34:56:78:90"));
    EXPECT_EQ(ten.field()->text(), QString("34:56:78:90"));
}

TEST(TcInput, CancelAndEscapeGiveNothing)
{
    Dialog t;
    // Something valid is typed first, so that an empty result can only come from the rejection.
    t.type("1234");
    t.d.ui.buttonBox->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(t.d.result(), QDialog::Rejected);
    EXPECT_FALSE(t.d.gettc());

    Dialog e;
    e.type("1");
    QTest::keyClick(e.field(), Qt::Key_Escape);
    EXPECT_FALSE(e.d.gettc());
}

// The proposed timecode and the longest text the filter leaves are shown whole,
// in 20 points, with and without the installed style sheet: a narrower field
// scrolls its first digits out of sight.
TEST(TcInput, TheWholeTimecodeIsInSight)
{
    for (const bool sheet : {false, true}) {
        SCOPED_TRACE(sheet ? "installed style sheet" : "no style sheet");
        // Set up before the dialog is made, so that the dialog takes its size under this look.
        InstalledLook look(sheet);
        for (const char* shown : {"01:00:00:00", "23:59:59;29", "00:00:00:000"}) {
            SCOPED_TRACE(shown);
            Dialog t(shown, "29.97d");
            t.d.show();
            // The widths below mean something only once the window is shown and laid out.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.d));
            QLineEdit* field = t.field();
            EXPECT_EQ(field->text(), QString::fromLatin1(shown));
            // QFontInfo tells the font really used, where font() tells only the one asked for.
            EXPECT_EQ(QFontInfo(field->font()).pointSize(), 20);
            // QLineEdit::initStyleOption is protected, so the option is filled by hand with the
            // frame width and the sunken state; the style works out the text area from them.
            QStyleOptionFrame option;
            option.initFrom(field);
            option.rect = field->rect();
            option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
            option.state |= QStyle::State_Sunken;
            const QRect contents
                = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
            // The line edit keeps 2 px on either side and a cursor's width.
            const int line
                = contents.width() - field->textMargins().left() - field->textMargins().right() - 4;
            // For example, a text 200 px wide needs a contents width of at least 206 px when there
            // are no text margins.
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 2, line);
        }
    }
}
