// Whatever stops a delivery, a file under a delivery's name is a complete
// delivery, no ffmpeg outlives tonvale-cli, and the next run finishes the job.
// The program is killed for real (SIGKILL, as a power cut would) at each
// moment that matters, and its signals are sent as a terminal would.
#include "clifixture.h"
#include "support/foldersnapshot.h"
#include "support/pacedffmpeg.h"
#include "waituntil.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

using namespace clitest;

namespace {

const QString kMultiMono = QStringLiteral("24 bits Wave (multi) mono");

// A stereo programme and a 5.1 multi-mono set: one delivery of one file and
// one of six, in a subfolder.
void writeMaterial(const QString& folder)
{
    writeTone(folder + "/Feature.wav", -30, 2, 12);
    const char* tags[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    for (int i = 0; i < 6; ++i)
        writeTone(folder + "/Set." + tags[i] + ".wav", -28 - i, 1, 4);
}

// Every run of a test on the paced stand-in, which slows the render whose
// arguments name `paced` (none when empty) so that it can be stopped midway.
struct PacedTools {
    QString folder;
    explicit PacedTools(const Home& home, double rate)
        : folder(home.path() + "/tools")
    {
        EXPECT_FALSE(writePacedFfmpeg(folder, rate).isEmpty());
    }
    std::function<void(QProcessEnvironment&)> env(const QString& paced = {}) const
    {
        return [folder = folder, paced](QProcessEnvironment& env) {
            putFirstOnPath(env, folder);
            if (!paced.isEmpty())
                env.insert(QString::fromLatin1(kPacedRender), paced);
        };
    }
};

// The files under a delivery's name, write times masked; the report is left
// out (a second run reports what it did itself).
QMap<QString, QByteArray> deliveries(const QString& out)
{
    QMap<QString, QByteArray> files = deliveredFiles(out);
    for (const char* own : {"DeliverReport.txt", "DeliverManifest.json", "DeliverManifest.sha256"})
        files.remove(QString::fromLatin1(own));
    for (auto it = files.begin(); it != files.end();)
        it = it.value() == "<folder>" ? files.erase(it) : std::next(it);
    return files;
}

QStringList partialsIn(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().contains(QLatin1String(".tonvale-partial")))
            found << it.filePath();
    }
    return found;
}

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

// The children of a process, read from /proc.
QList<pid_t> childrenOf(qint64 parent)
{
    QList<pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            children << pid;
    }
    return children;
}

// Running, sleeping or stopped; a zombie or a process that is gone is not.
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const char state = text.mid(text.lastIndexOf(')') + 2, 1).at(0);
    return state != 'Z' && state != 'X';
}

} // namespace

// Killed at each moment of a delivery, then run again into the same folder:
// every file under a delivery's name is the one an uninterrupted run writes,
// and nothing hidden stays behind.
TEST(CliCrash, AKilledDeliveryIsFinishedByTheNextRun)
{
    Home home;
    // The 12-second programme renders in about three seconds where it is killed from outside.
    const PacedTools tools(home, 4);
    const QString material = home.path() + "/material";
    writeMaterial(material);
    const QStringList deliver = {"deliver", "--format", kMultiMono, "--jobs", "1"};
    const QString whole = home.path() + "/whole";
    const CliRun reference = runCli(home, deliver + QStringList {"--out", whole, material}, tools.env());
    ASSERT_EQ(reference.status, 0) << reference.err.toStdString();
    const QMap<QString, QByteArray> expected = deliveries(whole);
    ASSERT_EQ(expected.size(), 7) << expected.keys().join(' ').toStdString(); // Feature and the set's six
    const qint64 featureSize = expected.value("Feature.wav").size();

    const QString featurePartial = "/.Feature.tonvale-partial.wav";
    const struct {
        const char* moment;
        const char* killAt; // a step of the delivery, or "" to kill from outside
        std::function<bool(const QString& out, const QString& err)> when;
    } moments[] = {
        // The first job is measured, the set not yet.
        {"during the analysis", "",
            [](const QString&, const QString& err) { return err.contains("Measured Feature"); }},
        {"early in a render", "",
            [&](const QString& out, const QString&) { return sizeOf(out + featurePartial) > 0; }},
        {"late in a render", "",
            [&](const QString& out, const QString&) {
                return sizeOf(out + featurePartial) > featureSize * 8 / 10;
            }},
        {"after ffmpeg, before the loudness fields", "rendered", {}},
        {"after the loudness fields, before the names", "stamped", {}},
        {"between the files of a multi-mono delivery", "moved-first", {}},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        const QString out = home.path() + "/out-" + QString::fromUtf8(m.moment).replace(' ', '-');
        QProcess cli;
        startCli(cli, home, deliver + QStringList {"--out", out, material}, [&](QProcessEnvironment& env) {
            tools.env(m.when ? featurePartial.mid(1) : QString())(env);
            if (*m.killAt)
                env.insert("TONVALE_KILL_AT", QString::fromUtf8(m.killAt));
        });
        ASSERT_TRUE(cli.waitForStarted());
        if (m.when) {
            QString err;
            ASSERT_TRUE(waitUntil([&] {
                err += QString::fromUtf8(cli.readAllStandardError());
                return cli.state() == QProcess::NotRunning || m.when(out, err);
            }));
            ASSERT_EQ(cli.state(), QProcess::Running) << "the run ended before the moment";
            ::kill(pid_t(cli.processId()), SIGKILL);
        }
        ASSERT_TRUE(cli.waitForFinished(120000));
        EXPECT_EQ(cli.exitStatus(), QProcess::CrashExit);

        // Whatever is under a delivery's name now is whole.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QString path = out + "/" + it.key();
            if (QFile::exists(path)) {
                EXPECT_TRUE(deliveredFiles(out).value(it.key()) == it.value()) << it.key().toStdString();
            }
        }

        const CliRun again = runCli(home, deliver + QStringList {"--out", out, material}, tools.env());
        EXPECT_EQ(again.status, 0) << again.err.toStdString();
        EXPECT_EQ(deliveries(out), expected);
        EXPECT_TRUE(partialsIn(out).isEmpty()) << partialsIn(out).join(' ').toStdString();
        if (!QByteArray(m.killAt).isEmpty() || QByteArray(m.moment).contains("render")) {
            EXPECT_TRUE(again.err.contains("Removed what an interrupted delivery had left unfinished"))
                << again.err.toStdString();
        }
    }
}

// Killed alone, tonvale-cli takes its ffmpeg with it: nothing goes on writing.
TEST(CliCrash, NoFfmpegOutlivesAKilledRun)
{
    Home home;
    // Rendered at real time: a minute's render, killed as it starts.
    const PacedTools tools(home, 1);
    const QString material = home.path() + "/material";
    writeTone(material + "/Long.wav", -30, 2, 60);
    const QString out = home.path() + "/out";
    QProcess cli;
    startCli(
        cli, home, {"deliver", "--jobs", "1", "--out", out, material}, tools.env("Long.tonvale-partial"));
    ASSERT_TRUE(cli.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return sizeOf(out + "/.Long.tonvale-partial.wav") > 0; }));
    const QList<pid_t> children = childrenOf(cli.processId());
    ASSERT_FALSE(children.isEmpty());
    ::kill(pid_t(cli.processId()), SIGKILL);
    ASSERT_TRUE(cli.waitForFinished(10000));
    for (const pid_t child : children)
        EXPECT_TRUE(waitUntil([child] { return !alive(child); }, 1000))
            << "ffmpeg " << child << " still runs";
    const qint64 left = sizeOf(out + "/.Long.tonvale-partial.wav");
    QTest::qWait(300);
    EXPECT_EQ(sizeOf(out + "/.Long.tonvale-partial.wav"), left); // nobody writes it any more
    EXPECT_FALSE(QFile::exists(out + "/Long.wav"));
}

// A closed terminal, a closed pipe, Ctrl-C and SIGTERM stop the delivery as
// Cancel does: what it had not finished is gone, the report, the table and
// the JSON say which job was stopped and which were never reached, and the
// exit status names the signal.
TEST(CliCrash, SignalsStopTheDeliveryAndSaySo)
{
    Home home;
    // B_Long renders at real time: a minute's render, stopped as it starts.
    const PacedTools tools(home, 1);
    const QString material = home.path() + "/material";
    writeTone(material + "/A_Short.wav", -24, 2, 2);
    writeTone(material + "/B_Long.wav", -30, 2, 60);
    writeTone(material + "/C_Never.wav", -24, 2, 2);
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {SIGPIPE, 141}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        const QString out = home.path() + QString("/out%1").arg(c.signal);
        QProcess cli;
        startCli(cli, home, {"deliver", "--json", "--jobs", "1", "--out", out, material},
            tools.env("B_Long.tonvale-partial"));
        ASSERT_TRUE(cli.waitForStarted());
        ASSERT_TRUE(waitUntil([&] { return sizeOf(out + "/.B_Long.tonvale-partial.wav") > 0; }));
        const QList<pid_t> children = childrenOf(cli.processId());
        ::kill(pid_t(cli.processId()), c.signal);
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(cli.exitCode(), c.status);
        for (const pid_t child : children)
            EXPECT_FALSE(alive(child));

        EXPECT_TRUE(QFile::exists(out + "/A_Short.wav"));
        EXPECT_FALSE(QFile::exists(out + "/B_Long.wav"));
        EXPECT_FALSE(QFile::exists(out + "/C_Never.wav"));
        EXPECT_TRUE(partialsIn(out).isEmpty());
        QFile reportFile(out + "/DeliverReport.txt");
        ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(reportFile.readAll());
        EXPECT_TRUE(report.contains("Processed: " + material + "/A_Short.wav")) << report.toStdString();
        EXPECT_TRUE(report.contains("NOT processed: " + material
            + "/B_Long.wav\nIntegrated loudness off by a correctable amount. \nStopped before its delivery "
              "was "
              "complete; nothing was delivered."))
            << report.toStdString();
        EXPECT_FALSE(report.contains("Processed: " + material + "/B_Long.wav")) << report.toStdString();
        EXPECT_EQ(report.count("Gain change"), 1);
        EXPECT_TRUE(report.contains("NOT processed: " + material
            + "/C_Never.wav\nNo problems.\nThe delivery was stopped before it reached this job; nothing was "
              "delivered."))
            << report.toStdString();

        const Json jobs = parseJson(QString::fromUtf8(cli.readAllStandardOutput()));
        ASSERT_EQ(jobs.size(), 3u);
        EXPECT_EQ(jobs[0]["deliver"], "Done");
        EXPECT_EQ(jobs[1]["deliver"], "Stopped");
        EXPECT_EQ(jobs[1]["notDelivered"], "Stopped before its delivery was complete");
        EXPECT_TRUE(jobs[1]["outputs"].empty());
        EXPECT_EQ(jobs[2]["deliver"], "Not reached");
        EXPECT_EQ(jobs[2]["notDelivered"], "The delivery was stopped before it reached this job");
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_TRUE(err.contains(
            "1 delivered, 0 skipped (output existed), 0 not delivered, 0 failed, 1 stopped, 1 not "
            "reached"))
            << err.toStdString();
    }
}

// A delivery whose output folder is refused leaves that folder as it was.
TEST(CliCrash, ARefusedOutputFolderIsLeftAsItWas)
{
    Home home;
    const QString material = home.path() + "/material";
    writeTone(material + "/A.wav", -24, 2, 2);
    const QMap<QString, QByteArray> before = folderSnapshot(material);
    const CliRun run = runCli(home, {"deliver", "--out", material, material});
    EXPECT_EQ(run.status, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("holds source files of this delivery")) << run.err.toStdString();
    const QMap<QString, QByteArray> after = folderSnapshot(material);
    // The analysis writes its log and markers beside the source, as always; the
    // delivery writes nothing there.
    EXPECT_FALSE(after.contains("DeliverReport.txt"));
    for (const QString& name : after.keys())
        EXPECT_TRUE(before.contains(name) || name.startsWith("A_")) << name.toStdString();
    EXPECT_EQ(after.value("A.wav"), before.value("A.wav"));
}
