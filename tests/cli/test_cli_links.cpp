// A name is not a file: every check that two places must not meet compares
// where the names lead, so no link brings a delivery, a report or a watch's
// output onto a source.
#include "clifixture.h"
#include "support/foldersnapshot.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace clitest;

TEST(CliLinks, NoLinkLeadsAnythingOntoASource)
{
    Home home;
    const QString h = home.path();
    const QString src = h + "/src";
    writeTone(src + "/A.wav", -30, 2, 2);
    writeTone(src + "/sub/B.wav", -30, 2, 2);
    const QMap<QString, QByteArray> before = folderSnapshot(src);
    auto link = [](const QString& target, const QString& name) {
        QDir().mkpath(QFileInfo(name).path());
        ASSERT_TRUE(QFile::link(target, name)) << name.toStdString();
    };
    link(src, h + "/outlink");
    link(src, h + "/srclink");
    link(src + "/sub", h + "/inside/sub");
    link(src + "/A.wav", h + "/report/DeliverReport.txt");

    const struct {
        const char* what;
        QStringList args;
        int status;
        QStringList named; // both places of the refusal
        QString told; // in the summary
    } cases[] = {
        {"output folder a link to the sources", {"deliver", "--overwrite", "--out", h + "/outlink", src}, 2,
            {h + "/outlink", src + "/A.wav"}, "0 not delivered, 0 failed, 0 stopped, 2 not reached"},
        {"sources given through a link", {"deliver", "--overwrite", "--out", src, h + "/srclink"}, 2,
            {src, h + "/srclink/A.wav"}, {}},
        {"a link inside the output folder",
            {"deliver", "--overwrite", "--retain-subfolders", "--out", h + "/inside", src}, 1,
            {h + "/inside/sub/B.wav", src + "/sub/B.wav"}, {}},
        {"the report's name leads to a source", {"deliver", "--overwrite", "--out", h + "/report", src}, 2,
            {h + "/report/DeliverReport.txt", src + "/A.wav"}, {}},
        {"watch into a link to the watched folder", {"watch", "--overwrite", "--out", h + "/outlink", src}, 2,
            {h + "/outlink", src}, {}},
        {"watch a link, out inside its folder", {"watch", "--out", src + "/o2", h + "/srclink"}, 2,
            {src + "/o2", h + "/srclink"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess cli;
        startCli(cli, home, c.args);
        // A watch that was let in would go on: it is ended here.
        if (!cli.waitForFinished(60000)) {
            cli.kill();
            cli.waitForFinished();
            ADD_FAILURE() << "still running";
            continue;
        }
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        EXPECT_EQ(cli.exitCode(), c.status) << err.toStdString();
        for (const QString& place : c.named + QStringList(c.told))
            EXPECT_TRUE(err.contains(place)) << place.toStdString() << "\n" << err.toStdString();
        const QMap<QString, QByteArray> after = folderSnapshot(src);
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_TRUE(after.value(it.key()) == it.value()) << it.key().toStdString() << " changed";
        EXPECT_FALSE(QFile::exists(src + "/o2"));
    }
    // Beside the refused one, the other job was delivered.
    EXPECT_TRUE(QFileInfo(h + "/inside/A.wav").isFile());
}
