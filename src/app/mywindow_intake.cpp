// File intake and grouping: the collector, the intake and the grouping pass
// live in the job-list core; these operations show and ask.
#include "app/mywindow.h"
#include "joblist/collector.h"
#include "joblist/grouping.h"
#include "joblist/intake.h"
#include "joblist/takein.h"
#include "media/clipreader.h"
#include "pass/runner.h"
#include "util/prompter.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

void Mywindow::connectJobControls()
{
    connect(m_ui->picksource, &QPushButton::clicked, this, &Mywindow::picksource);
    connect(m_ui->action_pick_source, &QAction::triggered, this, &Mywindow::picksource);
    connect(m_ui->picksingle, &QPushButton::clicked, this, &Mywindow::picksingle);
    connect(m_ui->clearlist, &QPushButton::clicked, this, &Mywindow::clearlist);
    connect(m_ui->tableWidget, &QTableWidget::cellClicked, this, &Mywindow::showclipinfo);
}

void Mywindow::picksource()
{
    if (!mayChange(QStringLiteral("adding files")))
        return;
    getfiles({prompter().pickFolder(
        QStringLiteral("Select a folder."), m_prefs.text(QStringLiteral("lastinputloc")))});
}

void Mywindow::picksingle()
{
    if (!mayChange(QStringLiteral("adding files")))
        return;
    getfiles({prompter().pickFile(QStringLiteral("Pick a media file:"),
        m_prefs.text(QStringLiteral("lastinputloc")), mediaFileFilter())});
}

void Mywindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void Mywindow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths << url.toLocalFile();
    openPaths(paths);
}

void Mywindow::openPaths(const QStringList& paths)
{
    // The intake reads files and may show boxes: run it once the event loop
    // turns, so a program the files were dropped from is not held up.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            if (mayChange(QStringLiteral("adding files")))
                getfiles(paths);
        },
        Qt::QueuedConnection);
}

void Mywindow::getfiles(const QStringList& paths)
{
    // The pass holds entries of the list; an intake would regroup it under it.
    if (!mayChange(QStringLiteral("adding files")))
        return;
    TakeIn collected = collectTakeIn(paths, m_prefs);
    if (!collected.refusal.isEmpty()) {
        warnuser(collected.refusal);
        return;
    }
    if (collected.nothingFound)
        return;
    info(QStringLiteral("Please wait while files are scanned"));
    IntakeHooks hooks;
    hooks.progress = [this] { appendRow(*m_todolist.back()); };
    hooks.group = [this] { checkforgroup(); };
    m_intake = std::make_unique<IntakeRun>(collected.paths, clipContext(), m_prefs, m_todolist, hooks, 0,
        [this] { QMetaObject::invokeMethod(this, &Mywindow::advanceIntake, Qt::QueuedConnection); });
    m_collected = std::move(collected);
}

void Mywindow::advanceIntake()
{
    // In short turns, so a folder of a thousand small files read at once
    // still lets the window paint and answer between them.
    if (!m_intake)
        return;
    if (!m_intake->advance(false, 20)) {
        if (m_intake->pending())
            QMetaObject::invokeMethod(this, &Mywindow::advanceIntake, Qt::QueuedConnection);
        return;
    }
    const IntakeResult result = m_intake->result();
    m_intake.reset();
    TakeIn run = std::move(m_collected);
    run.intake = result;
    m_notTakenIn.insert(m_notTakenIn.end(), result.failures.begin(), result.failures.end());

    if (result.noRate) {
        m_ui->tableWidget->setRowCount(0);
        displayClips();
        warnuser(noRateMessage());
    }
    for (const QString& message : run.refusedMessages())
        warnuser(message);
    if (result.noRate)
        info(QStringLiteral("No frame rate for ") + QDir::toNativeSeparators(*result.noRate));
    else if (!run.skippedFolders.isEmpty())
        info(QStringLiteral("Files are loaded; output folders left out: ")
            + QDir::toNativeSeparators(run.skippedFolders.join(QStringLiteral(", "))));
    else
        info(QStringLiteral("Files are loaded"));
}

bool Mywindow::intakeRunning() const
{
    return m_intake != nullptr;
}

void Mywindow::clearlist()
{
    if (!mayChange(QStringLiteral("clearing the list")))
        return;
    m_todolist2.clear();
    m_todolist.clear();
    m_toldIncompleteSets.clear();
    m_notTakenIn.clear();
    displayClips();
    setIface(); // the overview named the mappings of the files
    info(QStringLiteral("The list is cleared"));
}

qint64 Mywindow::creation_date(const QString& fullpath) const
{
    return ::creation_date(fullpath);
}

void Mywindow::checkforgroup()
{
    const GroupOutcome outcome = ::checkforgroup(m_todolist, m_prefs);
    displayClips();
    savePos();
    setIface();
    if (outcome.ignoredOrphans > 0)
        warnuser(orphanMessage(outcome.ignoredOrphans));
    // Grouping runs again after every intake and settings dialog; a set the
    // user has heard about is not told again.
    std::vector<IncompleteSet> fresh;
    for (const IncompleteSet& set : outcome.incompleteSets) {
        const QString key = incompleteSetKey(set);
        if (!m_toldIncompleteSets.contains(key)) {
            m_toldIncompleteSets.insert(key);
            fresh.push_back(set);
        }
    }
    if (!fresh.empty())
        warnuser(incompleteSetsMessage(fresh));
}

ClipContext Mywindow::clipContext() const
{
    ClipContext ctx = clipContextOf(m_prefs);
    ctx.creationDate = [this](const QString& path) { return creation_date(path); };
    return ctx;
}
