// The command line at the edges of the file system: a name at the length
// limit, a full disk, a pipe where a manifest or a journal should be.
#include "clifixture.h"
#include "measure/commandbuilder.h"
#include "outputs/deliverreport.h"
#include "pass/entrysteps.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace clitest;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A small file system of its own, unmounted when done; skipped where the
// test may not mount one.
struct SmallDisk {
    QString path;
    bool mounted = false;
    SmallDisk(const QString& where, const char* size)
        : path(where)
    {
        QDir().mkpath(path);
        const QByteArray options = QByteArray("size=") + size;
        mounted = ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    bool readOnly() const
    {
        return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr)
            == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
    }
};

} // namespace

// A base name of 245 characters makes a legal delivery name, but its hidden
// work file would not fit the 255-byte limit with ".tonvale-partial" added.
TEST(CliEdges, ALegalLongNameDelivers)
{
    Home home;
    const QString base = QString(245, QLatin1Char('a'));
    writeTone(home.path() + "/in/" + base + ".wav", -30, 2, 1);
    const QString out = home.path() + "/out";
    const CliRun run = runCli(home, {"deliver", "--quiet", "--out", out, home.path() + "/in"});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(out + "/" + base + ".wav"));
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).filter("tonvale-partial").isEmpty());

    // The short work name is still found as an unfinished delivery's.
    const QString partial = partialName(out + "/" + base + ".wav");
    EXPECT_LE(QFileInfo(partial).fileName().toUtf8().size(), 255);
    putBytes(partial, "unfinished");
    EXPECT_EQ(removeLeftoverPartials(out), QStringList {partial});
}

// ffmpeg's own words reach the job's reason; a report that cannot be written
// whole leaves the one before as it was, and the run says so.
TEST(CliEdges, AFullDiskSaysWhyAndLosesNoReport)
{
    Home home;
    writeTone(home.path() + "/in/Long.wav", -30, 2, 4); // 2.3 MB delivered
    const SmallDisk disk(home.path() + "/small", "400k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString out = disk.path;

    const CliRun full = runCli(home, {"deliver", "--json", "--out", out, home.path() + "/in"});
    EXPECT_EQ(full.status, 1) << full.err.toStdString();
    const Json jobs = parseJson(full.out);
    ASSERT_TRUE(jobs.is_array() && jobs.size() == 1) << full.out.toStdString();
    const Json& job = jobs[0];
    const std::string reason = job.value("notDelivered", "");
    EXPECT_NE(reason.find("No space left on device"), std::string::npos) << job.dump();
    EXPECT_EQ(reason.find("tonvale-partial"), std::string::npos) << reason; // the delivery's name
    EXPECT_TRUE(full.err.contains("No space left on device")) << full.err.toStdString();
    EXPECT_TRUE(fileBytes(out + "/DeliverReport.txt").contains("No space left on device"));

    // Full to the last byte: the report of the run before stays whole.
    putBytes(out + "/DeliverReport.txt", "The report before.\n");
    {
        QFile filler(out + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    const CliRun noRoom = runCli(home, {"deliver", "--out", out, home.path() + "/in"});
    EXPECT_NE(noRoom.status, 0);
    EXPECT_EQ(fileBytes(out + "/DeliverReport.txt"), "The report before.\n");
    EXPECT_TRUE(noRoom.err.contains("No space left on device")) << noRoom.err.toStdString();

    ASSERT_TRUE(QFile::remove(out + "/filler"));
    ASSERT_TRUE(disk.readOnly());
    const CliRun readOnly = runCli(home, {"deliver", "--out", out, home.path() + "/in"});
    EXPECT_NE(readOnly.status, 0);
    EXPECT_EQ(fileBytes(out + "/DeliverReport.txt"), "The report before.\n");
    EXPECT_TRUE(readOnly.err.contains("Pick an output folder you can write to"))
        << readOnly.err.toStdString();
}

// A report whose rewrite finds the disk full keeps what it held whole, and
// tells why for the pass to say so.
TEST(CliEdges, AReportThatCannotBeRewrittenKeepsWhatItHeld)
{
    QTemporaryDir home;
    const SmallDisk disk(home.path() + "/small", "64k");
    if (!disk.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    PassReport report;
    ASSERT_TRUE(report.start(disk.path));
    report.setHead("Preset: EBU R128\n");
    const QByteArray before = fileBytes(disk.path + "/DeliverReport.txt");
    ASSERT_EQ(before, "Joblist:\nPreset: EBU R128\n");
    {
        QFile filler(disk.path + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
    }
    ClipInfo entry;
    report.add(entry, "\n\nProcessed: /in/a.wav\n" + QString(8192, QLatin1Char('x')));
    EXPECT_TRUE(report.writeProblem().contains("No space left on device"))
        << report.writeProblem().toStdString();
    EXPECT_EQ(fileBytes(disk.path + "/DeliverReport.txt"), before);
}

// A pipe where a manifest or a journal belongs is refused at once; the
// manifest's answer in JSON is an object whatever the check found.
TEST(CliEdges, APipeInPlaceOfAManifestOrAJournalBlocksNothing)
{
    Home home;
    writeTone(home.path() + "/in/Mix.wav", -30, 2, 1);
    const QString out = home.path() + "/out";
    QDir().mkpath(out);
    ASSERT_EQ(::mkfifo(QFile::encodeName(out + "/DeliverManifest.json").constData(), 0600), 0);

    const auto finishes = [&](const QStringList& args) {
        QProcess cli;
        startCli(cli, home, args);
        const bool ended = cli.waitForFinished(60000);
        if (!ended)
            cli.kill();
        cli.waitForFinished();
        return std::make_pair(ended,
            CliRun {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()),
                QString::fromUtf8(cli.readAllStandardError())});
    };
    const auto [checked, check] = finishes({"verify-manifest", "--json", out});
    ASSERT_TRUE(checked);
    EXPECT_EQ(check.status, 1);
    const Json answer = parseJson(check.out);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_NE(answer.value("problem", "").find("named pipe"), std::string::npos) << answer.dump();

    const auto [delivered, deliver] = finishes({"deliver", "--out", out, home.path() + "/in"});
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(QFile::exists(out + "/Mix.wav"));
    EXPECT_TRUE(deliver.err.contains("named pipe")) << deliver.err.toStdString();
    EXPECT_FALSE(QFile::exists(out + "/.DeliverManifest.lock"));

    const QString watched = home.path() + "/watched";
    ASSERT_TRUE(QDir().mkpath(watched));
    ASSERT_EQ(::mkfifo(QFile::encodeName(watched + "/TonvaleWatch.journal").constData(), 0600), 0);
    const auto [watchEnded, watch] = finishes({"watch", home.path() + "/in", "--out", watched});
    ASSERT_TRUE(watchEnded);
    EXPECT_NE(watch.status, 0);
    EXPECT_TRUE(watch.err.contains("named pipe")) << watch.err.toStdString();
}
