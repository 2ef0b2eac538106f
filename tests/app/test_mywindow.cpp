/*
 * Tests the main window on its own: what it shows at start, how its controls and the stored
 * settings follow each other, how it lays itself out, and what it asks or tells the user. Each
 * test makes a TestWindow, changes a setting or works a control, and then compares the widgets,
 * the settings and the files on disk. A setting changed directly reaches the widgets only through
 * setIface, while a control writes its setting at once. Boxes go to the scripted prompter, so a
 * test can also prove that none came up. Closing compares a checksum of the settings with the one
 * kept from the last load or save.
 */
#include "joblist/jobtable.h"
#include "support/testwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

const QStringList kLabels = {"Filename", "TC", "Duration", "Fps", "Chan", "Kind", "Loudness", "Correction",
    "Input mapping", "Output mapping", "Status", "Deliver"};

// A column without a header item gives an empty string, so the list has as many entries as the
// table has columns and can be compared whole.
QStringList headerLabels(const QTableWidget* table)
{
    QStringList out;
    for (int i = 0; i < table->columnCount(); ++i)
        out << (table->horizontalHeaderItem(i) ? table->horizontalHeaderItem(i)->text() : QString());
    return out;
}

// A file that cannot be opened gives a null value, and text that is no JSON gives a discarded one,
// because exceptions are switched off in the call. Neither is an object, so asking it for a key
// does throw.
Json readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

QStringList checkedRates(Mywindow& w)
{
    QStringList out;
    // Test modus can be ticked in the same menu but is no rate, so it is left out. Returning a
    // list lets a test see two ticks at once, or none.
    for (QAction* a : w.ui().menuSetup->actions())
        if (a->isCheckable() && a->isChecked() && a != w.ui().actionTest_modus)
            out << a->objectName();
    return out;
}

// Just enough for a record to count as measured: no error, a loudness and the done flag. The path
// only gives it a name.
std::unique_ptr<ClipInfo> measuredClip()
{
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, QStringLiteral("/tmp/Mix.wav"));
    clip->numchan = 2;
    clip->FatalError = 0;
    clip->I = -24.0;
    clip->analyze_done = true;
    return clip;
}

} // namespace

TEST(Mywindow, FirstStartShowsSettingsLoadedAndAnEmptyTable)
{
    TestWindow w;
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Settings loaded"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tonvale, template: Default"));
    EXPECT_EQ(w->ui().tableWidget->columnCount(), 12);
    EXPECT_EQ(w->ui().tableWidget->rowCount(), 0);
    EXPECT_EQ(headerLabels(w->ui().tableWidget), kLabels);
    EXPECT_TRUE(w->todolist().empty());
    EXPECT_TRUE(w.prompter.records().empty());
    EXPECT_TRUE(w->acceptDrops());
    // Equal checksums mean that nothing has changed since loading; closing now would ask nothing.
    EXPECT_EQ(w->curCRC, w->getPrefsCRC());

    const QHeaderView* header = w->ui().tableWidget->horizontalHeader();
    EXPECT_TRUE(header->sectionsMovable());
    EXPECT_EQ(header->height(), 28);
    const std::vector<int> widths = {459, 92, 92, 64, 44, 40, 63, 74, 106, 109, 99, 98};
    // The factory widths, wider only where this font needs it for a header;
    // the file names take what the others leave.
    for (int i = 1; i < 12; ++i) {
        const int factory = widths[static_cast<std::size_t>(i)];
        // Where the factory width has room for the header it must be kept exactly. Kind is held
        // only to "at least", even when its header fits, because it must also have room for longer
        // words such as "Exception".
        if (i != ColKind && factory >= header->sectionSizeHint(i))
            EXPECT_EQ(w->ui().tableWidget->columnWidth(i), factory) << i;
        else
            EXPECT_GE(w->ui().tableWidget->columnWidth(i), factory) << i;
    }
    EXPECT_GE(w->ui().tableWidget->columnWidth(ColFilename), header->sectionSizeHint(ColFilename));

    // Presets in sorted order, the current one selected and shown.
    const QComboBox* presets = w->ui().comboBox_settings;
    ASSERT_GE(presets->count(), 6);
    // The order goes by character codes, not by the alphabet: "AES" comes before "Adstream"
    // because a capital E (69) is lower than a small d (100).
    EXPECT_EQ(presets->itemText(0), QStringLiteral("AES"));
    EXPECT_EQ(presets->itemText(4), QStringLiteral("Adstream UK and Ireland"));
    EXPECT_EQ(presets->currentText(), QStringLiteral("AES"));
    // A limit the preset leaves empty still has its line, with two spaces where the number would
    // be.
    EXPECT_EQ(w->ui().textBrowser_cursettings->toPlainText(),
        QStringLiteral("Target integrated: -24 LUFS, +/- 0.5 LU\nMaximum M:  LU\nMaximum S:  LU\n"
                       "Maximum LRA:  LU\nMaximum TP: -1 dBTP\nMaximum correction: 20 LU"));
    EXPECT_FALSE(w->ui().textBrowser_cursettings->isEnabled());
    EXPECT_FALSE(w->ui().textBrowser_overview->isEnabled());
    EXPECT_TRUE(w->ui().textBrowser_overview->toPlainText().startsWith(QStringLiteral("FPS:25\n")));

    QStringList formats;
    for (int i = 0; i < w->ui().comboBox_outformat->count(); ++i)
        formats << w->ui().comboBox_outformat->itemText(i);
    EXPECT_EQ(formats,
        (QStringList {"24 bits Wave interleaved", "24 bits Wave (multi) mono", "32 bits Wave interleaved",
            "32 bits Wave (multi) mono", "Inbetween"}));
    EXPECT_EQ(w->ui().comboBox_outformat->currentText(), QStringLiteral("24 bits Wave interleaved"));
    EXPECT_EQ(w->ui().lineEdit_skipstart->text(), QStringLiteral("0"));
    EXPECT_EQ(checkedRates(*w), QStringList {"action25"});
    EXPECT_EQ(w->resources, QStringLiteral(TONVALE_BIN_DIR "/src/resources"));
}

TEST(Mywindow, CheckBoxesShowTheirSettingsAndAClickSetsWhatTheBoxShows)
{
    TestWindow w;
    for (QCheckBox* box : w->findChildren<QCheckBox*>()) {
        // The part after the first underscore is the name of the setting: checkBox_zip stands for
        // "zip". A new check box has to follow this pattern or the loop fails on it.
        const QString field = box->objectName().section(QLatin1Char('_'), 1);
        EXPECT_EQ(box->isChecked(), w->prefs().flag(field)) << field.toStdString();
    }
    // The clicks below expect to start from off.
    ASSERT_FALSE(w->prefs().flag(QStringLiteral("zip")));
    EXPECT_FALSE(w->ui().checkBox_zip->isChecked());
    QTest::mouseClick(w->ui().checkBox_zip, Qt::LeftButton);
    EXPECT_TRUE(w->prefs().flag(QStringLiteral("zip")));
    EXPECT_TRUE(w->ui().checkBox_zip->isChecked());
    QTest::mouseClick(w->ui().checkBox_zip, Qt::LeftButton);
    EXPECT_FALSE(w->prefs().flag(QStringLiteral("zip")));

    // A box out of step with its setting (set elsewhere since) gives the
    // setting its own new state, never a flip.
    w->prefs().setFlag(QStringLiteral("sourceSub"), true);
    w->ui().checkBox_sourceSub->setChecked(false);
    w->ui().checkBox_sourceSub->click();
    // The box goes from off to on and the setting, already true, stays true. A handler that
    // flipped the setting would have made it false here.
    EXPECT_TRUE(w->ui().checkBox_sourceSub->isChecked());
    EXPECT_TRUE(w->prefs().flag(QStringLiteral("sourceSub")));
}

TEST(Mywindow, StatusLineShowsTheFirstLineOnly)
{
    TestWindow w;
    w->info(QStringLiteral("first\nsecond\nthird"));
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("first"));
    w->info(QStringLiteral("dos line\r\nnext"));
    // A Windows line end has to be cut whole; a carriage return left behind would make the texts
    // differ.
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("dos line"));
    w->info(QStringLiteral("<b>not bold</b>"));
    // As plain text the tags are shown as typed, so a file name with such characters cannot change
    // the look of the line.
    EXPECT_EQ(w->ui().info->textFormat(), Qt::PlainText);
    w->info();
    EXPECT_EQ(w->ui().info->text(), QString());
}

TEST(Mywindow, MainPosPlacesTheWindowAsXYHeightWidth)
{
    TestWindow w;
    // The stored order is x, y, height, width, with the height before the width. 700 is therefore
    // the height and 1200 the width, and savePos has to write the same order back.
    w->prefs().setInts(QStringLiteral("mainPos"), {10, 20, 700, 1200});
    w->setIface();
    EXPECT_EQ(w->x(), 10);
    EXPECT_EQ(w->y(), 20);
    EXPECT_EQ(w->width(), 1200);
    EXPECT_EQ(w->height(), 700);
    w->move(30, 40);
    w->savePos();
    EXPECT_EQ(w->prefs().ints(QStringLiteral("mainPos")), (std::vector<int> {30, 40, 700, 1200}));
}

TEST(Mywindow, TableAndPlotPanelFollowTheWindowSize)
{
    TestWindow w;
    w->show();
    // Under the top row: the table, then the plot panel with two fifths of the room
    // (at least 120, at most 260 pixels), down to 50 pixels above the window's bottom.
    const struct {
        // The room for both is the window height less 300. At 820 that is 520: the panel gets two
        // fifths, 208, and the table 520 - 208 - 6 = 306, with 6 pixels between them. At 600 the
        // share is exactly the lower limit of 120; at 1000 it would be 280 and is cut to 260. The
        // width is always the window's less 41.
        int width, height, tableWidth, tableHeight, panelHeight;
    } cases[] = {{1420, 820, 1379, 306, 208}, {1110, 600, 1069, 174, 120}, {1600, 1000, 1559, 434, 260}};
    for (const auto& c : cases) {
        w->resize(c.width, c.height);
        // A minimum size above the wanted one would change the resize without a word, and the
        // numbers below would then be measured on another window.
        ASSERT_EQ(w->size(), QSize(c.width, c.height));
        EXPECT_EQ(w->ui().tableWidget->size(), QSize(c.tableWidth, c.tableHeight))
            << c.width << "x" << c.height;
        EXPECT_EQ(
            w->ui().groupBox_plot->geometry(), QRect(20, 256 + c.tableHeight, c.tableWidth, c.panelHeight))
            << c.width << "x" << c.height;
    }
}

TEST(Mywindow, NeverSoSmallThatTheTableOrTheButtonsAreLost)
{
    TestWindow w;
    // The smallest size, unless the screen is smaller still (the offscreen one is).
    const QSize least
        = QSize(Mywindow::kMinimumWidth, Mywindow::kMinimumHeight).boundedTo(w->screen()->availableSize());
    // boundedTo takes the smaller value for width and height separately, so a screen that is only
    // too low does not reduce the width.
    EXPECT_EQ(w->minimumSize(), least);
    // A stored geometry from a smaller screen, and a drag to the smallest.
    w->prefs().setInts(QStringLiteral("mainPos"), {0, 0, 120, 200});
    w->setIface();
    w->show();
    EXPECT_EQ(w->size(), least);
    // Here the order is width, height, the reverse of the stored geometry above. Both describe the
    // same window, too small in each direction.
    w->resize(200, 120);
    EXPECT_EQ(w->size(), least);

    // At the smallest size proper, the table and both buttons are in sight.
    w->resize(Mywindow::kMinimumWidth, Mywindow::kMinimumHeight);
    EXPECT_GE(w->ui().tableWidget->height(), 150);
    for (QWidget* button : {static_cast<QWidget*>(w->ui().Analyze), static_cast<QWidget*>(w->ui().render)}) {
        // A button's own position counts from the box it sits in. It has to be mapped to the
        // window before it can be compared with the window's area.
        const QRect inWindow(button->mapTo(&*w, QPoint(0, 0)), button->size());
        EXPECT_TRUE(w->rect().contains(inWindow)) << button->objectName().toStdString();
    }
}

// At the factory window size, in the installed look, every column is in sight
// and wide enough for its header and every text it shows; the file names give way.
TEST(Mywindow, EveryColumnIsReadableAtTheFactorySize)
{
    // Made before the window, so the look is in place when the widgets are built, and it goes only
    // after them.
    InstalledLook look;
    TestWindow w;
    w->show();
    // Widths depend on fonts and style, which are settled once the window is really on show.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&*w));
    auto limited = measuredClip();
    limited->FatalError = verdict::PeakLimited;
    limited->delivery = DeliveryOutcome::Delivered;
    // The limiting details are optional and have to exist before the reduction can be set; 10.2 is
    // what makes the status read "Limited 10.2 dB".
    limited->limiting = PeakLimiting {};
    limited->limiting->maxReduction = 10.2;
    auto refused = measuredClip();
    fillIdentity(*refused, QStringLiteral("/tmp/A rather long name of a programme for broadcast.wav"));
    refused->numchan = 6;
    // Long mapping texts on purpose: they put the two mapping columns under the most pressure.
    refused->inputmapping = QStringLiteral("5.1 ITU (L R C LFE Ls Rs)");
    refused->outputmapping = {QStringLiteral("5.1"), QStringLiteral("5.1 FILM (L C R Ls Rs LFE)")};
    refused->FatalError = verdict::IncompleteSet;
    refused->delivery = DeliveryOutcome::Refused;
    // The list takes over the records, so neither of the two pointers may be used after this.
    w->todolist().push_back(std::move(limited));
    w->todolist().push_back(std::move(refused));
    w->displayClips();
    QCoreApplication::processEvents();

    const QTableWidget* table = w->ui().tableWidget;
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        shown << table->item(row, ColStatus)->text() << table->item(row, ColDeliver)->text();
    // Without these two texts on screen the width checks below would pass without testing the wide
    // cases.
    ASSERT_TRUE(shown.contains("Limited 10.2 dB") && shown.contains("Not delivered"))
        << shown.join('|').toStdString();
    // A scroll range of 0 means that all columns together fit into the visible width.
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "columns out of sight";
    // Starts at 1 because the file name column may be narrower than its text.
    for (int i = 1; i < table->columnCount(); ++i) {
        const std::string name = table->horizontalHeaderItem(i)->text().toStdString();
        EXPECT_GE(table->columnWidth(i), table->horizontalHeader()->sectionSizeHint(i)) << name;
        // What the cells' delegate asks for (public on the item view).
        const QAbstractItemView* view = table;
        EXPECT_GE(table->columnWidth(i), view->sizeHintForColumn(i)) << name;
    }
    // Neither row shows this word, so the check on the cells does not cover it and it is measured
    // here.
    EXPECT_GT(table->columnWidth(ColKind), table->fontMetrics().horizontalAdvance("Exception"));
}

TEST(Mywindow, SkipFieldsPassThroughTheDecimalFilter)
{
    TestWindow w;
    // The rule behind these pairs: a comma counts as a dot, the first dot stays, later ones go,
    // and everything else but digits is dropped. In "1.5,2" the comma becomes a second dot and
    // vanishes, which leaves "1.52".
    const struct {
        const char* typed;
        const char* kept;
    } cases[]
        = {{"1,5", "1.5"}, {"1.2.3", "1.23"}, {"1.5,2", "1.52"}, {",5", ".5"}, {"a1b2", "12"}, {"xyz", ""}};
    for (QLineEdit* edit : {w->ui().lineEdit_skipstart, w->ui().lineEdit_skipend}) {
        const QString field = edit->objectName().section(QLatin1Char('_'), 1);
        for (const auto& c : cases) {
            // Typed key by key ...
            edit->clear();
            // The filter runs after every key here and sees each half-finished text. It must leave
            // the cursor at the end, or the next character would land in the wrong place.
            QTest::keyClicks(edit, QString::fromLatin1(c.typed));
            EXPECT_EQ(edit->text().toStdString(), c.kept) << c.typed;
            EXPECT_EQ(w->prefs().text(field).toStdString(), c.kept) << c.typed;
            // ... or pasted whole.
            edit->setText(QStringLiteral("9"));
            edit->setText(QString::fromLatin1(c.typed));
            EXPECT_EQ(edit->text().toStdString(), c.kept) << c.typed;
            EXPECT_EQ(w->prefs().text(field).toStdString(), c.kept) << c.typed;
        }
        edit->clear();
        EXPECT_EQ(w->prefs().text(field), QString());
        // An emptied field is stored as an empty text; the setting is not removed.
        EXPECT_TRUE(w->prefs().has(field));
    }
}

TEST(Mywindow, FrameRateTicksFollowTheSetting)
{
    TestWindow w;
    // A "d" at the end marks drop frame, and "0" means the rate of the source. The pairs that
    // differ only in the "d" would show a comparison by number alone.
    const std::pair<const char*, const char*> cases[] = {
        {"29.97d", "action29_97_drop"},
        {"29.97", "action29_97_non_drop"},
        {"59.94d", "action59_94drop"},
        {"59.94", "action59_94_non_drop"},
        {"0", "actionSame_as_source"},
        {"23.976", "action23_976"},
    };
    for (const auto& [value, action] : cases) {
        w->prefs().setText(QStringLiteral("colorsystem"), QString::fromLatin1(value));
        w->setIface();
        EXPECT_EQ(checkedRates(*w), QStringList {QString::fromLatin1(action)}) << value;
    }
    // A rate the menu does not offer must leave no tick at all, rather than the tick of the rate
    // shown before.
    w->prefs().setText(QStringLiteral("colorsystem"), QStringLiteral("26"));
    w->setIface();
    EXPECT_TRUE(checkedRates(*w).isEmpty());
}

TEST(Mywindow, PickingARateStoresItAndLeavesExactlyOneTick)
{
    TestWindow w;
    const std::pair<QAction*, const char*> picks[] = {
        {w->ui().action23_976, "23.976"},
        {w->ui().action24, "24"},
        {w->ui().action25, "25"},
        {w->ui().action29_97_drop, "29.97d"},
        {w->ui().action29_97_non_drop, "29.97"},
        {w->ui().action30, "30"},
        {w->ui().action47_952, "47.952"},
        {w->ui().action48, "48"},
        {w->ui().action50, "50"},
        {w->ui().action59_94drop, "59.94d"},
        {w->ui().action59_94_non_drop, "59.94"},
        {w->ui().action60, "60"},
        {w->ui().actionSame_as_source, "0"},
    };
    for (const auto& [action, value] : picks) {
        // Triggering a ticked action normally takes the tick away, so the second round shows that
        // the window does not let this happen.
        for (int twice = 0; twice < 2; ++twice) { // picking the ticked one keeps it ticked
            action->trigger();
            EXPECT_EQ(w->prefs().text(QStringLiteral("colorsystem")).toStdString(), value);
            EXPECT_EQ(checkedRates(*w), QStringList {action->objectName()}) << value;
            // The overview follows at once.
            EXPECT_TRUE(
                w->ui().textBrowser_overview->toPlainText().startsWith("FPS:" + QString(value) + "\n"))
                << w->ui().textBrowser_overview->toPlainText().toStdString();
        }
    }
}

TEST(Mywindow, StereoAlwaysInterleavedOnlyForMonoFormats)
{
    TestWindow w;
    // The last pair follows one that enables the box, so the box is also seen to go back to
    // disabled.
    const std::pair<const char*, bool> cases[] = {
        {"24 bits Wave interleaved", false},
        {"24 bits Wave (multi) mono", true},
        {"32 bits Wave (multi) mono", true},
        {"Inbetween", false},
    };
    for (const auto& [format, enabled] : cases) {
        // Qt sends this signal only when a user picks an entry, not when code sets one, so the
        // test sends it. The box has not moved by itself, which is why its text is checked too.
        emit w->ui().comboBox_outformat->textActivated(QString::fromLatin1(format));
        EXPECT_EQ(w->prefs().text(QStringLiteral("outformat")).toStdString(), format);
        EXPECT_EQ(w->ui().comboBox_outformat->currentText().toStdString(), format);
        EXPECT_EQ(w->ui().checkBox_stereoalwayspoly->isEnabled(), enabled) << format;
    }
}

TEST(Mywindow, TestModusTickFollowsTheSetting)
{
    TestWindow w;
    EXPECT_FALSE(w->ui().actionTest_modus->isChecked());
    w->ui().actionTest_modus->trigger();
    EXPECT_TRUE(w->prefs().flag(QStringLiteral("testmodus")));
    // Rebuilding the controls from the settings shows that the tick comes from the stored flag and
    // not just from the click on the menu entry.
    w->setIface();
    EXPECT_TRUE(w->ui().actionTest_modus->isChecked());
    // Called directly, past the menu entry, so the tick can only follow through setIface.
    w->toggletestmodus();
    w->setIface();
    EXPECT_FALSE(w->ui().actionTest_modus->isChecked());
}

TEST(Mywindow, ClosingAfterOnlyMovingAsksNothingAndWritesThePreferences)
{
    TestWindow w;
    w->show();
    const QString prefsFile = w->prefs().prefsFile();
    // The file exists since the start. With it gone, finding it after the close proves that
    // closing wrote it.
    ASSERT_TRUE(QFile::remove(prefsFile));
    w->move(55, 66);
    EXPECT_TRUE(w->close());
    // The new position is saved but does not count as a change of the template, so no question
    // comes up.
    EXPECT_TRUE(w.prompter.records().empty());
    EXPECT_TRUE(QFile::exists(prefsFile));
    EXPECT_EQ(w->prefs().ints(QStringLiteral("mainPos"))[0], 55);
}

TEST(Mywindow, ClosingAfterASettingChangeAsksAndBothAnswersClose)
{
    for (const bool yes : {true, false}) {
        TestWindow w;
        w->show();
        const QString templateFile
            = QDir(w->prefs().templatesFolder()).filePath(QStringLiteral("Default.json"));
        const QString prefsFile = w->prefs().prefsFile();
        ASSERT_TRUE(QFile::remove(prefsFile));
        // The fallback is true, so this also fails when the key is missing: the template has to
        // hold "zip" as false before the click.
        ASSERT_FALSE(readJson(templateFile).value("zip", true));

        w->ui().checkBox_zip->click();
        w.prompter.answerAsk(yes);
        EXPECT_TRUE(w->close());

        ASSERT_EQ(
            w.prompter.askTexts(), QStringList {"Current template has changed.\nSave current settings?"});
        EXPECT_TRUE(w.prompter.records()[0].defaultYes);
        EXPECT_EQ(w.prompter.records()[0].kind, QStringLiteral("Warning"));
        EXPECT_TRUE(QFile::exists(prefsFile)) << yes;
        // The fallback is the opposite of what is expected, so a missing key cannot pass for a
        // right answer.
        EXPECT_EQ(readJson(templateFile).value("zip", !yes), yes) << "template saved only on Yes";
        // After Yes the kept checksum matches the saved settings; after No it still belongs to the
        // template as it was loaded. The preferences are written in both cases.
        EXPECT_EQ(w->curCRC == w->getPrefsCRC(), yes);
    }
}

// A start that finds no preferences beside the user's templates loads the
// user's Default, writes only what is missing, and says so.
TEST(Mywindow, StartWithoutPreferencesKeepsTheUsersDefaultAndSaysSo)
{
    TestWindow w;
    // Two values changed from the factory ones, so the user's template can be told from a new one
    // after the restart.
    w->ui().lineEdit_skipstart->setText(QStringLiteral("3"));
    w->ui().checkBox_certificate->click();
    w->save_template();
    const QString folder = w.dataPath();
    QFile saved(folder + QStringLiteral("/templates/Default.json"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray template_ = saved.readAll();
    // The same file object is opened again after the restart, and opening fails while it is still
    // open.
    saved.close();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/preferences.json")));

    w.restart();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared byte for byte: even a rewrite with the same settings in another form would be
    // noticed.
    EXPECT_EQ(saved.readAll(), template_);
    EXPECT_EQ(w->ui().lineEdit_skipstart->text(), QStringLiteral("3"));
    EXPECT_TRUE(w->ui().checkBox_certificate->isChecked());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/preferences.json")));
    EXPECT_TRUE(w->ui().info->text().startsWith(QStringLiteral("No preferences were found in ")))
        << w->ui().info->text().toStdString();
    EXPECT_TRUE(w.prompter.records().empty());
    EXPECT_EQ(w->curCRC, w->getPrefsCRC());
}

TEST(Mywindow, ColumnWidthsAreKeptWhileTheListIsEmpty)
{
    TestWindow w;
    const std::vector<int> stored = w->prefs().ints(QStringLiteral("columnwidth"));
    w->ui().tableWidget->setColumnWidth(0, 200);
    w->ui().tableWidget->setColumnWidth(11, 33);
    w->close();
    // With an empty list the widths are not stored, so both changes above are dropped at closing.
    EXPECT_EQ(w->prefs().ints(QStringLiteral("columnwidth")), stored);

    // With a clip in the list the widths are taken.
    w->todolist().push_back(measuredClip());
    w->ui().tableWidget->setColumnWidth(0, 200);
    // The record was pushed without drawing it, so the table still has no rows: it is the list
    // that decides whether the widths are stored.
    w->savePos();
    EXPECT_EQ(w->prefs().ints(QStringLiteral("columnwidth"))[0], 200);
    EXPECT_EQ(w->prefs().ints(QStringLiteral("columnwidth")).size(), 12u);
}

TEST(Mywindow, SetPresetLoadsTheRecordAndAsksAboutMeasurements)
{
    TestWindow w;
    w->set_preset(QStringLiteral("EBU R128"));
    EXPECT_EQ(w->prefs().text(QStringLiteral("preset")), QStringLiteral("EBU R128"));
    // The limits in a preset are texts, not numbers, hence the comparison with "-23".
    EXPECT_EQ(w->prefs().get(QStringLiteral("presetDict")).value("DB", ""), "-23");
    EXPECT_EQ(w->ui().comboBox_settings->currentText(), QStringLiteral("EBU R128"));
    EXPECT_TRUE(w->ui().textBrowser_cursettings->toPlainText().startsWith(
        QStringLiteral("Target integrated: -23 LUFS")));
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Settings loaded"));
    EXPECT_TRUE(w.prompter.records().empty()) << "nothing measured, nothing asked";

    // A measured first entry asks; Yes resets the measurements.
    w->todolist().push_back(measuredClip());
    w.prompter.answerAsk(true);
    emit w->ui().comboBox_settings->textActivated(QStringLiteral("Spotify"));
    EXPECT_EQ(w.prompter.askTexts(), QStringList {"Reset current measurments?"});
    // 99 is the value a reset leaves behind, in place of the 0 of a measured record.
    EXPECT_EQ(w->todolist()[0]->FatalError, 99);
    EXPECT_EQ(w->prefs().text(QStringLiteral("preset")), QStringLiteral("Spotify"));
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Settings loaded"));

    // No keeps them; the preset still changes.
    w.prompter.clear();
    // The reset above took the measurement away. Any result other than 99 counts as measured
    // again, and 1 shows later whether it was kept.
    w->todolist()[0]->FatalError = 1;
    w.prompter.answerAsk(false);
    w->set_preset(QStringLiteral("AES"));
    // The prompter was cleared, so the single question belongs to this change.
    EXPECT_EQ(w.prompter.askTexts().size(), 1);
    EXPECT_EQ(w->todolist()[0]->FatalError, 1);
    EXPECT_EQ(w->prefs().text(QStringLiteral("preset")), QStringLiteral("AES"));
}

TEST(Mywindow, UnreadablePresetWarnsAndKeepsTheCurrentRecord)
{
    TestWindow w;
    const QString presets = w->prefs().presetsFolder();
    QFile garbage(QDir(presets).filePath(QStringLiteral("Broken.json")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The text breaks off after the comma, which makes it invalid as JSON; the second name in the
    // loop has no file at all. Both must end the same way.
    garbage.write("{\"DB\": \"-23\", ");
    garbage.close();

    for (const QString& name : {QStringLiteral("Broken"), QStringLiteral("Not there")}) {
        w.prompter.clear();
        const Json before = w->prefs().get(QStringLiteral("presetDict"));
        w->ui().comboBox_settings->addItem(name);
        // Setting the text does not send the signal of a user's choice, so the signal follows by
        // hand. The box really shows the bad name by then, and it must be put back to the old
        // preset.
        w->ui().comboBox_settings->setCurrentText(name);
        w->info(QStringLiteral("before"));
        emit w->ui().comboBox_settings->textActivated(name);

        const QStringList warnings = w.prompter.warnTexts();
        ASSERT_EQ(warnings.size(), 1) << name.toStdString();
        const QString file = QDir::toNativeSeparators(QDir(presets).filePath(name + QStringLiteral(".json")));
        EXPECT_TRUE(warnings[0].contains(file)) << warnings[0].toStdString();
        EXPECT_EQ(w->prefs().text(QStringLiteral("preset")), QStringLiteral("AES"));
        EXPECT_EQ(w->prefs().get(QStringLiteral("presetDict")), before);
        EXPECT_EQ(w->ui().comboBox_settings->currentText(), QStringLiteral("AES"));
        EXPECT_EQ(w->ui().info->text(), QStringLiteral("before"));
    }
}

TEST(Mywindow, UnreadableMappingWarnsAndKeepsTheWorkingCopy)
{
    TestWindow w;
    ASSERT_TRUE(w->set_inputmapping(QStringLiteral("7.1")));
    const Json loaded = w->prefs().get(QStringLiteral("inputmappingDict"));
    // 7.1 has eight channels, and each has its entry.
    ASSERT_EQ(loaded.size(), 8u);
    EXPECT_FALSE(w->set_inputmapping(QStringLiteral("9.1")));
    EXPECT_FALSE(w->set_outputmapping(QStringLiteral("9.1")));
    EXPECT_EQ(w->prefs().get(QStringLiteral("inputmappingDict")), loaded);
    // One box for each failed call. The input mapping was tried first, so its box is the first
    // one.
    ASSERT_EQ(w.prompter.warnTexts().size(), 2);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains(QStringLiteral("9.1.json")));
}

TEST(Mywindow, AboutAndMissingFiles)
{
    TestWindow w;
    w->show_about();
    ASSERT_EQ(w.prompter.warnKinds(), QStringList {"About"});
    const QString about = w.prompter.warnTexts()[0];
    EXPECT_TRUE(about.startsWith(QStringLiteral("this is version 3.2.8\r\n"))) << about.toStdString();
    // The first line with its two-character line end is 23 characters long, so this looks at
    // everything behind it: the rest has to be one line.
    EXPECT_FALSE(about.mid(23).contains(QLatin1Char('\n')));
    EXPECT_GT(about.size(), 30);

    // A file that cannot be opened is told on the status line, never in a box.
    w.prompter.clear();
    const QString missing = QDir(w.dataPath()).filePath(QStringLiteral("no such file.pdf"));
    w->open_file(missing);
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
    EXPECT_EQ(w->ui().info->text(),
        QStringLiteral("Could not open %1 (the file does not exist); open it from its folder.").arg(missing));

    // Points the window to a folder without a manual, so that opening it fails and no viewer is
    // started.
    w->resources = w.dataPath();
    w->open_the_manual();
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
    EXPECT_TRUE(w->ui().info->text().startsWith(
        QStringLiteral("Could not open ") + QDir(w.dataPath()).filePath(QStringLiteral("Manual.pdf"))));
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
// The desktop's opener is found on the path; when it is missing or fails, the
// status line says so once, and no box waits for a click.
TEST(Mywindow, FailedOpenerIsToldOnTheStatusLine)
{
    TestWindow w;
    QTemporaryDir bin;
    const QString log = QDir(w.dataPath()).filePath(QStringLiteral("Mix_Logfile.txt"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The path belongs to the whole test program, so the old value is kept and put back before the
    // last checks.
    const QByteArray oldPath = qgetenv("PATH");

    // The folder is still empty, so no opener can be found.
    qputenv("PATH", QFile::encodeName(bin.path()));
    w->open_file(log);
    EXPECT_EQ(w->ui().info->text(),
        QStringLiteral(
            "Could not open %1 (no program to open files with was found); open it from its folder.")
            .arg(log));

    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 3\n");
    // Closing writes out what is still buffered; the script has to be complete before it is run.
    // It names its shell by full path, so it starts even with this search path.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The first message is wiped out, because the wait below ends as soon as the line is not empty
    // and would otherwise stop at the old text.
    w->info(QString());
    w->open_file(log);
    // The exit code comes in through the event loop after open_file has returned, so the loop has
    // to turn until the message is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->ui().info->text().isEmpty(); }, 60000));
    qputenv("PATH", oldPath);
    EXPECT_EQ(w->ui().info->text(),
        QStringLiteral("Could not open %1 (xdg-open ended with code 3); open it from its folder.").arg(log));
    EXPECT_TRUE(w.prompter.warnTexts().isEmpty());
}
#endif

TEST(Mywindow, ManualIsInstalledNextToTheProgram)
{
    QFile manual(QStringLiteral(TONVALE_BIN_DIR "/src/resources/Manual.pdf"));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QByteArray pdf = manual.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // A real manual is much larger than this; the limit catches an empty or dummy file that has
    // the right first bytes.
    EXPECT_GT(pdf.size(), 10000);
    for (const char* file : {"/src/resources/style.css", "/src/resources/themes/dark/style.css",
             "/src/resources/themes/dark/icons.rcc"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(TONVALE_BIN_DIR) + QString::fromLatin1(file))) << file;
}

TEST(Mywindow, ProblemsOfTheSettingsLoadAreShownAtStart)
{
    TestWindow w;
    const QString templateFile = QDir(w->prefs().templatesFolder()).filePath(QStringLiteral("Default.json"));
    // The path was taken while the window still existed. The window goes before the file is
    // spoilt, and nothing may use it until restart has made a new one.
    w.window.reset();
    QFile broken(templateFile);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not json");
    broken.close();

    w.restart();
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains(QDir::toNativeSeparators(templateFile)))
        << w.prompter.warnTexts()[0].toStdString();
    // The problem is told in the box alone; the status line still reports the load as done.
    EXPECT_EQ(w->ui().info->text(), QStringLiteral("Settings loaded"));
}
