/*
 * Builds the main window around the settings, connects its controls to their handlers and takes it
 * down again. The constructor loads the settings, fills the widgets from them and then keeps a
 * checksum in curCRC; closeEvent compares against it to decide whether to offer saving the
 * template. Warnings and questions go through m_prompter, so whoever creates the window can supply
 * the answers. Opening a file is handed to the desktop without waiting, and a failure is told on
 * the status line.
 */
#include "app/mywindow.h"

#include "app/messageboxprompter.h"
#include "app/startup.h"
#include "app/windowdialoghost.h"
#include "app/windowpasshost.h"
#include "ffmpegtools/findffmpeg.h"
#include "ffmpegtools/platformcalls.h"
#include "ffmpegtools/ui/downloadinfo.h"
#include "pass/runner.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

QString defaultResources()
{
    return resourcesFolderFor(QCoreApplication::applicationDirPath());
}

} // namespace

// An empty resourcesFolder is replaced by the one found from the program's location. The order in
// the body matters: the prompter is set before the first warning can appear, the widgets exist
// before they are filled or connected, and the checksum is taken after the preset and interface
// are set.
Mywindow::Mywindow(const MywindowOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , resources(options.resourcesFolder.isEmpty() ? defaultResources() : options.resourcesFolder)
    , m_prefs(QString::fromLatin1(Prefs::kVersion), options.dataFolder)
    , m_ui(std::make_unique<Ui_MainWindow>())
    , m_dialogHost(std::make_unique<WindowDialogHost>(*this))
{
    // A prompter passed in is borrowed and must outlive the window; otherwise the window owns its
    // own. Other code uses m_prompter and need not know which it is. The platform calls below
    // follow the same rule.
    if (options.prompter) {
        m_prompter = options.prompter;
    } else {
        m_ownPrompter = std::make_unique<MessageBoxPrompter>(this);
        m_prompter = m_ownPrompter.get();
    }
    if (options.platform) {
        m_platform = options.platform;
    } else {
        m_ownPlatform = std::make_unique<SystemPlatformCalls>();
        m_platform = m_ownPlatform.get();
    }

    setAcceptDrops(true);
    m_ui->setupUi(this);
    // Analyze and Deliver! in sight, and a table of a few rows under the top
    // row; never more than the screen has room for.
    QSize least(kMinimumWidth, kMinimumHeight);
    // boundedTo takes the smaller value of each dimension by itself: with 1024 x 728 available,
    // 1110 x 600 becomes 1024 x 600.
    if (const QScreen* shown = screen())
        least = least.boundedTo(shown->availableSize());
    setMinimumSize(least);
    m_prefs.loadprefs();
    // Unwritable folders and replaced files: the user should know before working on.
    const QStringList problems = m_prefs.takeProblems();
    if (!problems.isEmpty())
        warnuser(problems.join(QLatin1Char('\n')));

    m_ui->comboBox_settings->addItems(m_prefs.list(QStringLiteral("presetlist")));
    connectControls();
    m_ui->comboBox_outformat->addItems(m_prefs.list(QStringLiteral("outformatlist")));

    // Filled before textChanged is connected, so putting the stored values in does not call setval
    // as if the user had typed them.
    m_ui->lineEdit_skipstart->setText(m_prefs.text(QStringLiteral("skipstart")));
    m_ui->lineEdit_skipend->setText(m_prefs.text(QStringLiteral("skipend")));
    for (QLineEdit* edit : {m_ui->lineEdit_skipstart, m_ui->lineEdit_skipend})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { setval(edit); });

    connectCheckBoxes();
    // Creates the runner, which closeEvent uses without a null check, so this has to happen before
    // the window can be closed.
    connectEngine();
    connectPlot();

    QHeaderView* header = m_ui->tableWidget->horizontalHeader();
    header->setSectionsMovable(true);
    header->setFixedHeight(28);

    // Fires only once the event loop runs, and not at all if the window is destroyed first, since
    // the window is the timer's receiver.
    if (options.startTimer)
        QTimer::singleShot(600, this, &Mywindow::init_ff_test);

    m_todolist.clear();
    set_preset();
    setIface();
    // Taken after set_preset and setIface, so whatever they change in the settings belongs to the
    // starting state and does not count as an edit at closing.
    curCRC = getPrefsCRC();
    // A start that found no preferences says what it wrote, in place of "Settings loaded".
    const QStringList notices = m_prefs.takeNotices();
    if (!notices.isEmpty())
        info(notices.join(QLatin1Char(' ')));
}

Mywindow::~Mywindow()
{
    // A report opener still running ends with the window's children, after the
    // window's own parts: it must not report into them.
    for (QProcess* opener : findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly))
        opener->disconnect(this);
}

void Mywindow::connectControls()
{
    // textActivated comes only from a choice by the user, so code that selects an entry itself
    // does not trigger set_preset.
    connect(m_ui->comboBox_settings, &QComboBox::textActivated, this,
        [this](const QString& name) { set_preset(name); });
    connect(m_ui->comboBox_outformat, &QComboBox::textActivated, this, &Mywindow::set_outformat);
    connect(m_ui->resetMeasurements, &QPushButton::clicked, this, &Mywindow::resetMeasurements);
    connect(m_ui->action_quit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->actionSave_template, &QAction::triggered, this, &Mywindow::save_template);
    connect(m_ui->actionSave_As_template, &QAction::triggered, this, &Mywindow::save_as_template);
    connect(m_ui->actionLoad_template, &QAction::triggered, this, &Mywindow::load_template);
    connect(m_ui->editAnalyzeSettings, &QPushButton::clicked, this, &Mywindow::openAnalyzesettings);
    connect(m_ui->actionAnalyze_settings, &QAction::triggered, this, &Mywindow::openAnalyzesettings);
    connect(m_ui->actionChannel_mapping, &QAction::triggered, this, &Mywindow::openmappingprefs);
    connect(m_ui->actionstemfilename_settings, &QAction::triggered, this, &Mywindow::openfilename_settings);
    connect(m_ui->actionLatency_compensation, &QAction::triggered, this, &Mywindow::latency_compensation);
    connect(m_ui->actionLimiting_budget, &QAction::triggered, this, &Mywindow::limiting_budget);
    connect(m_ui->actionTest_modus, &QAction::triggered, this, &Mywindow::toggletestmodus);
    connect(m_ui->actionPick_FFmpeg, &QAction::triggered, this, &Mywindow::pickFFmpeg);
    connect(m_ui->actionOpen_the_manual, &QAction::triggered, this, &Mywindow::open_the_manual);
    connect(m_ui->actionAbout, &QAction::triggered, this, &Mywindow::show_about);
    connectJobControls();

    using Slot = void (Mywindow::*)();
    // Matched to rateActions() by position alone: action 0 gets set_23976, action 12
    // set_autoswitch. Both lists have to change together, or a menu entry sets another rate.
    static constexpr std::array<Slot, 13> rateSlots = {
        &Mywindow::set_23976,
        &Mywindow::set_24,
        &Mywindow::set_25,
        &Mywindow::set_2997df,
        &Mywindow::set_2997ndf,
        &Mywindow::set_30,
        &Mywindow::set_47952,
        &Mywindow::set_48,
        &Mywindow::set_50,
        &Mywindow::set_5994df,
        &Mywindow::set_5994ndf,
        &Mywindow::set_60,
        &Mywindow::set_autoswitch,
    };
    const auto actions = rateActions();
    for (std::size_t i = 0; i < actions.size(); ++i)
        connect(actions[i].first, &QAction::triggered, this, rateSlots[i]);
}

void Mywindow::connectCheckBoxes()
{
    // The object name carries the preference: a box named a_b toggles field b. Names with no
    // underscore or more than one, such as a_b_c, are left unconnected here, so renaming a box in
    // the form can silence it or point it at another field.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        const QStringList parts = box->objectName().split(QLatin1Char('_'));
        if (parts.size() != 2)
            continue;
        const QString field = parts[1];
        // clicked, unlike toggled, is not sent by setChecked, so setting a box from code does not
        // write the preference back.
        connect(box, &QCheckBox::clicked, this, [this, field](bool checked) { togglepref(field, checked); });
    }
}

void Mywindow::warnuser(const QString& text, const QString& kind)
{
    m_prompter->warn(text, kind);
}

bool Mywindow::askuser(const QString& message, const QString& kind, const QString& defaultButton)
{
    // Only the exact text "Yes" makes Yes the default button; with any other text it is No.
    return m_prompter->ask(message, kind, defaultButton == QLatin1String("Yes"));
}

quint32 Mywindow::getPrefsCRC() const
{
    return m_prefs.crc();
}

void Mywindow::savePos()
{
    // Height is stored before width; a reader of mainPos has to take the values in that order.
    m_prefs.setInts(QStringLiteral("mainPos"), {x(), y(), height(), width()});
    // With no jobs in the list the column widths are not recorded, and those stored earlier stay.
    if (m_todolist.empty())
        return;
    std::vector<int> widths;
    for (int i = 0; i < m_ui->tableWidget->columnCount(); ++i)
        widths.push_back(m_ui->tableWidget->columnWidth(i));
    m_prefs.setInts(QStringLiteral("columnwidth"), widths);
}

void Mywindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutPlotPanel();
}

// Only the first question can keep the window open. Once past it, the template question and a
// failed save no longer stop the closing.
void Mywindow::closeEvent(QCloseEvent* event)
{
    if (m_runner->running()) {
        const bool delivering = m_runner->snapshot().job == PassJob::Render;
        const QString question = delivering
            ? QStringLiteral("A delivery is running.\nStop it and quit? What it has not finished is removed, "
                             "and the delivery report names those files as not delivered.")
            : QStringLiteral("An analysis is running.\nStop it and quit? The files it has not measured stay "
                             "unmeasured.");
        // No is the default here, so pressing Enter leaves the pass running. Refusing returns
        // before anything is stopped or saved.
        if (!askuser(question, QStringLiteral("Quit"), QStringLiteral("No"))) {
            event->ignore();
            return;
        }
        m_runner->stopNow();
    }
    // An unchanged checksum skips the question altogether. The comparison comes before savePos(),
    // so the position and widths written there cannot affect it.
    if (getPrefsCRC() != curCRC
        && askuser(QStringLiteral("Current template has changed.\nSave current settings?")))
        save_template();
    savePos();
    // Runs after savePos(), which only puts the geometry into the settings in memory; this call
    // writes them out.
    const Status saved = m_prefs.saveprefs();
    if (!saved)
        warnuser(QStringLiteral("The preferences could not be written to\n%1\n%2\n"
                                "Check that the folder exists and is writable.")
                     .arg(QDir::toNativeSeparators(m_prefs.prefsFile()), saved.error()));
    event->accept();
}

void Mywindow::open_file(const QString& path)
{
    // Opening is a convenience: a failure is told on the status line, never in
    // a box that would hold up a running pass.
    const QString native = QDir::toNativeSeparators(path);
    // Holds its own copy of the path, because the process handlers below call it after open_file
    // has returned.
    auto failed = [this, native](const QString& why) {
        info(QStringLiteral("Could not open %1 (%2); open it from its folder.").arg(native, why));
    };
    const QFileInfo file(path);
    // A file that is not there would only fail later, unseen, in the launched program.
    if (!file.exists()) {
        failed(QStringLiteral("the file does not exist"));
        return;
    }
    // Absolute, so a name starting with "-" cannot read as an option.
    const QString target = QDir::toNativeSeparators(file.absoluteFilePath());
#if defined(Q_OS_WIN)
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target)))
        failed(QStringLiteral("no application opens it"));
#else
#if defined(Q_OS_MACOS)
    const QString opener = QStringLiteral("/usr/bin/open");
#else
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
#endif
    // findExecutable gives an empty string when it finds nothing; the second test covers the fixed
    // path used on macOS.
    if (opener.isEmpty() || !QFileInfo(opener).isExecutable()) {
        failed(QStringLiteral("no program to open files with was found"));
        return;
    }
    // Waited for through its signals: its verdict arrives later, the pass runs on.
    auto* process = new QProcess(this);
    // Nobody reads the opener's output, so it goes to the null device and does not pile up in the
    // process object.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this, [process, failed](QProcess::ProcessError error) {
        // A process that never started sends no finished signal, so it is reported and released
        // here. After a crash finished does follow, and handling that here too would report it
        // twice.
        if (error == QProcess::FailedToStart) {
            failed(process->errorString());
            process->deleteLater();
        }
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [process, failed](int code, QProcess::ExitStatus status) {
            // Only the file name of the opener is shown: exit code 4 from /usr/bin/xdg-open reads
            // "xdg-open ended with code 4".
            if (status != QProcess::NormalExit || code != 0)
                failed(QStringLiteral("%1 ended with code %2")
                           .arg(QFileInfo(process->program()).fileName())
                           .arg(code));
            // Deleted later, not at once, because the process is still in the middle of sending
            // this signal.
            process->deleteLater();
        });
    // The path is passed as one argument with no shell between, so spaces and quotes in it need no
    // escaping.
    process->start(opener, {target});
#endif
}

void Mywindow::open_the_manual()
{
    open_file(QDir(resources).filePath(QStringLiteral("Manual.pdf")));
}

void Mywindow::show_about()
{
    warnuser(QStringLiteral("this is version %1\r\n").arg(m_prefs.text(QStringLiteral("version")))
            + QStringLiteral("Made by Marrowgate, tools for sound post-production."),
        QStringLiteral("About"));
}

void Mywindow::toggletestmodus()
{
    // mayChange has already told the user why when it refuses, so returning without a word is
    // enough.
    if (!mayChange(QStringLiteral("switching test mode")))
        return;
    m_prefs.setFlag(QStringLiteral("testmodus"), !m_prefs.flag(QStringLiteral("testmodus")));
}
