/*
 * Puts the program's questions to the user through Qt's standard boxes and dialogs. Each call runs
 * its own event loop and returns once the user has answered, so timers and signals still fire
 * meanwhile. A cancelled file or folder dialog gives an empty string.
 */
#include "app/messageboxprompter.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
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
    // Escape counts as No, the one button with a rejecting role, so only a real Yes returns true.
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

QString MessageBoxPrompter::pickSaveFile(
    const QString& title, const QString& startPath, const QString& filter, bool callerAsks)
{
    // With callerAsks the dialog accepts an existing file without a question, so the caller has to
    // ask before overwriting.
    return QFileDialog::getSaveFileName(m_window, title, startPath, filter, nullptr,
        callerAsks ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options());
}

std::optional<QString> MessageBoxPrompter::askText(
    const QString& title, const QString& label, const QString& text)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_window, title, label, QLineEdit::Normal, text, &ok);
    // A cancelled box and an accepted empty text both give an empty string; only ok tells them
    // apart.
    if (!ok)
        return std::nullopt;
    return answer;
}
