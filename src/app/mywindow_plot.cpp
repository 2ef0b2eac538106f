// The loudness plot of the selected job, below the job table. The picture is
// the plot library's, the same the command line writes.
#include "app/mywindow.h"
#include "joblist/jobtable.h"
#include "measure/loudnessseries.h"
#include "plot/loudnessplot.h"
#include "util/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

// Shows the loudness plot of the job selected in the table and saves it as a PNG. A change of the
// current cell goes through showPlot(), which remembers the clip in m_plotClip, to refreshPlot(),
// which draws it or says why there is no plot. Readers of the selection go through plotClip(),
// since the list may have dropped the clip meanwhile.
void Mywindow::connectPlot()
{
    connect(m_ui->tableWidget, &QTableWidget::currentCellChanged, this, [this](int row) { showPlot(row); });
    connect(m_ui->pushButton_saveplot, &QPushButton::clicked, this, &Mywindow::savePlot);
    refreshPlot();
}

const ClipInfo* Mywindow::plotClip() const
{
    // The record may have left the list since it was selected.
    const auto listed = std::find_if(m_todolist.begin(), m_todolist.end(),
        [this](const std::unique_ptr<ClipInfo>& clip) { return clip.get() == m_plotClip; });
    // Only addresses are compared, so m_plotClip is not dereferenced even when its clip is gone.
    return listed == m_todolist.end() ? nullptr : listed->get();
}

void Mywindow::showPlot(int row)
{
    const std::vector<ClipInfo*> rows = rowClips(m_todolist2);
    // Qt reports row -1 when no cell is current, as after the table is emptied; that clears the
    // selection.
    m_plotClip
        = row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)] : nullptr;
    refreshPlot();
}

void Mywindow::keepPlotSelection(const ClipInfo* selected)
{
    const std::vector<ClipInfo*> rows = rowClips(m_todolist2);
    const auto at = std::find(rows.begin(), rows.end(), selected);
    // displayClips() calls this after rebuilding the rows, so no cell is current and setting one
    // emits the signal that leads to showPlot().
    if (selected && at != rows.end())
        m_ui->tableWidget->setCurrentCell(static_cast<int>(at - rows.begin()), 0); // shows it again
    else
        showPlot(-1);
}

void Mywindow::refreshPlot()
{
    const ClipInfo* clip = plotClip();
    QLabel* label = m_ui->label_plot;
    m_ui->pushButton_saveplot->setEnabled(clip && clip->series);
    if (clip && clip->series) {
        // The picture is drawn at the label's present size, so a resize needs a new drawing.
        label->setPixmap(
            QPixmap::fromImage(drawLoudnessPlot(plotInput(*clip, *clip->series, m_prefs), label->size())));
        return;
    }
    label->setPixmap(QPixmap());
    if (!clip)
        label->setText(QStringLiteral("Select an analysed job to see its loudness over time."));
    else if (clip->isStemMaster == Role::Stem)
        label->setText(
            clip->displayName() + QStringLiteral(" is a stem: it takes its master's measurement."));
    else
        label->setText(clip->displayName() + QStringLiteral(" has not been measured yet."));
}

void Mywindow::layoutPlotPanel()
{
    // The table keeps the room it had; the plot panel takes a share of it.
    const int room = std::max(0, height() - 300);
    // Where room is short the plot gives way, so the table keeps a few rows.
    const int panel = std::clamp(std::min(room * 2 / 5, room - 160), 0, 260);
    const int width = std::max(0, this->width() - 41);
    // At a height of 900, room is 600, the panel 240 and the table 354, so the panel starts at
    // 610. At 400, room is 100, the panel shrinks to 0 and the table gets 94.
    const int tableHeight = std::max(0, room - panel - 6);
    m_ui->tableWidget->setFixedSize(width, tableHeight);
    // Reads the table's width, so it follows setFixedSize().
    fitColumns();
    m_ui->groupBox_plot->setGeometry(20, 250 + tableHeight + 6, width, panel);
    m_ui->pushButton_saveplot->setGeometry(std::max(0, width - 100), 22, 90, 28);
    m_ui->label_plot->setGeometry(10, 22, std::max(1, width - 120), std::max(1, panel - 30));
    refreshPlot();
}

void Mywindow::savePlot()
{
    const ClipInfo* clip = plotClip();
    if (!clip || !clip->series)
        return;
    QString path = prompter().pickSaveFile(QStringLiteral("Save the loudness plot as PNG."),
        QDir(clip->folder).filePath(plotFileName(clip->displayName())), QStringLiteral("PNG images (*.png)"));
    if (path.isEmpty())
        return;
    // "mix" becomes "mix.png"; a name that has a suffix is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    const Status saved = savePlotPng(plotInput(*clip, *clip->series, m_prefs), path);
    if (!saved) {
        warnuser(saved.error() + QStringLiteral("\nPick a folder you can write to and save again."));
        return;
    }
    info(QStringLiteral("Loudness plot saved: ") + QDir::toNativeSeparators(path));
}
