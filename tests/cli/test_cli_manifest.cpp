// The manifest of a delivery folder holds every delivered file with its size
// and SHA-256: sha256sum -c reads it, a re-delivery updates only its own
// entries, and verify-manifest names what went missing, changed or came extra.
#include "clifixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

// sha256sum -c run in the folder: its exit status and what it printed.
std::pair<int, QString> sha256Check(const QString& folder)
{
    QProcess sum;
    sum.setWorkingDirectory(folder);
    sum.setProcessChannelMode(QProcess::MergedChannels);
    sum.start("sha256sum", {"-c", "DeliverManifest.sha256"});
    EXPECT_TRUE(sum.waitForFinished(60000));
    return {sum.exitCode(), QString::fromUtf8(sum.readAll())};
}

std::map<std::string, Json> manifestEntries(const QString& folder)
{
    QFile file(folder + "/DeliverManifest.json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<std::string, Json> entries;
    const Json manifest = parseJson(QString::fromUtf8(file.readAll()));
    for (const Json& entry : manifest["files"])
        entries[entry["name"].get<std::string>()] = entry;
    return entries;
}

} // namespace

TEST(CliManifest, ListsEveryDeliveryKeepsOtherEntriesAndNamesWhatChanged)
{
    Home home;
    const QString first = home.path() + "/first";
    const QString second = home.path() + "/second";
    const QString out = home.path() + "/out";
    writeTone(first + "/Stereo.wav", -30, 2, 2);
    const char* tags[] = {"L", "R", "C", "LFE", "Ls", "Rs"};
    for (int i = 0; i < 6; ++i)
        writeTone(first + "/Set." + tags[i] + ".wav", -30 - i, 1, 2);
    writeTone(second + "/Later.wav", -28, 2, 2);

    const QStringList deliver {"deliver", "--quiet", "--format", "24 bits Wave (multi) mono", "--verify"};
    const CliRun run = runCli(home, deliver + QStringList {"--out", out, first});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    auto entries = manifestEntries(out);
    // Every delivered file and nothing else, each as it is on the disk.
    const Json checked = parseJson(runCli(home, {"verify-manifest", "--json", out}).out);
    EXPECT_EQ(checked["ok"], true) << checked.dump();
    ASSERT_EQ(entries.size(), 7u); // the stereo file (interleaved) and the set's six
    for (const auto& [name, entry] : entries) {
        EXPECT_EQ(entry["size"].get<qint64>(), QFileInfo(out + "/" + QString::fromStdString(name)).size());
        EXPECT_EQ(entry["loudnessFrom"], "measured");
        EXPECT_NEAR(entry["loudness"]["LoudnessValue"].get<double>(), -24.0, 0.2);
    }
    auto [status, said] = sha256Check(out);
    EXPECT_EQ(status, 0) << said.toStdString();
    EXPECT_EQ(said.count(": OK"), 7) << said.toStdString();

    // Another delivery into the folder adds its files; a re-delivery of the
    // first replaces its own entries and keeps the others.
    ASSERT_EQ(runCli(home, deliver + QStringList {"--out", out, second}).status, 0);
    const QStringList again {"--out", out, "--overwrite", "--preset", "EBU R128", first + "/Stereo.wav"};
    ASSERT_EQ(runCli(home, deliver + again).status, 0);
    const auto updated = manifestEntries(out);
    EXPECT_EQ(updated.size(), 8u);
    for (const auto& [name, entry] : updated) {
        if (!entries.count(name))
            continue;
        if (QString::fromStdString(name).startsWith("Stereo")) {
            EXPECT_NE(entry["sha256"], entries[name]["sha256"]) << name; // delivered again at -23
            EXPECT_NEAR(entry["loudness"]["LoudnessValue"].get<double>(), -23.0, 0.2);
        } else {
            EXPECT_EQ(entry, entries[name]) << name;
        }
    }
    std::tie(status, said) = sha256Check(out);
    EXPECT_EQ(status, 0) << said.toStdString();

    // One byte changed, one file gone, one file more: each is named.
    const QString changed = QString::fromStdString(updated.begin()->first);
    QFile file(out + "/" + changed);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 1);
    const char last = file.read(1).at(0);
    file.seek(file.size() - 1);
    file.write(QByteArray(1, char(last ^ 1)));
    file.close();
    const QString gone = QString::fromStdString(std::next(updated.begin())->first);
    ASSERT_TRUE(QFile::remove(out + "/" + gone));
    writeTone(out + "/Stray.wav", -20, 2, 1);
    std::tie(status, said) = sha256Check(out);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(said.contains(changed + ": FAILED")) << said.toStdString();
    const CliRun check = runCli(home, {"verify-manifest", out});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "Missing: " + gone + "\nChanged: " + changed + "\nExtra: Stray.wav\n");

    // A received manifest may not send the check outside its folder.
    QFile manifest(out + "/DeliverManifest.json");
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"files": [{"name": "../first/Stereo.wav", "size": 1, "sha256": "00"}]})");
    manifest.close();
    const CliRun outside = runCli(home, {"verify-manifest", out});
    EXPECT_EQ(outside.status, 1);
    EXPECT_TRUE(outside.err.contains("names a file outside its folder")) << outside.err.toStdString();
}
