// The job table: rows, colours and clicks. Texts, colours and the reset come
// from the job-list core.
#include "app/mywindow.h"
#include "joblist/jobrow.h"
#include "joblist/jobtable.h"
#include "joblist/tcedit.h"
#include "joblist/ui/tc_input.h"

#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

namespace {

// Room beside a cell's text, and the narrowest the file names, which take
// what the other columns leave, may become.
constexpr int kCellPadding = 16;
constexpr int kLeastFilenameWidth = 150;

} // namespace

void Mywindow::displayClips()
{
    QTableWidget* table = m_ui->tableWidget;
    const ClipInfo* plotted = plotClip();
    std::vector<ClipInfo*> shown;
    if (!m_todolist.empty())
        shown = displayList(m_todolist, m_prefs.flag(QStringLiteral("applytoother")));
    const std::vector<ClipInfo*> rows = rowClips(shown);
    // A pass redraws after every entry: when the rows are the same jobs, their
    // items stay and only the texts that changed are set.
    const bool sameRows
        = static_cast<size_t>(table->rowCount()) == rows.size() && rows == rowClips(m_todolist2);
    m_todolist2 = std::move(shown);
    table->setUpdatesEnabled(false);
    if (!sameRows) {
        table->setRowCount(0);
        table->setRowCount(static_cast<int>(rows.size()));
        m_columnNeed.assign(ColumnCount, 0);
    }
    for (size_t row = 0; row < rows.size(); ++row)
        fillRow(static_cast<int>(row), *rows[row]);
    fitColumnsToTexts();
    table->setUpdatesEnabled(true);
    if (!sameRows)
        keepPlotSelection(plotted);
    else if (plotted)
        refreshPlot(); // its analysis may just have ended
}

void Mywindow::appendRow(ClipInfo& clip)
{
    // While files arrive they go below the others; the table takes its order
    // once, when the intake has grouped them.
    m_todolist2.push_back(&clip);
    if (!clip.display)
        return;
    QTableWidget* table = m_ui->tableWidget;
    table->setRowCount(table->rowCount() + 1);
    fillRow(table->rowCount() - 1, clip);
    fitColumnsToTexts();
}

void Mywindow::fillRow(int row, const ClipInfo& clip)
{
    QTableWidget* table = m_ui->tableWidget;
    const JobRow values = jobRow(clip, m_prefs);
    const auto cells = rowTexts(values);
    const QVariant background = values.colour
        ? QVariant(QBrush(QColor(values.colour->r, values.colour->g, values.colour->b)))
        : QVariant();
    m_columnNeed.resize(ColumnCount, 0);
    const QFontMetrics metrics = table->fontMetrics();
    for (int column = 0; column < ColumnCount; ++column) {
        QTableWidgetItem* item = table->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            table->setItem(row, column, item);
        }
        // Unchanged values are neither measured nor set again, so nothing is
        // repainted for them.
        const QString& text = cells[static_cast<size_t>(column)];
        if (item->text() != text) {
            int& need = m_columnNeed[static_cast<size_t>(column)];
            need = std::max(need, metrics.horizontalAdvance(text) + kCellPadding);
            item->setText(text);
        }
        item->setData(Qt::BackgroundRole, background);
    }
    // The dialogue-gated loudness is a detail of the I cell.
    if (QTableWidgetItem* loudness = table->item(row, ColLoudness))
        loudness->setToolTip(
            values.dialogue.isEmpty() ? QString() : QStringLiteral("Dialogue: ") + values.dialogue);
}

int Mywindow::rowNumbersWidth() const
{
    const QHeaderView* rows = m_ui->tableWidget->verticalHeader();
    return rows->isVisibleTo(m_ui->tableWidget) ? rows->sizeHint().width() : 0;
}

void Mywindow::fitColumnsToTexts()
{
    const QTableWidget* table = m_ui->tableWidget;
    if (rowNumbersWidth() != m_fittedNumbers) {
        fitColumns();
        return;
    }
    for (int column = ColFilename + 1; column < ColumnCount; ++column) {
        if (m_columnNeed[static_cast<size_t>(column)] > table->columnWidth(column)) {
            fitColumns();
            return;
        }
    }
}

void Mywindow::fitColumns()
{
    QTableWidget* table = m_ui->tableWidget;
    const QHeaderView* header = table->horizontalHeader();
    const std::vector<int> wished = m_prefs.ints(QStringLiteral("columnwidth"));
    auto wish = [&](int column) {
        return column < static_cast<int>(wished.size()) ? wished[static_cast<size_t>(column)] : 0;
    };
    m_columnNeed.resize(ColumnCount, 0);
    // The Kind column is never narrower than its longest word, whatever it shows now.
    const int kindWidth = table->fontMetrics().horizontalAdvance(roleText(Role::Exception)) + kCellPadding;
    int others = 0;
    for (int column = ColFilename + 1; column < ColumnCount; ++column) {
        const int width = std::max({wish(column), header->sectionSizeHint(column),
            m_columnNeed[static_cast<size_t>(column)], column == ColKind ? kindWidth : 0});
        table->setColumnWidth(column, width);
        others += width;
    }
    // Room is kept for a vertical scroll bar, so rows that come later push no
    // column out of sight; the row numbers are fitted again when they widen.
    m_fittedNumbers = rowNumbersWidth();
    const int room = table->width() - 2 * table->frameWidth() - m_fittedNumbers
        - table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    const int least = std::max(header->sectionSizeHint(ColFilename), kLeastFilenameWidth);
    table->setColumnWidth(ColFilename, std::max(room - others, least));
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
    if (!mayChange(QStringLiteral("setting a timecode")))
        return;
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
    if (!mayChange(QStringLiteral("resetting the measurements")))
        return;
    if (!::resetMeasurements(m_todolist, m_prefs))
        return;
    info(QStringLiteral("Measurements are reset"));
    displayClips();
}
