// The launcher passes start the real ffmpeg with, and the short-tool runner
// the intake reads files with: output, input, ends, kills, and no child left
// behind.
#include "pass/launcher.h"
#include "util/childprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one launcher run reported. code stays empty unless finished arrives, so an empty code means
// a failed start or a run that never ended; status alone cannot tell, as it begins as NormalExit.
struct Outcome {
    QByteArray output;
    std::optional<int> code;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString startFailure;
    int readyReads = 0;
};

// Starts a launcher and collects what it reports until it has ended.
Outcome runToEnd(SpawnLauncher& launcher, const QString& program, const QStringList& args,
    const std::function<void(SpawnLauncher&)>& whileRunning = {})
{
    Outcome out;
    bool done = false;
    QObject::connect(&launcher, &Launcher::readyRead, [&] {
        ++out.readyReads;
        out.output += launcher.readAll();
    });
    QObject::connect(&launcher, &Launcher::finished, [&](int code, QProcess::ExitStatus status) {
        // Bytes can still be waiting when the end is reported, so the handler reads once more.
        // Without this the byte counts compared below could come up short.
        out.output += launcher.readAll();
        out.code = code;
        out.status = status;
        done = true;
    });
    QObject::connect(&launcher, &Launcher::failedToStart, [&](const QString& reason) {
        out.startFailure = reason;
        done = true;
    });
    launcher.start(program, args);
    // start can report failedToStart before it returns, in which case done is already set and
    // there is no child for the callback to act on.
    if (whileRunning && !done)
        whileRunning(launcher);
    QElapsedTimer clock;
    clock.start();
    // The signals are delivered while events are processed here. After 60 seconds the loop gives
    // up and leaves code empty, which the callers' assertions on code turn into a failure instead
    // of a hang.
    while (!done && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return out;
}

// Arguments for a sine tone written as raw samples to standard output. At 44.1 kHz, mono, 16 bits,
// one second is 44100 * 2 = 88200 bytes, so the expected size is seconds * 88200.
QStringList tone(const char* seconds)
{
    return {"-hide_banner", "-nostats", "-v", "error", "-f", "lavfi", "-i",
        QStringLiteral("sine=duration=%1").arg(seconds), "-f", "s16le", "-"};
}

// True when the child has already been waited for. waitpid then fails with ECHILD, whereas a
// running child gives 0 and a zombie gives its pid. Asking about a zombie also collects it, so a
// second call for the same pid would answer differently.
bool reaped(qint64 pid)
{
    int status = 0;
    return ::waitpid(pid_t(pid), &status, WNOHANG) < 0 && errno == ECHILD;
}

} // namespace

TEST(SpawnLauncher, ReportsOutputAndEnd)
{
    if (!childprocess::available())
        GTEST_SKIP() << "no pidfd here: passes use QProcess";
    const struct {
        const char* name;
        QStringList args;
        int code;
        const char* said; // in the merged output
        int bytes; // -1: any
    } cases[] = {
        {"version", {"-version"}, 0, "ffmpeg version", -1},
        // ffmpeg's complaint comes on standard error, merged into the output.
        {"error", {"-hide_banner", "-f", "lavfi", "-i", "nosuchsource", "-f", "null", "-"}, 1, "nosuchsource",
            -1},
        // More than a pipe holds, and more than the megabytes read output
        // gives back: 30 s of 44.1 kHz mono 16-bit.
        {"large output", tone("30"), 0, "", 2646000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnLauncher launcher;
        const Outcome out = runToEnd(launcher, QStringLiteral("ffmpeg"), c.args);
        ASSERT_TRUE(out.startFailure.isEmpty()) << out.startFailure.toStdString();
        ASSERT_TRUE(out.code);
        EXPECT_EQ(out.status, QProcess::NormalExit);
        EXPECT_EQ(*out.code, c.code);
        EXPECT_TRUE(out.output.contains(c.said));
        if (c.bytes >= 0) {
            EXPECT_EQ(out.output.size(), c.bytes);
            // The same command through QProcess gives the reference bytes, so lost, repeated or
            // reordered chunks show up even when the total of 30 * 88200 = 2646000 is right.
            QProcess direct;
            direct.start(QStringLiteral("ffmpeg"), c.args);
            ASSERT_TRUE(direct.waitForFinished(60000));
            EXPECT_TRUE(out.output == direct.readAllStandardOutput()) << "bytes read back differ";
        }
        EXPECT_GT(out.readyReads, 0);
        EXPECT_FALSE(launcher.running());
    }
}

TEST(SpawnLauncher, MissingProgramFailsToStartFromInsideStart)
{
    if (!childprocess::available())
        GTEST_SKIP() << "no pidfd here";
    // An absolute path, a bare name that has to be searched for, and an empty name must all give
    // the same reason.
    for (const QString& program :
        {QStringLiteral("/no/such/ffmpeg"), QStringLiteral("no-such-tool-here"), QString()}) {
        SpawnLauncher launcher;
        QString reason;
        QObject::connect(&launcher, &Launcher::failedToStart, [&](const QString& why) { reason = why; });
        launcher.start(program, {"-version"});
        // No event has been processed since start, so the reason can be set only if the signal was
        // emitted during that call.
        EXPECT_EQ(reason, QStringLiteral("No such file or directory")) << program.toStdString();
        EXPECT_FALSE(launcher.running());
    }
}

TEST(SpawnLauncher, StopAsksFirstAndKillsWhenIgnored)
{
    if (!childprocess::available())
        GTEST_SKIP() << "no pidfd here";
    // ffmpeg reads "q" from its input and ends as if done.
    SpawnLauncher asked;
    const Outcome quit = runToEnd(
        asked, QStringLiteral("ffmpeg"), tone("600"), [](SpawnLauncher& l) { l.stop("q", 30000); });
    ASSERT_TRUE(quit.code);
    EXPECT_EQ(quit.status, QProcess::NormalExit);
    // The whole tone would be 52920000 bytes. Having fewer shows that the request cut the run
    // short, while NormalExit above shows that no kill was needed within the 30 seconds of grace.
    EXPECT_LT(quit.output.size(), 600 * 88200);

    // An empty request only waits; the kill after the grace time ends it.
    SpawnLauncher ignored;
    const Outcome killed = runToEnd(
        ignored, QStringLiteral("ffmpeg"), tone("600"), [](SpawnLauncher& l) { l.stop(QByteArray(), 100); });
    // A killed child still reports finished with a code; it is the status that tells it from an
    // orderly end.
    ASSERT_TRUE(killed.code);
    EXPECT_EQ(killed.status, QProcess::CrashExit);
}

TEST(SpawnLauncher, NoChildOutlivesItsLauncher)
{
    if (!childprocess::available())
        GTEST_SKIP() << "no pidfd here";
    qint64 pid = 0;
    {
        // The launcher goes out of scope while ffmpeg is still at work and no events are
        // processed, so its destructor alone has to end the child and collect it.
        SpawnLauncher launcher;
        launcher.start(QStringLiteral("ffmpeg"), tone("600"));
        pid = launcher.processId();
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(reaped(pid));

    // Waiting while it writes more than a pipe holds: it is read meanwhile.
    SpawnLauncher waited;
    QByteArray output;
    QObject::connect(&waited, &Launcher::readyRead, [&] { output += waited.readAll(); });
    std::optional<int> code;
    QObject::connect(&waited, &Launcher::finished, [&](int c, QProcess::ExitStatus) { code = c; });
    waited.start(QStringLiteral("ffmpeg"), tone("3"));
    pid = waited.processId();
    // No event loop runs here. The 264600 bytes exceed a usual 64 KiB Linux pipe, so ffmpeg would
    // block on writing and never end if the wait did not read as well.
    ASSERT_TRUE(waited.waitForFinished(60000));
    output += waited.readAll();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output.size(), 3 * 88200);
    EXPECT_TRUE(reaped(pid));
    // The child has been collected, so a second wait has nothing to wait for and returns false.
    EXPECT_FALSE(waited.waitForFinished(10));
}

TEST(ChildProcess, RunKeepsChannelsApartAndEndsAtTheTimeout)
{
    if (!childprocess::available())
        GTEST_SKIP() << "no pidfd here";
    const auto said = childprocess::run(QStringLiteral("ffprobe"),
        {"-v", "error", "-of", "json", "-show_format", "/no/such/file.mov"}, 30000);
    // A tool that ran and failed still yields a result holding its exit code; the error side is
    // for a program that could not be started, as with the missing path below.
    ASSERT_TRUE(said);
    EXPECT_FALSE(said->timedOut);
    EXPECT_NE(said->ended.exitCode, 0);
    EXPECT_TRUE(said->errors.contains("No such file or directory")) << said->errors.toStdString();
    EXPECT_FALSE(said->output.contains("No such file"));

    QElapsedTimer clock;
    clock.start();
    const auto slow = childprocess::run(QStringLiteral("ffmpeg"), tone("600"), 300);
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->timedOut);
    EXPECT_LT(clock.elapsed(), 20000);

    const auto missing = childprocess::run(QStringLiteral("/no/such/ffprobe"), {}, 1000);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), QStringLiteral("No such file or directory"));
}

// A child gets its three standard descriptors and nothing else, even one this
// process opened without close-on-exec.
TEST(ChildProcess, ChildrenHoldOnlyTheirStandardDescriptors)
{
    if (!childprocess::available())
        GTEST_SKIP() << "no pidfd here";
    const int leaked = ::open("/dev/null", O_RDONLY); // no O_CLOEXEC
    // Descriptors 0 to 2 belong to the child in any case, so a leak could not be told apart if
    // open had returned one of them.
    ASSERT_GE(leaked, 3);
    // The shell expands $$ to its own pid, so the listing shows the descriptors of the child that
    // run started.
    const auto listed = childprocess::run(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ls /proc/$$/fd")}, 10000);
    ::close(leaked);
    ASSERT_TRUE(listed) << listed.error().toStdString();
    const QStringList lines = QString::fromUtf8(listed->output).split('\n', Qt::SkipEmptyParts);
    QStringList fds;
    for (const QString& line : lines) {
        bool number = false;
        line.toInt(&number);
        if (number)
            fds << line;
    }
    // sh may hold one more for its own script: never the one opened here.
    EXPECT_FALSE(fds.contains(QString::number(leaked))) << lines.join(' ').toStdString();
    EXPECT_EQ(fds.mid(0, 3), (QStringList {"0", "1", "2"})) << lines.join(QLatin1Char(' ')).toStdString();
}
