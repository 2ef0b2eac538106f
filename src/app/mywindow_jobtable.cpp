// The job table: rows, colours and clicks. Texts, colours and the reset come
// from the job-list core.
#include "app/mywindow.h"
#include "joblist/jobrow.h"
#include "joblist/jobtable.h"
#include "joblist/tcedit.h"
#include "joblist/ui/tc_input.h"

#include <QColor>
#include <QCoreApplication>
#include <QTableWidget>

void Mywindow::displayClips(bool force)
{
    QTableWidget* table = m_ui->tableWidget;
    const ClipInfo* plotted = plotClip();
    table->setRowCount(0);
    m_todolist2.clear();
    if (m_todolist.empty()) {
        keepPlotSelection(nullptr);
        return;
    }
    m_todolist2 = displayList(m_todolist, m_prefs.flag(QStringLiteral("applytoother")));
    for (const ClipInfo* clip : m_todolist2) {
        if (!clip->display)
            continue;
        const int row = table->rowCount();
        table->insertRow(row);
        const JobRow values = jobRow(*clip, m_prefs);
        const auto cells = rowTexts(values);
        for (int column = 0; column < ColumnCount; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[static_cast<size_t>(column)]));
        if (const auto& colour = values.colour)
            setColortoRow(row, QColor(colour->r, colour->g, colour->b));
        // Paint only: a click during an intake must not reach a half-built list.
        if (force)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    keepPlotSelection(plotted);
}

void Mywindow::setColortoRow(int row, const QColor& colour)
{
    QTableWidget* table = m_ui->tableWidget;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (QTableWidgetItem* item = table->item(row, column))
            item->setBackground(colour);
    }
}

void Mywindow::showclipinfo(int row, int column)
{
    const std::vector<ClipInfo*> rows = rowClips(m_todolist2);
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    ClipInfo& clip = *rows[static_cast<size_t>(row)];
    if (column != ColTc) {
        warnuser(clipDetails(clip), QStringLiteral("Warning"));
        return;
    }
    if (clip.isStemMaster == Role::Stem) {
        warnuser(stemTcRefusal());
        return;
    }
    if (!clip.fps.contains(QLatin1String("unk")))
        m_prefs.setText(QStringLiteral("colorsystem"), clip.fps);
    const QString rate = m_prefs.text(QStringLiteral("colorsystem"));
    const auto proposal = proposeTimecode(clip, rate);
    if (!proposal) {
        warnuser(
            QStringLiteral("No new timecode can be set for %1: neither the clip nor the project has a frame "
                           "rate.\nPick a frame rate in the Setup menu, then click the timecode again.")
                .arg(clip.displayName()));
        return;
    }
    const std::optional<QString> entered = askTimecode ? askTimecode(tcPrompt(), proposal->timecode)
                                                       : runTcDialog(tcPrompt(), proposal->timecode);
    if (!entered)
        return;
    const Status stored = applyTimecode(m_todolist, clip, *entered, proposal->samples, rate);
    if (!stored) {
        warnuser(QStringLiteral("The timecode %1 cannot be used for %2 (%3). The clip keeps its start.")
                     .arg(*entered, clip.displayName(), stored.error()));
        return;
    }
    displayClips();
}

std::optional<QString> Mywindow::runTcDialog(const QString& prompt, const QString& proposed)
{
    Tc_input dialog(this, prompt, proposed, m_prefs.text(QStringLiteral("colorsystem")));
    dialog.exec();
    return dialog.gettc();
}

void Mywindow::resetMeasurements()
{
    if (refusedWhilePassRuns(QStringLiteral("resetting the measurements")))
        return;
    if (!::resetMeasurements(m_todolist, m_prefs))
        return;
    info(QStringLiteral("Measurements are reset"));
    displayClips();
}
