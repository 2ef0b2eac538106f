#include "clifixture.h"
#include "settings/prefs.h"
#include "support/foldersnapshot.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

// ffmpeg writes the time of writing into a delivery's bext chunk: the only
// bytes two runs may differ in.
QByteArray withoutWriteTime(QByteArray bytes)
{
    const qsizetype bext = bytes.indexOf("bext");
    if (bext >= 0 && bytes.size() >= bext + 8 + 338)
        bytes.replace(bext + 8 + 320, 18, QByteArray(18, '#'));
    return bytes;
}

QMap<QString, QByteArray> filesOf(const QString& folder)
{
    QMap<QString, QByteArray> files = folderSnapshot(folder);
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().endsWith(".wav"))
            it.value() = withoutWriteTime(it.value());
    }
    return files;
}

void restore(const QString& folder, const QMap<QString, QByteArray>& files)
{
    QDir(folder).removeRecursively();
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = folder + "/" + it.key();
        if (it.value() == "<folder>") {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
}

struct Outcome {
    CliRun analyze;
    CliRun deliver;
    QMap<QString, QByteArray> material;
    QMap<QString, QByteArray> out;
};

} // namespace

// Runs started ahead of their turn are taken up in list order: one ffmpeg or
// four, the logs, markers, deliveries, report, table and JSON are the same.
TEST(CliJobs, FourJobsGiveWhatOneGives)
{
    Home home;
    Json stems = Prefs::factoryTemplate();
    stems["applytoother"] = true;
    QDir().mkpath(home.dataFolder() + "/templates");
    ASSERT_TRUE(writeSettingsFile(home.dataFolder() + "/templates/Stems.json", stems));

    const QString material = home.path() + "/material", out = home.path() + "/out";
    // A six-file master and stem set, a stereo stem, a stereo and a 5.1 file,
    // a movie; last in list order a WAV whose format ffmpeg does not know.
    const char* tags[] = {"C", "L", "LFE", "Ls", "R", "Rs"};
    for (int i = 0; i < 6; ++i) {
        writeTone(material + "/src/Show_PM_Nearfield." + tags[i] + ".wav", -20 - i, 1, 6);
        writeTone(material + "/src/Show_DX." + tags[i] + ".wav", -30 + i, 1, 6);
    }
    writeTone(material + "/src/Show_MX.wav", -27, 2, 6);
    writeTone(material + "/src/Stereo.wav", -20, 2, 6);
    writeTone(material + "/src/Surround.wav", -31, 6, 6);
    writeMovie(material + "/src/Picture.mov");
    writeTone(material + "/zz_broken/Unknown.wav", -24, 2, 2);
    {
        QFile broken(material + "/zz_broken/Unknown.wav");
        ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
        const qsizetype fmt = broken.readAll().indexOf("fmt ");
        ASSERT_GT(fmt, 0);
        broken.seek(fmt + 8); // the format tag, which intake does not read
        broken.write(QByteArray("\x99\x99", 2));
    }
    const QMap<QString, QByteArray> pristine = folderSnapshot(material);

    auto runWith = [&](const QString& jobs) {
        restore(material, pristine);
        QDir(out).removeRecursively();
        Outcome o;
        const QStringList common {"--template", "Stems", "--jobs", jobs};
        o.analyze = runCli(home, QStringList {"analyze", "--json"} + common + QStringList {material});
        o.deliver = runCli(home, QStringList {"deliver", "--out", out} + common + QStringList {material + "/src"});
        o.material = filesOf(material);
        o.out = filesOf(out);
        return o;
    };
    const Outcome one = runWith("1");
    const Outcome four = runWith("4");

    // The broken file stops the analysis as the last job; the delivery is whole.
    EXPECT_EQ(one.analyze.status, 1) << one.analyze.err.toStdString();
    EXPECT_TRUE(one.analyze.out.contains("\"Show_MX\"")) << one.analyze.out.toStdString();
    EXPECT_EQ(one.deliver.status, 0) << one.deliver.err.toStdString();
    EXPECT_TRUE(one.out.contains("DeliverReport.txt"));
    EXPECT_GE(one.out.size(), 6);
    EXPECT_GT(one.material.size(), pristine.size()); // logs and markers were written

    EXPECT_EQ(four.analyze.status, one.analyze.status);
    EXPECT_EQ(four.analyze.out, one.analyze.out);
    EXPECT_EQ(four.deliver.status, one.deliver.status);
    EXPECT_EQ(four.deliver.out, one.deliver.out);
    EXPECT_EQ(four.material.keys(), one.material.keys());
    EXPECT_EQ(four.out.keys(), one.out.keys());
    for (const QString& name : one.material.keys())
        EXPECT_TRUE(four.material.value(name) == one.material.value(name)) << name.toStdString();
    for (const QString& name : one.out.keys())
        EXPECT_TRUE(four.out.value(name) == one.out.value(name)) << name.toStdString();
}
