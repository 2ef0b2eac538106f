/*
 * Answers prompts from queues filled beforehand and records each call, so code that asks the user
 * can run unattended. Yes/no answers, texts and paths have separate queues, and the three pickers
 * share the one for paths. Entries are used oldest first, so they must be queued in the order the
 * prompts will come.
 */
#include "support/scriptedprompter.h"

void ScriptedPrompter::warn(const QString& text, const QString& kind)
{
    Record r {};
    r.call = Call::Warn;
    r.text = text;
    r.kind = kind;
    m_records.push_back(r);
}

bool ScriptedPrompter::ask(const QString& message, const QString& kind, bool defaultYes)
{
    Record r {};
    r.call = Call::Ask;
    r.text = message;
    r.kind = kind;
    r.defaultYes = defaultYes;
    // With an empty queue the question's own default is the answer, and scripted stays false to
    // show that.
    r.answer = defaultYes;
    if (!m_answers.empty()) {
        r.answer = m_answers.front();
        r.scripted = true;
        m_answers.pop_front();
    }
    m_records.push_back(r);
    return r.answer;
}

QString ScriptedPrompter::pickFolder(const QString& title, const QString& startDir)
{
    return pick(Call::PickFolder, title, startDir, {});
}

QString ScriptedPrompter::pickFile(const QString& title, const QString& startDir, const QString& filter)
{
    return pick(Call::PickFile, title, startDir, filter);
}

// The last argument is neither used nor recorded.
QString ScriptedPrompter::pickSaveFile(
    const QString& title, const QString& startPath, const QString& filter, bool /*callerAsks*/)
{
    return pick(Call::PickSaveFile, title, startPath, filter);
}

std::optional<QString> ScriptedPrompter::askText(
    const QString& title, const QString& label, const QString& text)
{
    Record r {};
    r.call = Call::AskText;
    r.text = title;
    r.label = label;
    // A text prompt has no folder, so this field holds the text the prompt starts with.
    r.startDir = text;
    std::optional<QString> answer;
    if (!m_texts.empty()) {
        answer = m_texts.front();
        r.scripted = true;
        m_texts.pop_front();
    }
    r.path = answer.value_or(QString());
    // This tells an empty text that was given from no answer at all, as path is empty in both
    // cases.
    r.answer = answer.has_value();
    m_records.push_back(r);
    return answer;
}

QString ScriptedPrompter::pick(
    Call call, const QString& title, const QString& startDir, const QString& filter)
{
    Record r {};
    r.call = call;
    r.text = title;
    r.startDir = startDir;
    r.filter = filter;
    if (!m_paths.empty()) {
        r.path = m_paths.front();
        r.scripted = true;
        m_paths.pop_front();
    }
    m_records.push_back(r);
    // With nothing queued the path is empty.
    return r.path;
}

std::vector<ScriptedPrompter::Record> ScriptedPrompter::calls(Call call) const
{
    // The records are copied in call order, so the result stays valid after clear().
    std::vector<Record> out;
    for (const Record& r : m_records)
        if (r.call == call)
            out.push_back(r);
    return out;
}

QStringList ScriptedPrompter::warnTexts() const
{
    QStringList out;
    for (const Record& r : calls(Call::Warn))
        out << r.text;
    return out;
}

QStringList ScriptedPrompter::askTexts() const
{
    QStringList out;
    for (const Record& r : calls(Call::Ask))
        out << r.text;
    return out;
}

QStringList ScriptedPrompter::warnKinds() const
{
    QStringList out;
    for (const Record& r : calls(Call::Warn))
        out << r.kind;
    return out;
}

// Unused answers go along with the records, so a test has to queue new ones afterwards.
void ScriptedPrompter::clear()
{
    m_answers.clear();
    m_paths.clear();
    m_texts.clear();
    m_records.clear();
}
