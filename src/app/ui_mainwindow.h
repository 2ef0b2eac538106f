/*
 * Gives other code direct access to the main window's widgets, menus and actions through plain
 * public pointers. All are null until setupUi has run; retranslateUi may be called only after
 * that, and setupUi already calls it once itself. The objects belong to their Qt parents under the
 * window, not to this class, so the pointers must not be used after the window is gone.
 */
#pragma once

// Forward declarations suffice for pointers; a source file that calls into a widget includes that
// widget's header itself, as windowdialoghost.cpp does for QComboBox.
class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTextBrowser;
class QWidget;

// Builds the main window's widgets, menus and actions with their object names
// and texts. No behaviour: Mywindow connects everything.
class Ui_MainWindow {
public:
    void setupUi(QMainWindow* MainWindow);
    void retranslateUi(QMainWindow* MainWindow);

    QWidget* centralwidget = nullptr;

    QGroupBox* groupBox_2 = nullptr; // "Input Options:"
    QPushButton* picksource = nullptr;
    QCheckBox* checkBox_sourceSub = nullptr;
    QPushButton* picksingle = nullptr;
    QPushButton* clearlist = nullptr;

    QGroupBox* groupBox_5 = nullptr; // "Analyze settings:"
    QComboBox* comboBox_settings = nullptr;
    QPushButton* editAnalyzeSettings = nullptr;
    QTextBrowser* textBrowser_cursettings = nullptr;

    QGroupBox* groupBox_4 = nullptr; // "Analyze options:"
    QCheckBox* checkBox_exportTxt = nullptr;
    QCheckBox* checkBox_openreport = nullptr;
    QCheckBox* checkBox_onlyfatal = nullptr;
    QCheckBox* checkBox_exportLocators = nullptr;
    QWidget* gridLayoutWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_14 = nullptr;
    // Seconds as free text: setupUi sets no validator, so whoever reads the field has to cope with
    // input that is not a number.
    QLineEdit* lineEdit_skipstart = nullptr;
    QLabel* label_15 = nullptr;
    QLineEdit* lineEdit_skipend = nullptr;
    QPushButton* resetMeasurements = nullptr;
    // Also the cancel button while an analysis runs; see WindowPassHost::setButtons.
    QPushButton* Analyze = nullptr;

    QGroupBox* groupBox = nullptr; // "Output Options:"
    QComboBox* comboBox_outformat = nullptr;
    QCheckBox* checkBox_stereoalwayspoly = nullptr;
    QCheckBox* checkBox_addmappingname = nullptr;
    QCheckBox* checkBox_skipexisting = nullptr;
    QCheckBox* checkBox_placeinsub = nullptr;
    QCheckBox* checkBox_zip = nullptr;
    QCheckBox* checkBox_verifydeliveries = nullptr;
    QCheckBox* checkBox_certificate = nullptr;
    QCheckBox* checkBox_limittruepeak = nullptr;
    QCheckBox* checkBox_retainSub = nullptr;
    // Also the cancel button while a delivery runs.
    QPushButton* render = nullptr;

    QGroupBox* groupBox_6 = nullptr; // "Overview:"
    QTextBrowser* textBrowser_overview = nullptr;

    QGroupBox* groupBox_3 = nullptr; // "Status"
    QLabel* info = nullptr;

    QTableWidget* tableWidget = nullptr;
    QGroupBox* groupBox_plot = nullptr; // "Loudness over time:", below the table
    QLabel* label_plot = nullptr; // the selected job's plot
    QPushButton* pushButton_saveplot = nullptr;

    QMenuBar* menubar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuSetup = nullptr;
    QMenu* menuHelp = nullptr;
    QStatusBar* statusbar = nullptr;

    QAction* action_pick_source = nullptr;
    QAction* actionLoad_template = nullptr;
    QAction* actionSave_template = nullptr;
    QAction* actionSave_As_template = nullptr;
    QAction* action_quit = nullptr;

    // The twelve frame-rate actions up to action60 are listed again in rateEntries in
    // ui_mainwindow.cpp. One added only here would be neither labelled from the rate table nor
    // placed in the menu.
    QAction* action23_976 = nullptr;
    QAction* action24 = nullptr;
    QAction* action25 = nullptr;
    QAction* action29_97_drop = nullptr;
    QAction* action29_97_non_drop = nullptr;
    QAction* action30 = nullptr;
    QAction* action47_952 = nullptr;
    QAction* action48 = nullptr;
    QAction* action50 = nullptr;
    QAction* action59_94drop = nullptr;
    QAction* action59_94_non_drop = nullptr;
    QAction* action60 = nullptr;
    // Stands with the rates in the menu but outside rateEntries; it gets its text and its menu
    // place separately.
    QAction* actionSame_as_source = nullptr;
    QAction* actionPick_FFmpeg = nullptr;
    QAction* actionAnalyze_settings = nullptr;
    QAction* actionChannel_mapping = nullptr;
    QAction* actionstemfilename_settings = nullptr;
    QAction* actionLatency_compensation = nullptr;
    QAction* actionLimiting_budget = nullptr;
    QAction* actionTest_modus = nullptr;

    QAction* actionOpen_the_manual = nullptr;
    QAction* actionAbout = nullptr;
};
