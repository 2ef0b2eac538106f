#pragma once

#include "app/ui_mainwindow.h"
#include "joblist/intake.h"
#include "joblist/joblist.h"
#include "joblist/takein.h"
#include "media/clipinfo.h"
#include "settings/prefs.h"

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QProcess>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class FindFFmpeg;
class PlatformCalls;
class Prompter;
class Runner;
class DownloadinfoProgress;
class WindowPassHost;
class WindowDialogHost;
class QAction;
class QTimer;
class QColor;
class QLineEdit;
struct ClipContext;

// What the window is built with; the defaults are those of a normal start.
struct MywindowOptions {
    QString dataFolder; // empty: the per-user data folder
    QString resourcesFolder; // empty: the installation data of the program (startup.h)
    Prompter* prompter = nullptr; // null: real message boxes; not owned
    bool startTimer = true; // the delayed FFmpeg check; tests turn it off
    PlatformCalls* platform = nullptr; // null: this system's calls; not owned
};

// The main window controller: owns the settings, the job list and the frame.
class Mywindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 1110;
    static constexpr int kMinimumHeight = 600;
    explicit Mywindow(const MywindowOptions& options = {}, QWidget* parent = nullptr);
    ~Mywindow() override;

    // The settings, the widgets and the job lists, for the dialogs and tests
    // that work on them; the window's own operations change them.
    Prefs& prefs() { return m_prefs; }
    const Prefs& prefs() const { return m_prefs; }
    Ui_MainWindow& ui() { return *m_ui; }
    const Ui_MainWindow& ui() const { return *m_ui; }
    JobList& todolist() { return m_todolist; }
    const JobList& todolist() const { return m_todolist; }
    const std::vector<ClipInfo*>& todolist2() const { return m_todolist2; }

    quint32 curCRC = 0;
    QString resources;

    // Status line, boxes and questions. A notice (a refusal) stays readable
    // for a few seconds; progress shown meanwhile waits until then.
    void info(const QString& text = QString());
    void notice(const QString& text);
    // The one gate for every change of the settings or the job list: while a
    // pass runs or files are read it refuses, says why on the status line and
    // puts the window's controls back to the settings in force.
    bool mayChange(const QString& what);
    void warnuser(const QString& text, const QString& kind = QStringLiteral("Warning"));
    bool askuser(const QString& message, const QString& kind = QStringLiteral("Warning"),
        const QString& defaultButton = QStringLiteral("Yes"));
    Prompter& prompter() { return *m_prompter; }

    // Frame.
    void setIface();
    void savePos();
    quint32 getPrefsCRC() const;
    void open_file(const QString& path);

    // Records made current.
    void set_preset(const QString& name = QString());
    bool set_inputmapping(const QString& name);
    bool set_outputmapping(const QString& name);
    void set_outformat(const QString& format);

    // Frame-rate menu and options.
    void setcolorsys();
    void cleanFPSmenu();
    void togglepref(const QString& field, bool checked);
    void setval(QLineEdit* edit);

    // File intake and grouping (mywindow_intake.cpp).
    void picksource();
    void picksingle();
    // Starts reading the files; they arrive row by row while the window runs
    // on (intakeRunning() until the last one is in and grouped).
    void getfiles(const QStringList& paths);
    // Takes files and folders in as a drop does (the program's arguments come
    // this way too), once the event loop turns.
    void openPaths(const QStringList& paths);
    bool intakeRunning() const;
    const std::vector<IntakeFailure>& notTakenIn() const { return m_notTakenIn; }
    void clearlist();
    qint64 creation_date(const QString& fullpath) const;
    void checkforgroup();

    // Job table (mywindow_jobtable.cpp).
    void displayClips();
    void setColortoRow(int row, const QColor& colour);
    void showclipinfo(int row, int column);
    void resetMeasurements();

    // Loudness plot of the selected job (mywindow_plot.cpp).
    void showPlot(int row);
    void refreshPlot();
    void savePlot();

    // Runs the timecode dialog: prompt and proposed timecode in, the accepted
    // text out (nullopt when cancelled). Tests put their answer here.
    std::function<std::optional<QString>(const QString& prompt, const QString& proposed)> askTimecode;

    // Templates (mywindow_templates.cpp).
    void save_template();
    void save_as_template();
    void load_template();

    // Settings dialogs, each created anew at every opening (mywindow_dialogs.cpp).
    void openAnalyzesettings();
    void openmappingprefs();
    void openfilename_settings();
    void latency_compensation();
    void limiting_budget();

    // Analysis and delivery (mywindow_engine.cpp): each a short call into the runner.
    // The steps of a pass and its process handlers are the runner's own.
    void render_the_stuff(const QString& job);
    void stopFF();
    void zipfolder(const QString& target);
    Runner& runner();

    // FFmpeg locator (mywindow_ffmpeg.cpp); made at the first check or pick.
    std::unique_ptr<FindFFmpeg> findff;
    void pickFFmpeg();

public slots:
    void set_23976();
    void set_24();
    void set_25();
    void set_2997df();
    void set_2997ndf();
    void set_30();
    void set_47952();
    void set_48();
    void set_50();
    void set_5994df();
    void set_5994ndf();
    void set_60();
    void set_autoswitch();
    void toggletestmodus();
    void open_the_manual();
    void show_about();
    void init_ff_test();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The thirteen frame-rate actions with the colorsystem value each stands for.
    std::array<std::pair<QAction*, QString>, 13> rateActions() const;
    void pickRate(int index);
    void connectControls();
    void connectCheckBoxes();
    void connectJobControls();
    ClipContext clipContext() const;
    void advanceIntake();
    void appendRow(ClipInfo& clip);
    void fillRow(int row, const ClipInfo& clip);
    // Each column at least as wide as its header and the texts it shows, the
    // file names taking the width the others leave (mywindow_jobtable.cpp).
    void fitColumns();
    void fitColumnsToTexts();
    int rowNumbersWidth() const;
    // The option controls, the boxes and the rate menu as the settings hold them.
    void syncControls();
    void showStatus(const QString& text);
    std::optional<QString> runTcDialog(const QString& prompt, const QString& proposed);
    void connectEngine();
    static QString mappingWarning(const QString& reason);

    friend class WindowPassHost;

    Prefs m_prefs;
    std::unique_ptr<Ui_MainWindow> m_ui;
    JobList m_todolist;
    std::vector<ClipInfo*> m_todolist2;
    FindFFmpeg& locator();
    void connectPlot();
    void layoutPlotPanel();
    // Selects the row of the plotted job again after the table was rebuilt.
    void keepPlotSelection(const ClipInfo* selected);
    const ClipInfo* plotClip() const;

    QDeadlineTimer m_noticeUntil; // expired: no notice holds the status line
    QString m_heldInfo;
    QTimer* m_noticeTimer = nullptr;
    // Per column: the width its widest text needs since the rows were last rebuilt.
    std::vector<int> m_columnNeed;
    int m_fittedNumbers = 0; // the row numbers' width when the columns were last fitted
    const ClipInfo* m_plotClip = nullptr; // may have left the list: read through plotClip()
    QSet<QString> m_toldIncompleteSets; // each incomplete set is told about once per list
    std::vector<IntakeFailure> m_notTakenIn; // since the list was last cleared, for the report

    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter* m_prompter = nullptr;
    std::unique_ptr<WindowDialogHost> m_dialogHost;
    std::unique_ptr<PlatformCalls> m_ownPlatform;
    PlatformCalls* m_platform = nullptr;
    std::unique_ptr<DownloadinfoProgress> m_downloadProgress;
    // The runner uses the host, so it is declared after it and goes first.
    std::unique_ptr<WindowPassHost> m_passHost;
    std::unique_ptr<Runner> m_runner;
    // Last, so it goes first: its readers are waited for while the list,
    // the settings and the window they report to are still there.
    TakeIn m_collected;
    std::unique_ptr<IntakeRun> m_intake;
};
