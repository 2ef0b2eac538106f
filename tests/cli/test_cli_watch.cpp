// A watched folder: files are taken when they have arrived whole, each job is
// delivered once across restarts and crashes, and again when its source changes.
#include "clifixture.h"
#include "waituntil.h"

#include <QDirIterator>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

std::vector<Json> journalOf(const QString& out)
{
    std::vector<Json> lines;
    QFile file(out + "/TonvaleWatch.journal");
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        const Json line = Json::parse(file.readLine().toStdString(), nullptr, false);
        EXPECT_TRUE(line.is_object());
        lines.push_back(line);
    }
    return lines;
}

std::string journalText(const QString& out)
{
    QFile file(out + "/TonvaleWatch.journal");
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

int journaled(const QString& out, const std::string& job, const std::string& state)
{
    const auto lines = journalOf(out);
    return int(std::count_if(lines.begin(), lines.end(),
        [&](const Json& line) { return line["job"] == job && line["state"] == state; }));
}

// A watch running as a process, and what it has said so far.
struct Watch {
    QProcess cli;
    QString out;
    QString err;

    Watch(const Home& home, const QStringList& args,
        const std::function<void(QProcessEnvironment&)>& environment = {})
    {
        startCli(cli, home, args, environment);
    }
    ~Watch()
    {
        if (cli.state() != QProcess::NotRunning) {
            cli.kill();
            cli.waitForFinished();
        }
    }
    void read()
    {
        out += QString::fromUtf8(cli.readAllStandardOutput());
        err += QString::fromUtf8(cli.readAllStandardError());
    }
    bool until(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            read();
            return condition() || cli.state() == QProcess::NotRunning;
        }) && condition();
    }
    // SIGTERM, as a service manager stops it; the exit status.
    int stop()
    {
        ::kill(pid_t(cli.processId()), SIGTERM);
        EXPECT_TRUE(cli.waitForFinished(60000));
        read();
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }
};

QStringList filesIn(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        names << QFileInfo(it.next()).fileName();
    names.sort();
    return names;
}

} // namespace

// A file copied in slowly is taken whole; a stereo set whose second file
// comes later goes as one set; a restart delivers nothing again, but a source
// replaced meanwhile is delivered again over its earlier delivery.
TEST(CliWatch, EachArrivalIsDeliveredWholeOnceAndAgainWhenItChanges)
{
    Home home;
    const QString in = home.path() + "/in";
    const QString out = home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(in));
    const QStringList args {"watch", in, "--out", out, "--settle", "2", "--set-wait", "6", "--json"};
    constexpr qint64 kFourSeconds = 4 * 48000 * 2 * 3;

    {
        Watch watch(home, args);
        ASSERT_TRUE(watch.until([&] { return watch.err.contains("Watching"); })) << watch.err.toStdString();
        writeTone(home.path() + "/Arrive.wav", -30, 2, 4);
        QFile source(home.path() + "/Arrive.wav");
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QByteArray whole = source.readAll();
        QFile copy(in + "/Arrive.wav");
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(whole.left(whole.size() / 2));
        copy.flush();
        QTest::qWait(300);
        copy.write(whole.mid(whole.size() / 2));
        copy.close();
        writeTone(in + "/Set.L.wav", -28, 1, 2);
        QTest::qWait(2500); // settled, and waiting for the rest of its set
        writeTone(in + "/Set.R.wav", -29, 1, 2);

        ASSERT_TRUE(watch.until([&] {
            return journaled(out, "Arrive.wav", "delivered") == 1 && journaled(out, "Set", "delivered") == 1;
        })) << watch.err.toStdString();
        EXPECT_GT(QFileInfo(out + "/Arrive.wav").size(), kFourSeconds);
        ASSERT_TRUE(watch.until([&] { return watch.out.count('\n') == 2; })) << watch.out.toStdString();
        std::map<std::string, Json> told;
        for (const QString& line : watch.out.trimmed().split('\n')) {
            const Json job = parseJson(line);
            told[job["name"].get<std::string>()] = job;
        }
        EXPECT_EQ(told["Arrive"]["state"], "delivered");
        EXPECT_EQ(told["Set"]["members"].size(), 2u);
        EXPECT_EQ(told["Set"]["outputs"].size(), 1u);
        EXPECT_EQ(watch.stop(), 0);
        EXPECT_TRUE(watch.err.contains("The watch stopped.")) << watch.err.toStdString();
    }

    Watch again(home, args);
    ASSERT_TRUE(again.until([&] { return again.err.contains("Watching"); }));
    writeTone(home.path() + "/Shorter.wav", -26, 2, 3);
    ASSERT_TRUE(QFile::remove(in + "/Arrive.wav"));
    ASSERT_TRUE(QFile::rename(home.path() + "/Shorter.wav", in + "/Arrive.wav"));
    ASSERT_TRUE(again.until([&] { return journaled(out, "Arrive.wav", "delivered") == 2; }))
        << again.err.toStdString();
    EXPECT_LT(QFileInfo(out + "/Arrive.wav").size(), kFourSeconds);
    EXPECT_EQ(journaled(out, "Set", "delivered"), 1);
    EXPECT_EQ(again.stop(), 0);
    EXPECT_EQ(again.out.count('\n'), 1) << again.out.toStdString();
    const QStringList delivered = filesIn(out).filter(".wav");
    EXPECT_EQ(delivered, (QStringList {"Arrive.wav", "Set.wav"}));
}

// Killed while its delivery had been written but not yet named: the next
// watch removes the unfinished file and delivers the job whole, once.
TEST(CliWatch, ARestartFinishesWhatAKilledWatchHadStarted)
{
    Home home;
    const QString in = home.path() + "/in";
    const QString out = home.path() + "/out";
    writeTone(in + "/Stereo.wav", -30, 2, 3);
    const QStringList args {"watch", in, "--out", out, "--settle", "0.2"};
    {
        Watch killed(home, args, [](QProcessEnvironment& env) { env.insert("TONVALE_KILL_AT", "stamped"); });
        ASSERT_TRUE(killed.cli.waitForFinished(120000));
        EXPECT_EQ(killed.cli.exitStatus(), QProcess::CrashExit);
    }
    EXPECT_EQ(journaled(out, "Stereo.wav", "started"), 1);
    EXPECT_FALSE(QFile::exists(out + "/Stereo.wav"));
    EXPECT_EQ(filesIn(out).filter("tonvale-partial").size(), 1);

    Watch restarted(home, args);
    ASSERT_TRUE(restarted.until([&] { return journaled(out, "Stereo.wav", "delivered") == 1; }))
        << restarted.err.toStdString();
    EXPECT_EQ(restarted.stop(), 0);
    EXPECT_TRUE(restarted.err.contains("Removed what an interrupted delivery had left unfinished"))
        << restarted.err.toStdString();
    EXPECT_TRUE(filesIn(out).filter("tonvale-partial").isEmpty());
    EXPECT_GT(QFileInfo(out + "/Stereo.wav").size(), 3 * 48000 * 2 * 3);
}

// In stem mode a stem that comes before its master waits for it and goes
// with it; a stem whose master never comes goes as the orphan policy says
// ("Ignore": no job), once, and the watch then rests.
TEST(CliWatch, AStemWaitsForItsMasterAndAnIgnoredOrphanGoesOnce)
{
    Home home;
    Json stems = Prefs::factoryTemplate();
    stems["applytoother"] = true;
    stems["orphanpolicy"] = "Ignore";
    QDir().mkpath(home.dataFolder() + "/templates");
    ASSERT_TRUE(writeSettingsFile(home.dataFolder() + "/templates/Stems.json", stems));
    const QString in = home.path() + "/in";
    const QString out = home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(in));

    Watch watch(
        home, {"watch", in, "--out", out, "--template", "Stems", "--settle", "0.5", "--set-wait", "2.5"});
    ASSERT_TRUE(watch.until([&] { return watch.err.contains("Watching"); })) << watch.err.toStdString();
    writeTone(in + "/Show_DX.wav", -32, 2, 2);
    QTest::qWait(1200); // settled, waiting for its master
    writeTone(in + "/Show_PM_Nearfield.wav", -26, 2, 2);
    ASSERT_TRUE(watch.until([&] {
        return journaled(out, "Show_DX.wav", "delivered") == 1
            && journaled(out, "Show_PM_Nearfield.wav", "delivered") == 1;
    })) << watch.err.toStdString()
        << journalText(out);
    EXPECT_EQ(journaled(out, "Show_DX.wav", "started"), 1); // never alone first

    writeTone(in + "/Other_DX.wav", -32, 2, 2);
    ASSERT_TRUE(watch.until([&] { return watch.err.contains("Other_DX.wav has no master"); }))
        << watch.err.toStdString();
    const QStringList reports = filesIn(out).filter("DeliverReport");
    QTest::qWait(1500);
    watch.read();
    EXPECT_EQ(filesIn(out).filter("DeliverReport"), reports);
    EXPECT_EQ(watch.err.count("has no master"), 1) << watch.err.toStdString();
    EXPECT_EQ(journaled(out, "Other_DX.wav", "started"), 0);
    EXPECT_EQ(watch.stop(), 0);
}

// Six mono files of a 5.1 set copied in one by one: the first two would make
// a stereo set, but they wait for the set wait and go out with the others as
// one 5.1 delivery. A set that grows after the wait replaces its smaller
// delivery: files, manifest entries and journal.
TEST(CliWatch, ASetArrivingFileByFileIsDeliveredOnceAsTheWholeSet)
{
    Home home;
    const QString in = home.path() + "/in";
    const QString out = home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(in));
    const char* tags[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    Watch watch(home, {"watch", in, "--out", out, "--settle", "0.5", "--set-wait", "3"});
    ASSERT_TRUE(watch.until([&] { return watch.err.contains("Watching"); })) << watch.err.toStdString();

    for (int i = 0; i < 6; ++i) {
        writeTone(in + "/Mix." + tags[i] + ".wav", -30, 1, 1);
        QTest::qWait(i == 1 ? 1500 : 200); // the stereo pair settled
    }
    ASSERT_TRUE(watch.until([&] { return journaled(out, "Mix", "delivered") == 1; }))
        << watch.err.toStdString();
    EXPECT_EQ(journaled(out, "Mix", "started"), 1) << journalText(out);

    writeTone(in + "/Next.L.wav", -30, 1, 1);
    writeTone(in + "/Next.R.wav", -30, 1, 1);
    ASSERT_TRUE(watch.until([&] { return journaled(out, "Next", "delivered") == 1; }))
        << watch.err.toStdString();
    const QStringList stereo = filesIn(out).filter("Next");
    for (int i = 2; i < 6; ++i)
        writeTone(in + "/Next." + tags[i] + ".wav", -30, 1, 1);
    ASSERT_TRUE(watch.until([&] { return journaled(out, "Next", "replaced") == 1; }))
        << watch.err.toStdString() << journalText(out);
    EXPECT_EQ(journaled(out, "Next", "delivered"), 2);
    EXPECT_EQ(watch.stop(), 0);

    const QStringList now = filesIn(out).filter(".wav");
    EXPECT_EQ(now.size(), 2) << now.join(", ").toStdString(); // Mix and Next, each once as 5.1
    QFile manifest(out + "/DeliverManifest.json");
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const Json files = parseJson(QString::fromUtf8(manifest.readAll()))["files"];
    ASSERT_EQ(files.size(), 2u) << files.dump();
    for (const Json& file : files)
        EXPECT_TRUE(now.contains(QString::fromStdString(file["name"].get<std::string>()))) << file.dump();
    for (const QString& name : stereo) {
        if (!now.contains(name)) {
            EXPECT_FALSE(QFile::exists(out + "/" + name)) << name.toStdString();
        }
    }
}
