/*
 * Creates the main window's widgets at fixed pixel positions, then its menus and actions, and last
 * gives them their texts. Small helpers create an object, name it and hand it to a Qt parent, so
 * the member pointers own nothing. setupUi has to create the objects before its closing call to
 * retranslateUi, which uses the pointers without null checks. rateEntries ties the two methods
 * together: one adds the frame-rate actions to the Setup menu in its order, the other labels them
 * in the same order.
 */
#include "app/ui_mainwindow.h"

#include "timecode/framerates.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// Creates a child widget with a name and a place. The geometry is in pixels relative to the
// parent, so moving a group box moves its contents along. Ownership goes to the parent: do not
// delete the result. With clickFocus the widget takes the keyboard focus by a click but not by
// Tab; otherwise W keeps its own default policy.
template <typename W> W* make(QWidget* parent, const char* name, QRect geometry, bool clickFocus = false)
{
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    if (clickFocus)
        w->setFocusPolicy(Qt::ClickFocus);
    return w;
}

// The window is the parent and so the owner; a menu that the action is added to later only refers
// to it.
QAction* makeAction(QMainWindow* window, const char* name, bool checkable = false)
{
    auto* a = new QAction(window);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// The Setup menu's frame-rate entries, in the order of menuFrameRates().
std::array<QAction*, kFrameRateCount> rateEntries(const Ui_MainWindow& ui)
{
    // The array has kFrameRateCount places. More actions than that do not compile, but fewer leave
    // null pointers at the end, which both loops over the entries would then use. A new rate
    // therefore needs its action here, at the same position as in menuFrameRates().
    return {ui.action23_976, ui.action24, ui.action25, ui.action29_97_drop, ui.action29_97_non_drop,
        ui.action30, ui.action47_952, ui.action48, ui.action50, ui.action59_94drop, ui.action59_94_non_drop,
        ui.action60};
}

} // namespace

// Call it once for a window: each call creates a full new set of objects and overwrites the
// pointers to the earlier ones.
void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
    if (MainWindow->objectName().isEmpty())
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    MainWindow->resize(1424, 704);

    centralwidget = new QWidget(MainWindow);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));

    // Top row: four option boxes, the overview to their right, the status
    // line under the four, the job table under everything.
    groupBox_2 = make<QGroupBox>(centralwidget, "groupBox_2", {20, 6, 170, 184});
    picksource = make<QPushButton>(groupBox_2, "picksource", {10, 28, 150, 28}, true);
    checkBox_sourceSub = make<QCheckBox>(groupBox_2, "checkBox_sourceSub", {12, 60, 150, 22}, true);
    picksingle = make<QPushButton>(groupBox_2, "picksingle", {10, 92, 150, 28}, true);
    clearlist = make<QPushButton>(groupBox_2, "clearlist", {10, 146, 150, 28}, true);

    // The boxes of the row stand 8 pixels apart: this one starts at 198, after 20 + 170 = 190, and
    // the next at 496, after 198 + 290 = 488. A changed width has to be carried into the starts to
    // its right.
    groupBox_5 = make<QGroupBox>(centralwidget, "groupBox_5", {198, 6, 290, 184});
    comboBox_settings = make<QComboBox>(groupBox_5, "comboBox_settings", {10, 28, 200, 26});
    editAnalyzeSettings = make<QPushButton>(groupBox_5, "editAnalyzeSettings", {216, 27, 64, 28}, true);
    textBrowser_cursettings = make<QTextBrowser>(groupBox_5, "textBrowser_cursettings", {10, 60, 270, 116});

    groupBox_4 = make<QGroupBox>(centralwidget, "groupBox_4", {496, 6, 262, 184});
    checkBox_exportTxt = make<QCheckBox>(groupBox_4, "checkBox_exportTxt", {10, 24, 240, 20}, true);
    // Indented to 28 where the report box above starts at 10, since this box and the next one
    // qualify that report. The link is visual only: nothing here disables them when the report is
    // off.
    checkBox_openreport = make<QCheckBox>(groupBox_4, "checkBox_openreport", {28, 44, 220, 20}, true);
    checkBox_onlyfatal = make<QCheckBox>(groupBox_4, "checkBox_onlyfatal", {28, 64, 220, 20}, true);
    checkBox_exportLocators = make<QCheckBox>(groupBox_4, "checkBox_exportLocators", {10, 84, 240, 20}, true);
    // Plain container that gives the grid its area: it covers y 104 to 152, where the buttons
    // begin. Less the 2 pixels of spacing, its 48 leave about 23 for each of the two rows.
    gridLayoutWidget = make<QWidget>(groupBox_4, "gridLayoutWidget", {10, 104, 242, 48});
    gridLayout = new QGridLayout(gridLayoutWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setVerticalSpacing(2);
    label_14 = new QLabel(gridLayoutWidget);
    label_14->setObjectName(QStringLiteral("label_14"));
    // Made without the helper because the grid, not a fixed geometry, places it; name and focus
    // policy are therefore set by hand.
    lineEdit_skipstart = new QLineEdit(gridLayoutWidget);
    lineEdit_skipstart->setObjectName(QStringLiteral("lineEdit_skipstart"));
    lineEdit_skipstart->setFocusPolicy(Qt::ClickFocus);
    label_15 = new QLabel(gridLayoutWidget);
    label_15->setObjectName(QStringLiteral("label_15"));
    lineEdit_skipend = new QLineEdit(gridLayoutWidget);
    lineEdit_skipend->setObjectName(QStringLiteral("lineEdit_skipend"));
    lineEdit_skipend->setFocusPolicy(Qt::ClickFocus);
    gridLayout->addWidget(label_14, 0, 0);
    gridLayout->addWidget(lineEdit_skipstart, 0, 1);
    gridLayout->addWidget(label_15, 1, 0);
    gridLayout->addWidget(lineEdit_skipend, 1, 1);
    resetMeasurements = make<QPushButton>(groupBox_4, "resetMeasurements", {10, 152, 90, 26}, true);
    Analyze = make<QPushButton>(groupBox_4, "Analyze", {162, 152, 90, 26}, true);

    groupBox = make<QGroupBox>(centralwidget, "groupBox", {766, 6, 326, 184});
    comboBox_outformat = make<QComboBox>(groupBox, "comboBox_outformat", {10, 26, 306, 26});
    checkBox_stereoalwayspoly = make<QCheckBox>(groupBox, "checkBox_stereoalwayspoly", {10, 56, 306, 20});
    checkBox_addmappingname = make<QCheckBox>(groupBox, "checkBox_addmappingname", {10, 76, 306, 20});
    checkBox_skipexisting = make<QCheckBox>(groupBox, "checkBox_skipexisting", {10, 96, 216, 20});
    checkBox_certificate = make<QCheckBox>(groupBox, "checkBox_certificate", {228, 98, 94, 20}, true);
    checkBox_placeinsub = make<QCheckBox>(groupBox, "checkBox_placeinsub", {10, 116, 216, 20});
    checkBox_verifydeliveries
        = make<QCheckBox>(groupBox, "checkBox_verifydeliveries", {228, 120, 88, 20}, true);
    // Two boxes share this row: zip ends at 10 + 92 = 102, where the limiter box starts, and that
    // one ends at 102 + 126 = 228, where the Deliver button starts. Neither has room for a longer
    // text.
    checkBox_zip = make<QCheckBox>(groupBox, "checkBox_zip", {10, 136, 92, 20}, true);
    checkBox_limittruepeak = make<QCheckBox>(groupBox, "checkBox_limittruepeak", {102, 136, 126, 20}, true);
    checkBox_retainSub = make<QCheckBox>(groupBox, "checkBox_retainSub", {10, 156, 216, 20}, true);
    render = make<QPushButton>(groupBox, "render", {228, 146, 88, 30}, true);

    // Taller than the four option boxes because it also spans the status line: 6 + 238 = 244, the
    // same bottom as 196 + 48 below.
    groupBox_6 = make<QGroupBox>(centralwidget, "groupBox_6", {1100, 6, 300, 238});
    textBrowser_overview = make<QTextBrowser>(groupBox_6, "textBrowser_overview", {10, 26, 280, 204});

    groupBox_3 = make<QGroupBox>(centralwidget, "groupBox_3", {20, 196, 1072, 48});
    info = make<QLabel>(groupBox_3, "info", {10, 22, 1052, 20});
    info->setTextFormat(Qt::PlainText); // file names must not turn into markup

    tableWidget = make<QTableWidget>(centralwidget, "tableWidget", {20, 250, 1379, 520});
    tableWidget->setColumnCount(12);
    tableWidget->setRowCount(0);
    // Dragging one column wider then leaves its neighbours' widths alone and does not take the
    // space from them.
    tableWidget->horizontalHeader()->setCascadingSectionResizes(false);

    // Covers the lower part of the table's area, y 570 to 770, and both end at 770. As the later
    // sibling it lies above the table wherever they overlap.
    groupBox_plot = make<QGroupBox>(centralwidget, "groupBox_plot", {20, 570, 1379, 200});
    label_plot = make<QLabel>(groupBox_plot, "label_plot", {10, 22, 1259, 170});
    label_plot->setTextFormat(Qt::PlainText); // job names must not turn into markup
    label_plot->setAlignment(Qt::AlignCenter);
    pushButton_saveplot = make<QPushButton>(groupBox_plot, "pushButton_saveplot", {1279, 22, 90, 28}, true);

    // The window takes ownership of the widget and from here on sizes it to the space between menu
    // bar and status bar.
    MainWindow->setCentralWidget(centralwidget);

    menubar = new QMenuBar(MainWindow);
    menubar->setObjectName(QStringLiteral("menubar"));
    // Being a child of the bar does not show a menu in it; the menuAction calls further down do
    // that and set the order.
    menuFile = new QMenu(menubar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuSetup = new QMenu(menubar);
    menuSetup->setObjectName(QStringLiteral("menuSetup"));
    menuHelp = new QMenu(menubar);
    menuHelp->setObjectName(QStringLiteral("menuHelp"));
    MainWindow->setMenuBar(menubar);
    statusbar = new QStatusBar(MainWindow);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    MainWindow->setStatusBar(statusbar);

    action_pick_source = makeAction(MainWindow, "action_pick_source");
    actionLoad_template = makeAction(MainWindow, "actionLoad_template");
    actionSave_template = makeAction(MainWindow, "actionSave_template");
    actionSave_As_template = makeAction(MainWindow, "actionSave_As_template");
    action_quit = makeAction(MainWindow, "action_quit");

    // The rate actions can be ticked, but no QActionGroup joins them here, so ticking one does not
    // untick another by itself.
    action23_976 = makeAction(MainWindow, "action23_976", true);
    action24 = makeAction(MainWindow, "action24", true);
    action25 = makeAction(MainWindow, "action25", true);
    action29_97_drop = makeAction(MainWindow, "action29_97_drop", true);
    action29_97_non_drop = makeAction(MainWindow, "action29_97_non_drop", true);
    action30 = makeAction(MainWindow, "action30", true);
    action47_952 = makeAction(MainWindow, "action47_952", true);
    action48 = makeAction(MainWindow, "action48", true);
    action50 = makeAction(MainWindow, "action50", true);
    action59_94drop = makeAction(MainWindow, "action59_94drop", true);
    action59_94_non_drop = makeAction(MainWindow, "action59_94_non_drop", true);
    action60 = makeAction(MainWindow, "action60", true);
    actionSame_as_source = makeAction(MainWindow, "actionSame_as_source", true);
    actionPick_FFmpeg = makeAction(MainWindow, "actionPick_FFmpeg");
    actionAnalyze_settings = makeAction(MainWindow, "actionAnalyze_settings");
    actionChannel_mapping = makeAction(MainWindow, "actionChannel_mapping");
    actionstemfilename_settings = makeAction(MainWindow, "actionstemfilename_settings");
    actionLatency_compensation = makeAction(MainWindow, "actionLatency_compensation");
    actionLimiting_budget = makeAction(MainWindow, "actionLimiting_budget");
    actionTest_modus = makeAction(MainWindow, "actionTest_modus", true);

    actionOpen_the_manual = makeAction(MainWindow, "actionOpen_the_manual");
    actionAbout = makeAction(MainWindow, "actionAbout");

    menubar->addAction(menuFile->menuAction());
    menubar->addAction(menuSetup->menuAction());
    menubar->addAction(menuHelp->menuAction());

    menuFile->addAction(action_pick_source);
    menuFile->addSeparator();
    menuFile->addAction(actionLoad_template);
    menuFile->addSeparator();
    menuFile->addAction(actionSave_template);
    menuFile->addAction(actionSave_As_template);
    menuFile->addSeparator();
    menuFile->addAction(action_quit);

    for (QAction* a : rateEntries(*this))
        menuSetup->addAction(a);
    menuSetup->addAction(actionSame_as_source);
    menuSetup->addSeparator();
    menuSetup->addAction(actionPick_FFmpeg);
    menuSetup->addSeparator();
    menuSetup->addAction(actionAnalyze_settings);
    menuSetup->addSeparator();
    menuSetup->addAction(actionChannel_mapping);
    menuSetup->addAction(actionstemfilename_settings);
    menuSetup->addSeparator();
    menuSetup->addAction(actionLatency_compensation);
    menuSetup->addAction(actionLimiting_budget);
    menuSetup->addSeparator();
    menuSetup->addAction(actionTest_modus);

    menuHelp->addAction(actionOpen_the_manual);
    menuHelp->addAction(actionAbout);

    retranslateUi(MainWindow);
}

// Sets each text anew from its English source. It can run again after a change of language, but it
// then also overwrites texts that other code or the user has changed since, such as the status
// line.
void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow)
{
    // The English text itself is the lookup key within the context MainWindow, and is what appears
    // when no translation is found. Editing a text here detaches it from its existing
    // translations.
    const auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };

    MainWindow->setWindowTitle(tr("Tonvale"));

    groupBox_2->setTitle(tr("Input Options:"));
    picksource->setText(tr("Pick source folder"));
    checkBox_sourceSub->setText(tr("Include subfolders"));
    picksingle->setText(tr("Pick single file"));
    clearlist->setText(tr("Clear list"));

    groupBox_5->setTitle(tr("Analyze settings:"));
    editAnalyzeSettings->setText(tr("Edit"));

    groupBox_4->setTitle(tr("Analyze options:"));
    checkBox_exportTxt->setText(tr("Report as TXT"));
    checkBox_openreport->setText(tr(" And auto open report"));
    checkBox_onlyfatal->setText(tr(" Only if work is needed"));
    checkBox_exportLocators->setText(tr("Report as Avid Locator file"));
    label_14->setText(tr("Exclude first seconds:"));
    // Also the starting value of the field, so a later call puts whatever was typed back to 0.
    lineEdit_skipstart->setText(tr("0"));
    label_15->setText(tr("Exclude last seconds:"));
    lineEdit_skipend->setText(tr("0"));
    resetMeasurements->setText(tr("Reset"));
    // WindowPassHost::setButtons changes this text or that of the Deliver button to Cancel during
    // a pass; calling this method then would put the idle text back.
    Analyze->setText(tr("Analyze"));

    groupBox->setTitle(tr("Output Options:"));
    checkBox_stereoalwayspoly->setText(tr("Stereo always interleaved"));
    checkBox_addmappingname->setText(tr("Add mapping name to filename"));
    checkBox_skipexisting->setText(tr("Skip existing files"));
    checkBox_placeinsub->setText(tr("Place multi mono in subfolder"));
    checkBox_zip->setText(tr("Zip output"));
    checkBox_limittruepeak->setText(tr("Limit true peak"));
    checkBox_limittruepeak->setToolTip(
        tr("Deliver a file held back only by its true peak after correction through a true-peak limiter"));
    checkBox_certificate->setText(tr("Certificate"));
    checkBox_certificate->setToolTip(tr("Write a loudness certificate (PDF) beside every delivery and a "
                                        "summary of the pass beside its report"));
    checkBox_verifydeliveries->setText(tr("Verify"));
    checkBox_verifydeliveries->setToolTip(tr("Measure every delivery before it takes its name"));
    checkBox_retainSub->setText(tr("Retain subfolders on output"));
    render->setText(tr("Deliver!"));

    groupBox_6->setTitle(tr("Overview:"));
    groupBox_3->setTitle(tr("Status"));
    info->setText(tr("Info:"));
    groupBox_plot->setTitle(tr("Loudness over time:"));
    pushButton_saveplot->setText(tr("Save PNG"));

    menuFile->setTitle(tr("File"));
    menuSetup->setTitle(tr("Setup"));
    menuHelp->setTitle(tr("Help"));

    action_pick_source->setText(tr("Pick source clips"));
    actionLoad_template->setText(tr("Load template"));
    actionSave_template->setText(tr("Save template"));
    actionSave_As_template->setText(tr("Save template As"));
    action_quit->setText(tr("Quit"));

    // Action and rate are paired by index alone: entries[0], action23_976, gets the text of
    // rates[0]. A different order in the two lists would mislabel the entries without any error.
    // These texts come straight from the rate table and are not translated.
    const auto rates = menuFrameRates();
    const auto entries = rateEntries(*this);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i]->setText(QString::fromLatin1(rates[i]->menuText));
    actionSame_as_source->setText(tr("Same as Source"));
    actionPick_FFmpeg->setText(tr("Pick FFmpeg"));
    actionAnalyze_settings->setText(tr("Analyze settings"));
    actionChannel_mapping->setText(tr("Channel mapping"));
    actionstemfilename_settings->setText(tr("Stem / filename settings"));
    actionLatency_compensation->setText(tr("Latency compensation"));
    actionLimiting_budget->setText(tr("Limiting budget"));
    actionTest_modus->setText(tr("Test modus"));

    actionOpen_the_manual->setText(tr("Open the manual"));
    actionAbout->setText(tr("About"));
}
