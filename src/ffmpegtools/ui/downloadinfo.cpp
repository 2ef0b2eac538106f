/*
 * Shows download progress in a small window while the download keeps the event loop busy, so
 * events are pumped by hand after each change.
 */
#include "ffmpegtools/ui/downloadinfo.h"

#include <QCoreApplication>
#include <QLabel>

downloadinfo::downloadinfo(QWidget* parent)
    : QDialog(parent)
{
    ui.setupUi(this);
}

void downloadinfo::showpercentage(const QString& text)
{
    ui.label->setText(text);
    QCoreApplication::processEvents();
}

DownloadinfoProgress::DownloadinfoProgress(QWidget* parent)
    : m_parent(parent)
{
}

DownloadinfoProgress::~DownloadinfoProgress()
{
    close();
}

void DownloadinfoProgress::open()
{
    close();
    m_dialog = new downloadinfo(m_parent);
    m_dialog->ui.label->setText(QString());
    m_dialog->show();
    QCoreApplication::processEvents();
}

void DownloadinfoProgress::showpercentage(const QString& text)
{
    if (m_dialog)
        m_dialog->showpercentage(text);
}

void DownloadinfoProgress::close()
{
    // The QPointer turns null when the parent has already destroyed the window, and deleting null
    // does nothing.
    delete m_dialog.data();
}
