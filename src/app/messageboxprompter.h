#pragma once

#include "util/prompter.h"

class QWidget;

// The real boxes and file dialogs. Warnings are parented to the window;
// questions have no parent, as the window may be busy closing.
class MessageBoxPrompter : public Prompter {
public:
    explicit MessageBoxPrompter(QWidget* window);

    void warn(const QString& text, const QString& kind) override;
    bool ask(const QString& message, const QString& kind, bool defaultYes) override;
    QString pickFolder(const QString& title, const QString& startDir) override;
    QString pickFile(const QString& title, const QString& startDir, const QString& filter) override;
    QString pickSaveFile(const QString& title, const QString& startPath, const QString& filter,
        bool callerAsks = false) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& text) override;

private:
    QWidget* m_window;
};
