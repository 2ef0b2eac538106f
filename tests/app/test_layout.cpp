/*
 * Checks the main window's form as setupUi builds it, on a plain QMainWindow without the program's
 * own window class. No settings are loaded and no signal is handled, so a failure here points to
 * the form itself. Widgets are looked up by object name or through the members of the form, then
 * compared with tables of expected boxes, texts, focus rules and menu entries. The window is never
 * shown, so sizes and positions are those set while it was built. The names matter beyond this
 * place, because other tests derive setting names from them.
 */
#include "app/ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// The window is declared before the form and so outlives it. The form is filled in the
// constructor, which gives each test a fresh set of widgets.
class Layout : public ::testing::Test {
protected:
    Layout() { ui.setupUi(&window); }

    // Searches all levels below the window and returns null for an unknown name.
    QWidget* widget(const char* name) const { return window.findChild<QWidget*>(QString::fromLatin1(name)); }
    // The cast picks the kind of widget: check boxes and push buttons both pass as
    // QAbstractButton, and a group box gives its title. A null widget fails each cast too, so a
    // missing name ends in "<no text>" instead of a crash.
    QString textOf(const char* name) const
    {
        QWidget* w = widget(name);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return b->text();
        if (auto* l = qobject_cast<QLabel*>(w))
            return l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return e->text();
        if (auto* g = qobject_cast<QGroupBox*>(w))
            return g->title();
        return QStringLiteral("<no text>");
    }
    // Entries of a menu as "text", with "-" for a separator.
    static QStringList entries(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    QMainWindow window;
    Ui_MainWindow ui;
};

} // namespace

TEST_F(Layout, WidgetsCarryTheirNamesTextsBoxesAndFocus)
{
    // One row per widget. A false in the last field only says that the policy is not ClickFocus;
    // it does not say which other policy the widget has.
    const struct {
        const char* name;
        const char* box;
        const char* text; // nullptr: no text to check
        bool clickFocus;
    } cases[] = {
        {"picksource", "groupBox_2", "Pick source folder", true},
        {"checkBox_sourceSub", "groupBox_2", "Include subfolders", true},
        {"picksingle", "groupBox_2", "Pick single file", true},
        {"clearlist", "groupBox_2", "Clear list", true},
        {"comboBox_settings", "groupBox_5", nullptr, false},
        {"editAnalyzeSettings", "groupBox_5", "Edit", true},
        {"textBrowser_cursettings", "groupBox_5", nullptr, false},
        {"checkBox_exportTxt", "groupBox_4", "Report as TXT", true},
        {"checkBox_openreport", "groupBox_4", " And auto open report", true},
        {"checkBox_onlyfatal", "groupBox_4", " Only if work is needed", true},
        {"checkBox_exportLocators", "groupBox_4", "Report as Avid Locator file", true},
        {"label_14", "groupBox_4", "Exclude first seconds:", false},
        {"lineEdit_skipstart", "groupBox_4", "0", true},
        {"label_15", "groupBox_4", "Exclude last seconds:", false},
        {"lineEdit_skipend", "groupBox_4", "0", true},
        {"resetMeasurements", "groupBox_4", "Reset", true},
        {"Analyze", "groupBox_4", "Analyze", true},
        {"comboBox_outformat", "groupBox", nullptr, false},
        {"checkBox_stereoalwayspoly", "groupBox", "Stereo always interleaved", false},
        {"checkBox_addmappingname", "groupBox", "Add mapping name to filename", false},
        {"checkBox_skipexisting", "groupBox", "Skip existing files", false},
        {"checkBox_placeinsub", "groupBox", "Place multi mono in subfolder", false},
        {"checkBox_zip", "groupBox", "Zip output", true},
        {"checkBox_limittruepeak", "groupBox", "Limit true peak", true},
        {"checkBox_verifydeliveries", "groupBox", "Verify", true},
        {"checkBox_certificate", "groupBox", "Certificate", true},
        {"checkBox_retainSub", "groupBox", "Retain subfolders on output", true},
        {"render", "groupBox", "Deliver!", true},
        {"textBrowser_overview", "groupBox_6", nullptr, false},
        {"info", "groupBox_3", "Info:", false},
        {"label_plot", "groupBox_plot", nullptr, false},
        {"pushButton_saveplot", "groupBox_plot", "Save PNG", true},
    };
    for (const auto& c : cases) {
        QWidget* w = widget(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        // The walk starts at the parent and climbs to the nearest group box, as a widget may sit
        // in a plain container inside the box. It ends with null at the top of the window, which
        // the check below reports under the widget's name.
        const QWidget* box = w->parentWidget();
        while (box && !qobject_cast<const QGroupBox*>(box))
            box = box->parentWidget();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->objectName().toStdString(), c.box) << c.name;
        if (c.text) {
            EXPECT_EQ(textOf(c.name).toStdString(), c.text) << c.name;
        }
        // Compares two truths, so a widget that gains click focus fails just as one that loses it.
        EXPECT_EQ(w->focusPolicy() == Qt::ClickFocus, c.clickFocus) << c.name;
    }
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window.size(), QSize(1424, 704));
}

TEST_F(Layout, OutputOptionsSitSideBySideWithoutOverlapping)
{
    // Only direct children have positions counted from this box's own corner. Deeper widgets would
    // be measured against another parent, and comparing them would mean nothing.
    const QList<QWidget*> children
        = ui.groupBox->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget* a : children) {
        const std::string name = a->objectName().toStdString();
        EXPECT_TRUE(ui.groupBox->rect().contains(a->geometry())) << name;
        for (const QWidget* b : children) {
            // Ordering the two pointers tests each pair once and keeps a widget from being
            // compared with itself. Neighbours may touch: one that starts at x 0 and is 100 wide
            // ends at 99, so the next may start at 100.
            if (a < b && a->geometry().intersects(b->geometry()))
                ADD_FAILURE() << name << " overlaps " << b->objectName().toStdString();
        }
    }
}

TEST_F(Layout, BoxTitles)
{
    const std::pair<const char*, const char*> boxes[] = {
        {"groupBox_2", "Input Options:"},
        {"groupBox_5", "Analyze settings:"},
        {"groupBox_4", "Analyze options:"},
        {"groupBox", "Output Options:"},
        {"groupBox_6", "Overview:"},
        {"groupBox_3", "Status"},
        {"groupBox_plot", "Loudness over time:"},
    };
    for (const auto& [name, title] : boxes)
        EXPECT_EQ(textOf(name).toStdString(), title) << name;
}

TEST_F(Layout, SkipFieldsSitInATwoByTwoGrid)
{
    // Rows and columns count from 0: each label stands left of its field, the start above the end.
    QGridLayout* grid = ui.gridLayout;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), ui.label_14);
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), ui.lineEdit_skipstart);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), ui.label_15);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), ui.lineEdit_skipend);
}

TEST_F(Layout, TableHasTwelveColumnsAndNoRows)
{
    // The window class puts one header label on each of these columns, so a change in number has
    // to be made in both places.
    EXPECT_EQ(ui.tableWidget->columnCount(), 12);
    EXPECT_EQ(ui.tableWidget->rowCount(), 0);
    // With cascading off, widening one column does not take the room from its neighbours.
    EXPECT_FALSE(ui.tableWidget->horizontalHeader()->cascadingSectionResizes());
    // The table lies directly on the central widget and in no group box, which is why it has no
    // row in the table of boxes above.
    EXPECT_EQ(ui.tableWidget->parentWidget(), ui.centralwidget);
    EXPECT_TRUE(ui.textBrowser_cursettings->document()->isEmpty());
    EXPECT_TRUE(ui.textBrowser_overview->document()->isEmpty());
}

TEST_F(Layout, MenusInTheirOrder)
{
    QStringList bar;
    for (const QAction* a : ui.menubar->actions())
        bar << a->text();
    EXPECT_EQ(bar, (QStringList {"File", "Setup", "Help"}));

    EXPECT_EQ(entries(ui.menuFile),
        (QStringList {"Pick source clips", "-", "Load template", "-", "Save template", "Save template As",
            "-", "Quit"}));
    EXPECT_EQ(entries(ui.menuSetup),
        (QStringList {"23.976", "24", "25", "29.97 drop", "29.97 non-drop", "30", "47.952", "48", "50",
            "59.94 drop", "59.94 non-drop", "60", "Same as Source", "-", "Pick FFmpeg", "-",
            "Analyze settings", "-", "Channel mapping", "Stem / filename settings", "-",
            "Latency compensation", "Limiting budget", "-", "Test modus"}));
    EXPECT_EQ(entries(ui.menuHelp), (QStringList {"Open the manual", "About"}));

    const QStringList setupNames = {"action23_976", "action24", "action25", "action29_97_drop",
        "action29_97_non_drop", "action30", "action47_952", "action48", "action50", "action59_94drop",
        "action59_94_non_drop", "action60", "actionSame_as_source"};
    QStringList names;
    // Separators are not checkable and drop out by themselves. Test modus is checkable but no
    // rate, so it is left out by hand, and 13 names remain.
    for (const QAction* a : ui.menuSetup->actions())
        if (a->isCheckable() && a != ui.actionTest_modus)
            names << a->objectName();
    EXPECT_EQ(names, setupNames);
}

TEST_F(Layout, OnlyRatesAndTestModusAreCheckableAndNothingHasAShortcut)
{
    for (const QMenu* menu : {ui.menuFile, ui.menuSetup, ui.menuHelp}) {
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            // The rates are the first 13 entries of Setup, index 0 to 12; index 13 is the
            // separator after "Same as Source". A rate added to the menu has to raise this number.
            // The cast only serves indexOf, which wants the pointer type the list holds, and
            // nothing is changed through it.
            const bool rate = menu == ui.menuSetup && menu->actions().indexOf(const_cast<QAction*>(a)) < 13;
            EXPECT_EQ(a->isCheckable(), rate || a == ui.actionTest_modus) << a->objectName().toStdString();
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
        }
    }
    int fileCommands = 0;
    int fileSeparators = 0;
    for (const QAction* a : ui.menuFile->actions())
        (a->isSeparator() ? fileSeparators : fileCommands)++;
    EXPECT_EQ(fileCommands, 5);
    EXPECT_EQ(fileSeparators, 3);
}
