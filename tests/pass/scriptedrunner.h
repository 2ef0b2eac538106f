#pragma once

// The pass runner against a stand-in for ffmpeg that does what a test tells
// it, when it tells it: endings, failures and cancels without a process.

#include "pass/launcher.h"
#include "passfixture.h"
#include "support/tempdatafolder.h"

#include <QCoreApplication>
#include <QPointer>
#include <functional>
#include <utility>

namespace scriptedrunner {

class FakeLauncher : public Launcher {
public:
    QString program;
    QStringList args;
    QByteArray written;
    QByteArray stopRequest;
    int stops = 0;
    bool failStart = false;
    std::function<void(FakeLauncher&)> onStart;
    std::function<void(const QStringList&)> onArgs; // every start, a failing one too

    void start(const QString& p, const QStringList& a) override
    {
        program = p;
        args = a;
        if (onArgs)
            onArgs(a);
        if (failStart) {
            emit failedToStart(QStringLiteral("No such file or directory"));
            return;
        }
        m_running = true;
        if (onStart)
            onStart(*this);
    }
    void write(const QByteArray& data) override { written += data; }
    QByteArray readAll() override { return std::exchange(m_pending, QByteArray()); }
    void stop(const QByteArray& request, int) override
    {
        ++stops;
        stopRequest = request;
    }
    void kill() override { end(-1, QProcess::CrashExit); }
    bool running() const override { return m_running; }
    bool waitForFinished(int) override { return true; }

    void say(const QByteArray& text)
    {
        m_pending += text;
        emit readyRead();
    }
    void end(int code, QProcess::ExitStatus status = QProcess::NormalExit)
    {
        if (!std::exchange(m_running, false))
            return;
        emit finished(code, status);
    }
    // A run that measures several files at once, each with a meter of its own.
    bool shared() const { return args.join(' ').contains("ebur128@"); }

private:
    bool m_running = false;
    QByteArray m_pending;
};

// A host that also keeps what each render was started to write.
class RecordingHost : public ScriptedHost {
public:
    std::vector<QStringList> outputs;
    void renderStarting(const ClipInfo&, const QStringList& files) override { outputs.push_back(files); }
};

// A runner on the AES preset whose every run is a FakeLauncher, kept in
// `launched` in the order they were started.
class ScriptedRunnerTest : public ::testing::Test {
protected:
    TempDataFolder data;
    QTemporaryDir src, out;
    JobList todolist;
    RecordingHost host;
    std::vector<QPointer<FakeLauncher>> launched;
    std::function<void(FakeLauncher&)> prepare;
    std::unique_ptr<Runner> runner;

    void SetUp() override
    {
        Prefs& prefs = data.prefs();
        prefs.setText("FFmpeg", "ffmpeg");
        prefs.setText("colorsystem", "25");
        prefs.setFlag("openreport", false);
        prefs.set("presetDict", prefs.readPreset("AES").value()); // DB -24
        host.folder = out.path();
        runner = std::make_unique<Runner>(todolist, prefs, host, [this]() -> Launcher* {
            auto* fake = new FakeLauncher;
            if (prepare)
                prepare(*fake);
            launched.emplace_back(fake);
            return fake;
        });
    }

    // A four-second stereo file as the intake records it.
    ClipInfo& addRecord(const QString& path)
    {
        auto clip = std::make_unique<ClipInfo>();
        fillIdentity(*clip, path);
        clip->numchan = 2;
        clip->samrate = 48000;
        clip->length = 4;
        clip->dur = 4.0;
        clip->tracklist = {Track {"0:0", 2}};
        clip->tc = qint64(0);
        clip->isStemMaster = Role::Master;
        clip->inputmapping = data.prefs().mapText("polyInputName", "2");
        todolist.push_back(std::move(clip));
        return *todolist.back();
    }

    FakeLauncher& last()
    {
        EXPECT_FALSE(launched.empty());
        return *launched.back();
    }

    void settle()
    {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }
};

} // namespace scriptedrunner
