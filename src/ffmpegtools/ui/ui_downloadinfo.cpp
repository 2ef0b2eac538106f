/*
 * Lays out the progress dialog at fixed positions without a layout; the label is a child of the
 * dialog, which deletes it.
 */
#include "ffmpegtools/ui/ui_downloadinfo.h"

#include <QDialog>
#include <QLabel>

void Ui_downloadinfo::setupUi(QDialog* dialog)
{
    dialog->setObjectName(QStringLiteral("downloadinfo"));
    dialog->resize(324, 89);
    dialog->setWindowTitle(QStringLiteral("Download info"));
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 30, 281, 21);
    label->setText(QStringLiteral("downloading"));
}
