#pragma once

#include "util/prompter.h"

#include <deque>
#include <optional>
#include <vector>

// A Prompter for tests: answers from scripted queues, records every call and
// never blocks. An ask with no scripted answer gets its default button; a
// picker with no scripted path is cancelled (empty path).
class ScriptedPrompter : public Prompter {
public:
    enum class Call { Warn, Ask, PickFolder, PickFile, PickSaveFile, AskText };
    struct Record {
        Call call;
        QString text; // the message, or the picker's title
        QString kind; // box title (warn, ask)
        QString startDir; // pickers
        QString filter; // pickFile, pickSaveFile
        QString label; // askText
        bool answer = false; // ask: what was answered
        bool defaultYes = false;
        bool scripted = false; // ask and pickers: answered from the script
        QString path; // pickers and askText: what was returned
    };

    // Queue answers; each is used once, in order.
    void answerAsk(bool yes) { m_answers.push_back(yes); }
    void answerPick(const QString& path) { m_paths.push_back(path); }
    // askText: a text, or nullopt for Cancel. Unscripted: cancelled.
    void answerText(std::optional<QString> text) { m_texts.push_back(std::move(text)); }

    void warn(const QString& text, const QString& kind) override;
    bool ask(const QString& message, const QString& kind, bool defaultYes) override;
    QString pickFolder(const QString& title, const QString& startDir) override;
    QString pickFile(const QString& title, const QString& startDir, const QString& filter) override;
    QString pickSaveFile(const QString& title, const QString& startPath, const QString& filter,
        bool callerAsks = false) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& text) override;

    const std::vector<Record>& records() const { return m_records; }
    std::vector<Record> calls(Call call) const;
    QStringList warnTexts() const; // texts of every warn, in order
    QStringList askTexts() const; // messages of every ask, in order
    QStringList warnKinds() const;
    bool scriptUsedUp() const { return m_answers.empty() && m_paths.empty() && m_texts.empty(); }
    void clear();

private:
    QString pick(Call call, const QString& title, const QString& startDir, const QString& filter);

    std::deque<bool> m_answers;
    std::deque<QString> m_paths;
    std::deque<std::optional<QString>> m_texts;
    std::vector<Record> m_records;
};
