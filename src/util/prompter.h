#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Every box and file dialog goes through this, so tests can answer by script
// and the command line can answer without a window.
class Prompter {
public:
    virtual ~Prompter() = default;

    // Modal information box with one OK button; kind is the window title.
    virtual void warn(const QString& text, const QString& kind) = 0;
    // Yes/No question; true for Yes. defaultYes picks the default button.
    virtual bool ask(const QString& message, const QString& kind, bool defaultYes) = 0;
    // Folder picker; empty when cancelled.
    virtual QString pickFolder(const QString& title, const QString& startDir) = 0;
    // Single file picker; empty when cancelled.
    virtual QString pickFile(const QString& title, const QString& startDir, const QString& filter) = 0;
    // Save-file picker starting at a folder and a proposed name; empty when cancelled.
    // callerAsks: the caller asks before replacing a file, in its own words and
    // also for a name typed without its ending, so the picker does not.
    virtual QString pickSaveFile(
        const QString& title, const QString& startPath, const QString& filter, bool callerAsks = false)
        = 0;
    // One line of text; nullopt when cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& label, const QString& text)
        = 0;
};
