#include "app/messageboxprompter.h"

#include <QFileDialog>
#include <QMessageBox>

MessageBoxPrompter::MessageBoxPrompter(QWidget* window)
    : m_window(window)
{
}

void MessageBoxPrompter::warn(const QString& text, const QString& kind)
{
    QMessageBox box(QMessageBox::Information, kind, text, QMessageBox::Ok, m_window);
    box.exec();
}

bool MessageBoxPrompter::ask(const QString& message, const QString& kind, bool defaultYes)
{
    QMessageBox box(QMessageBox::Question, kind, message, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString MessageBoxPrompter::pickFolder(const QString& title, const QString& startDir)
{
    return QFileDialog::getExistingDirectory(m_window, title, startDir);
}

QString MessageBoxPrompter::pickFile(const QString& title, const QString& startDir, const QString& filter)
{
    return QFileDialog::getOpenFileName(m_window, title, startDir, filter);
}
