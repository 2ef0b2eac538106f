#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One child process as a pass uses it: started with an argument list (never a
// shell), fed on its input, read with standard error merged into its output.
// The pass runner sees only this, so tests can stand in for ffmpeg.
class Launcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Reports failedToStart (possibly from inside this call) or, later, finished.
    virtual void start(const QString& program, const QStringList& args) = 0;
    virtual void write(const QByteArray& data) = 0;
    // Everything that arrived since the last read.
    virtual QByteArray readAll() = 0;
    // Sends the request (ffmpeg's "q") and kills the process if it still runs
    // after graceMs.
    virtual void stop(const QByteArray& request, int graceMs) = 0;
    virtual void kill() = 0;
    virtual bool running() const = 0;
    // Blocks until the process has ended; only for shutting down.
    virtual bool waitForFinished(int ms) = 0;

signals:
    void readyRead();
    // A crash reports CrashExit; its exit code means nothing then.
    void finished(int exitCode, QProcess::ExitStatus status);
    void failedToStart(const QString& reason);
};

// Makes the launcher of one run; the runner parents it to itself.
using LauncherFactory = std::function<Launcher*()>;

// The launcher a pass uses for the real ffmpeg: a SpawnLauncher where the
// system has one, a ProcessLauncher elsewhere.
Launcher* defaultLauncher();

// The real one: a QProcess with merged channels.
class ProcessLauncher : public Launcher {
    Q_OBJECT
public:
    explicit ProcessLauncher(QObject* parent = nullptr);

    void start(const QString& program, const QStringList& args) override;
    void write(const QByteArray& data) override;
    QByteArray readAll() override;
    void stop(const QByteArray& request, int graceMs) override;
    void kill() override;
    bool running() const override;
    bool waitForFinished(int ms) override;

private:
    QProcess m_process;
};

// Starts without forking this process (see childprocess.h): the window keeps
// its pace while passes start one ffmpeg after another.
class SpawnLauncher : public Launcher {
    Q_OBJECT
public:
    explicit SpawnLauncher(QObject* parent = nullptr);
    ~SpawnLauncher() override;

    void start(const QString& program, const QStringList& args) override;
    void write(const QByteArray& data) override;
    QByteArray readAll() override;
    void stop(const QByteArray& request, int graceMs) override;
    void kill() override;
    bool running() const override;
    bool waitForFinished(int ms) override;
    qint64 processId() const;

private:
    void readOutput();
    void ended();

    struct State;
    std::unique_ptr<State> m_state;
};
