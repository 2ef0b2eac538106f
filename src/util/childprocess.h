#pragma once

#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

// Child processes started with posix_spawn and an argument list. QProcess
// forks: every page this process writes afterwards is copied or at least
// faulted once, and with a window's back buffer that is tens of milliseconds
// of frozen window per start. A spawn shares the memory map until the exec.
// Linux only: the end of a child is watched through a pidfd.
namespace childprocess {

// Whether this system can start and watch children this way.
bool available();

// Merged: standard error into standard output, a pipe. Separate: two pipes.
// MergedInMemory: both into a file in memory that the child writes as it
// likes and the parent reads when it likes: no wake-up per line written
// (ffmpeg writes every frame line of a measurement on its own).
enum class Channels { Merged, Separate, MergedInMemory };

struct Child {
    pid_t pid = -1;
    int pidfd = -1; // readable once the child has ended
    int input = -1; // a socket the child reads as its standard input; -1: it reads /dev/null
    int output = -1; // standard output (and standard error when merged), non-blocking
    int errors = -1; // standard error when separate, non-blocking
    bool outputInMemory = false; // output is a memory file, read by position
    qint64 outputRead = 0; // how far it was read
};

struct Ended {
    bool crashed = false; // killed by a signal: exitCode means nothing
    int exitCode = 0;
};

// The program is looked up in PATH when it holds no slash.
Result<Child> start(const QString& program, const QStringList& args, bool withInput, Channels channels);

// Appends what can be read now, up to limit bytes when limit > 0; at end of
// file closes fd and sets it to -1.
void readAvailable(int& fd, QByteArray& into, qsizetype limit = 0);
// The same for a child's output, a pipe or a memory file; a memory file is
// closed by release() only, as it may still grow.
void readOutput(Child& child, QByteArray& into, qsizetype limit = 0);
// Writes without SIGPIPE; false when the child no longer reads.
bool send(int fd, const QByteArray& data);
// Reaps the child once it has ended (block: waits for that); nullopt while it runs.
std::optional<Ended> reap(Child& child, bool block);
// Waits until the child has ended or ms have passed, reading its channels meanwhile.
bool waitEnded(Child& child, QByteArray& output, QByteArray& errors, int ms);
// Kills a child still running, reaps it and closes what is open.
void release(Child& child);

struct Run {
    QByteArray output;
    QByteArray errors;
    Ended ended;
    bool timedOut = false; // killed after timeoutMs
};
// Runs a short tool to its end (standard input: /dev/null); fails only when it
// cannot be started.
Result<Run> run(const QString& program, const QStringList& args, int timeoutMs);

} // namespace childprocess
