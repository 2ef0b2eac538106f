#pragma once

// The pass host a watch puts between a pass and its front end; included by
// watchdriver.cpp alone.
#include "pass/passhost.h"
#include "watch/watchdriver.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// The front end's host for one pass, with what the watch needs to know of it:
// each taken-up result (so a job's end is journaled when it happens, not when
// the pass ends), how the pass ended and what it warned about.
class WatchDriver::PassHostTap : public PassHost {
public:
    PassHostTap(std::unique_ptr<PassHost> inner, QString out, std::function<void()> onResult,
        std::function<void()> onFinished)
        : m_inner(std::move(inner))
        , m_out(std::move(out))
        , m_onResult(std::move(onResult))
        , m_onFinished(std::move(onFinished))
    {
    }

    std::optional<PassEnd> end() const { return m_end; }
    const QStringList& warnings() const { return m_warnings; }

    void warn(const QString& text) override
    {
        m_warnings.append(text);
        m_inner->warn(text);
    }
    bool ask(const QString& question) override { return m_inner->ask(question); }
    QString pickOutputFolder(const QString&, const QString&) override { return m_out; }
    void info(const QString& text) override { m_inner->info(text); }
    void redraw() override
    {
        m_inner->redraw();
        m_onResult();
    }
    void setButtons(PassState state) override { m_inner->setButtons(state); }
    void openFile(const QString& path) override { m_inner->openFile(path); }
    void flushUi() override { m_inner->flushUi(); }
    void passFinished(PassEnd end) override
    {
        m_end = end;
        m_inner->passFinished(end);
        m_onFinished();
    }
    void renderStarting(const ClipInfo& entry, const QStringList& outputs) override
    {
        m_inner->renderStarting(entry, outputs);
    }
    void checkpoint(const char* step) override { m_inner->checkpoint(step); }
    void testModeChecked(const TestModeOutcome& outcome) override { m_inner->testModeChecked(outcome); }
    QString notTakenInText() const override { return m_inner->notTakenInText(); }

private:
    std::unique_ptr<PassHost> m_inner;
    QString m_out;
    std::function<void()> m_onResult;
    std::function<void()> m_onFinished;
    std::optional<PassEnd> m_end;
    QStringList m_warnings;
};
