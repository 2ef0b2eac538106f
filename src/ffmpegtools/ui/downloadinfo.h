#pragma once

#include "ffmpegtools/download.h"
#include "ffmpegtools/ui/ui_downloadinfo.h"

#include <QDialog>
#include <QPointer>

// The small window that shows how far a download is.
class downloadinfo : public QDialog {
    Q_OBJECT
public:
    explicit downloadinfo(QWidget* parent = nullptr);

    // Sets the label and lets the window repaint: the download blocks the loop.
    void showpercentage(const QString& text);

    Ui_downloadinfo ui;
};

// The locator's progress as a downloadinfo window, made anew for each download.
class DownloadinfoProgress : public DownloadProgress {
public:
    explicit DownloadinfoProgress(QWidget* parent);
    ~DownloadinfoProgress() override;

    void open() override;
    void showpercentage(const QString& text) override;
    void close() override;

private:
    QWidget* m_parent;
    QPointer<downloadinfo> m_dialog;
};
