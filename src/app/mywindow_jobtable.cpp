// The job table. Minimal for now: the table is only emptied.
#include "app/mywindow.h"

#include <QTableWidget>

void Mywindow::displayClips(bool force)
{
    Q_UNUSED(force)
    ui->tableWidget->setRowCount(0);
    todolist2.clear();
}

void Mywindow::resetMeasurements()
{
    if (todolist.empty())
        return;
    for (auto& clip : todolist) {
        clip->I.reset();
        clip->analyze_done = false;
        clip->render_done = QStringLiteral("ToDo");
        clip->FatalError = 99;
    }
    info(QStringLiteral("Measurements are reset"));
    displayClips();
}
