#include "clifixture.h"
#include "settings/prefs.h"
#include "support/foldersnapshot.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

// Runs GNU parallel over the shards 1..n of one delivery, as a farm would.
int deliverInShards(const Home& home, int n, const QString& out, const QStringList& options)
{
    QStringList args {"--halt", "never", TONVALE_BIN_DIR "/src/tonvale-cli", "deliver", "--quiet", "--out",
        out, "--shard", "{}/" + QString::number(n)};
    args << options << ":::";
    for (int k = 1; k <= n; ++k)
        args << QString::number(k);
    QProcess parallel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.dataHome());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    parallel.setProcessEnvironment(env);
    parallel.setStandardInputFile(QProcess::nullDevice());
    parallel.start("parallel", args);
    EXPECT_TRUE(parallel.waitForFinished(300000));
    // Its exit status counts the shards that left a job undelivered.
    const QString said = QString::fromUtf8(parallel.readAllStandardError());
    EXPECT_FALSE(said.contains("tonvale-cli:")) << said.toStdString();
    return parallel.exitStatus() == QProcess::NormalExit ? parallel.exitCode() : -1;
}

std::map<std::string, Json> unitsByFirstFile(const Json& plan)
{
    std::map<std::string, Json> units;
    for (const Json& unit : plan["units"])
        units[QFileInfo(QString::fromStdString(unit["files"][0].get<std::string>())).fileName().toStdString()]
            = unit;
    return units;
}

} // namespace

// One folder delivered by one run and by two and three shards under GNU
// parallel: every delivery, log, marker list and the merged report is the same
// byte for byte (write times aside). A master's stems, a set's members and two
// jobs that would write one name each stay in one unit.
TEST(CliShards, ShardsUnderGnuParallelDeliverWhatOneRunDelivers)
{
    Home home;
    Json stems = Prefs::factoryTemplate();
    stems["applytoother"] = true;
    QDir().mkpath(home.dataFolder() + "/templates");
    ASSERT_TRUE(writeSettingsFile(home.dataFolder() + "/templates/Stems.json", stems));

    const QString material = home.path() + "/material";
    writeTone(material + "/Show_PM_Nearfield.L.wav", -20, 1);
    writeTone(material + "/Show_PM_Nearfield.R.wav", -21, 1);
    writeTone(material + "/Show_DX.L.wav", -30, 1);
    writeTone(material + "/Show_DX.R.wav", -31, 1);
    writeTone(material + "/Stereo.wav", -20, 2);
    writeTone(material + "/Surround.wav", -31, 6);
    writeTone(material + "/Quiet.wav", -60, 2); // refused: beyond the maximum correction
    writeTone(material + "/other/Stereo.wav", -22, 2); // the same delivery name as Stereo.wav
    writeMovie(material + "/Picture.mov");
    const QStringList options {"--template", "Stems", material};

    const CliRun planned = runCli(home, QStringList {"plan", "--json", "--quiet"} + options);
    ASSERT_EQ(planned.status, 0) << planned.err.toStdString();
    const Json plan = parseJson(planned.out);
    auto units = unitsByFirstFile(plan);
    ASSERT_EQ(plan["units"].size(), 5u) << planned.out.toStdString();
    EXPECT_EQ(units["Show_DX.L.wav"]["files"].size(), 4u); // the stem set with its master set
    EXPECT_EQ(units["Stereo.wav"]["files"].size(), 2u); // both Stereo.wav
    EXPECT_EQ(units["Stereo.wav"]["outputs"], Json({"Stereo.wav", "Stereo.wav"}));
    // Ids are the units' own, wherever the folder is mounted.
    ASSERT_TRUE(QDir().rename(material, home.path() + "/moved"));
    const CliRun moved
        = runCli(home, {"plan", "--json", "--quiet", "--template", "Stems", home.path() + "/moved"});
    ASSERT_TRUE(QDir().rename(home.path() + "/moved", material));
    const Json movedPlan = parseJson(moved.out);
    EXPECT_EQ(movedPlan["plan"], plan["plan"]);
    for (size_t i = 0; i < plan["units"].size(); ++i)
        EXPECT_EQ(movedPlan["units"][i]["id"], plan["units"][i]["id"]);

    // An output folder among the sources is refused whichever shard holds them.
    for (const char* k : {"1/2", "2/2"}) {
        const CliRun among = runCli(
            home, QStringList {"deliver", "--quiet", "--shard", k, "--out", material + "/other"} + options);
        EXPECT_EQ(among.status, 2) << among.err.toStdString();
        EXPECT_TRUE(among.err.contains("holds source files of this delivery")) << among.err.toStdString();
    }

    const QMap<QString, QByteArray> pristine = folderSnapshot(material);
    const auto reset = [&] {
        for (const QString& name : folderSnapshot(material).keys()) {
            if (!pristine.contains(name))
                QFile::remove(material + "/" + name);
        }
    };
    const QString whole = home.path() + "/whole";
    const CliRun one = runCli(home, QStringList {"deliver", "--quiet", "--out", whole} + options);
    EXPECT_EQ(one.status, 1) << one.err.toStdString(); // Quiet.wav and the clash are not delivered
    const auto delivered = deliveredFiles(whole);
    const auto logs = deliveredFiles(material);
    ASSERT_TRUE(delivered.contains("DeliverReport.txt"));
    ASSERT_GE(delivered.size(), 5);

    for (const int n : {2, 3}) {
        SCOPED_TRACE(n);
        reset();
        const QString out = home.path() + "/shards" + QString::number(n);
        QDir().mkpath(out);
        // Another run's unfinished file beside the shards stays theirs.
        QFile foreign(out + "/.Other.tonvale-partial.wav");
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.close();
        const int failedShards = deliverInShards(home, n, out, options);
        EXPECT_TRUE(failedShards >= 1 && failedShards <= n) << failedShards; // Quiet.wav and the clash
        EXPECT_TRUE(QFile::exists(foreign.fileName()));
        QFile::remove(foreign.fileName());
        EXPECT_FALSE(QFile::exists(out + "/DeliverReport.txt"));

        const CliRun merged = runCli(home, {"report", "merge", "--quiet", out});
        EXPECT_EQ(merged.status, 0) << merged.err.toStdString();
        EXPECT_EQ(merged.out, out + "/DeliverReport.txt\n");
        auto shards = deliveredFiles(out);
        // The report names the folder it was delivered to.
        shards["DeliverReport.txt"].replace(out.toUtf8(), whole.toUtf8());
        EXPECT_EQ(shards.keys(), delivered.keys());
        for (const QString& name : delivered.keys())
            EXPECT_EQ(shards.value(name).toStdString(), delivered.value(name).toStdString())
                << name.toStdString();
        EXPECT_EQ(deliveredFiles(material), logs);
    }

    // A shard that has not ended leaves the report to be merged later.
    reset();
    const QString half = home.path() + "/half";
    const CliRun first
        = runCli(home, QStringList {"deliver", "--quiet", "--shard", "1/2", "--out", half} + options);
    EXPECT_TRUE(QFile::exists(half + "/DeliverReport.part-1-of-2.json")) << first.err.toStdString();
    const CliRun early = runCli(home, {"report", "merge", half});
    EXPECT_EQ(early.status, 1);
    EXPECT_TRUE(
        early.err.contains("Shard 2 of 2 has not finished: DeliverReport.part-2-of-2.json is missing."))
        << early.err.toStdString();
    EXPECT_FALSE(QFile::exists(half + "/DeliverReport.txt"));
    EXPECT_TRUE(QFile::exists(half + "/DeliverReport.part-1-of-2.json"));
    // Shard 1 run again is killed before it ends: its earlier part is not merged for it.
    QProcess again;
    startCli(again, home, QStringList {"deliver", "--quiet", "--shard", "1/2", "--out", half} + options);
    ASSERT_TRUE(again.waitForStarted());
    while (QFile::exists(half + "/DeliverReport.part-1-of-2.json") && again.state() == QProcess::Running)
        QThread::msleep(5);
    again.kill();
    again.waitForFinished();
    EXPECT_FALSE(QFile::exists(half + "/DeliverReport.part-1-of-2.json"));
}
