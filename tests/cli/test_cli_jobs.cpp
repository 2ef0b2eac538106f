#include "clifixture.h"
#include "media/bextloudness.h"
#include "media/verdict.h"
#include "settings/prefs.h"
#include "support/foldersnapshot.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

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

// A WAV that intake takes and ffmpeg refuses: the format tag, which intake
// does not read, names a format ffmpeg does not know.
void unknownFormat(const QString& path)
{
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    const qsizetype fmt = broken.readAll().indexOf("fmt ");
    ASSERT_GT(fmt, 0);
    broken.seek(fmt + 8);
    broken.write(QByteArray("\x99\x99", 2));
}

struct Outcome {
    CliRun analyze;
    CliRun deliver;
    QMap<QString, QByteArray> material;
    QMap<QString, QByteArray> out;
};

// On a fresh copy of the material: analyze (JSON) all of it, then deliver
// `delivered` into `out`; what both printed and what they left.
Outcome runBoth(const Home& home, const QString& material, const QMap<QString, QByteArray>& pristine,
    const QString& out, const QStringList& options, const QString& delivered)
{
    restore(material, pristine);
    QDir(out).removeRecursively();
    Outcome o;
    o.analyze = runCli(home, QStringList {"analyze", "--json"} + options + QStringList {material});
    o.deliver = runCli(home, QStringList {"deliver", "--out", out} + options + QStringList {delivered});
    o.material = deliveredFiles(material);
    o.out = deliveredFiles(out);
    return o;
}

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
    unknownFormat(material + "/zz_broken/Unknown.wav");
    const QMap<QString, QByteArray> pristine = folderSnapshot(material);

    auto runWith = [&](const QString& jobs) {
        return runBoth(
            home, material, pristine, out, {"--template", "Stems", "--jobs", jobs}, material + "/src");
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

// An analysis that fails in the middle of the list stops the pass: what one
// job at a time leaves unmeasured, four leave unmeasured too, although their
// runs ahead had measured it. Table, JSON, logs, report and exit status match.
TEST(CliJobs, AFailureInTheMiddleGivesWhatOneJobGives)
{
    Home home;
    const QString material = home.path() + "/material", out = home.path() + "/out";
    writeTone(material + "/a_First.wav", -20, 2, 2);
    writeTone(material + "/b_Broken.wav", -24, 2, 2);
    writeTone(material + "/c_Long.wav", -22, 2, 30); // the costliest: started ahead first
    writeTone(material + "/d_Surround.wav", -25, 6, 12);
    writeTone(material + "/e_Last.wav", -26, 2, 2);
    unknownFormat(material + "/b_Broken.wav");
    const QMap<QString, QByteArray> pristine = folderSnapshot(material);

    auto runWith = [&](const QString& jobs) {
        return runBoth(home, material, pristine, out, {"--jobs", jobs}, material);
    };
    const Outcome one = runWith("1");
    const Outcome four = runWith("4");

    EXPECT_EQ(one.analyze.status, 1) << one.analyze.err.toStdString();
    const Json jobs = parseJson(one.analyze.out);
    ASSERT_EQ(jobs.size(), 5u) << one.analyze.out.toStdString();
    EXPECT_TRUE(jobs[0]["I"].is_number());
    for (size_t i = 1; i < 5; ++i)
        EXPECT_TRUE(jobs[i]["I"].is_null()) << jobs[i]["name"];
    EXPECT_TRUE(one.material.contains("a_First_Logfile.txt"));
    EXPECT_FALSE(one.material.contains("c_Long_Logfile.txt"));
    EXPECT_EQ(one.deliver.status, 1);
    // Nothing was delivered: the report has its head, and no block.
    EXPECT_FALSE(one.out.value("DeliverReport.txt").contains("Processed"))
        << one.out.value("DeliverReport.txt").toStdString();

    EXPECT_EQ(four.analyze.status, one.analyze.status);
    EXPECT_EQ(four.analyze.out, one.analyze.out);
    EXPECT_EQ(four.deliver.status, one.deliver.status);
    EXPECT_EQ(four.deliver.out, one.deliver.out);
    EXPECT_EQ(four.material, one.material);
    EXPECT_EQ(four.out, one.out);
}

TEST(CliDeliver, VerifyMeasuresEveryDeliveryAndTheFilesSayTheMeasurement)
{
    Home home;
    const QString folder = home.path() + "/material";
    const QString out = home.path() + "/delivery";
    writeTone(folder + "/Conform.wav", -24);
    writeTone(folder + "/Loud.wav", -20);
    writeTone(folder + "/Mix.L.wav", -28, 1);
    writeTone(folder + "/Mix.R.wav", -28, 1);

    const CliRun run = runCli(home, {"deliver", "--verify", "--quiet", "--json", "--out", out, folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const Json jobs = parseJson(run.out);
    ASSERT_EQ(jobs.size(), 3u) << run.out.toStdString();
    for (const Json& job : jobs) {
        SCOPED_TRACE(job["name"].get<std::string>());
        EXPECT_EQ(job["deliver"], "Done");
        const Json& measured = job["measuredLoudness"];
        ASSERT_TRUE(measured.is_object()) << job.dump();
        ASSERT_TRUE(job["computedLoudness"].is_object()) << job.dump();
        EXPECT_NEAR(measured["LoudnessValue"].get<double>(), -24.0, 0.1);
        EXPECT_NEAR(measured["LoudnessValue"].get<double>(),
            job["computedLoudness"]["LoudnessValue"].get<double>(), 0.1);
        // The file's own chunk holds the measurement, and an independent meter agrees with it.
        const QString file = QString::fromStdString(job["outputs"][0].get<std::string>());
        const auto fields = readBextLoudness(file);
        ASSERT_TRUE(fields && *fields);
        EXPECT_DOUBLE_EQ(*(*fields)->loudness.loudnessValue, measured["LoudnessValue"].get<double>());
        EXPECT_DOUBLE_EQ(*(*fields)->loudness.maxTruePeakLevel, measured["MaxTruePeakLevel"].get<double>());
        EXPECT_NEAR(measureI({file}, ""), measured["LoudnessValue"].get<double>(), 0.1);
    }

    // Without --verify nothing is measured after delivery; analyze has nothing to verify.
    const CliRun plain = runCli(home, {"deliver", "--overwrite", "--quiet", "--json", "--out", out, folder});
    for (const Json& job : parseJson(plain.out))
        EXPECT_TRUE(job["measuredLoudness"].is_null()) << job.dump();
    const CliRun wrong = runCli(home, {"analyze", "--verify", folder});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.contains("--verify belongs to deliver")) << wrong.err.toStdString();
}

TEST(CliDeliver, LimitTruePeakDeliversAJobHeldBackOnlyByItsPeakAndSaysHowMuchItTook)
{
    Home home;
    const QString folder = home.path() + "/material";
    const QString out = home.path() + "/delivery";
    QDir().mkpath(folder);
    // A quiet bed with 1 ms transients near full scale: +9 dB puts them far over -1 dBTP.
    ffmpegOut({"-f", "lavfi", "-i", "anoisesrc=color=pink:seed=3:duration=8:amplitude=0.12", "-f", "lavfi",
        "-i", "aevalsrc=0.6*sin(2*PI*1000*t)*lt(mod(t\\,2.5)\\,0.001):s=48000:d=8", "-filter_complex",
        "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo", "-c:a", "pcm_s24le", "-write_bext",
        "1", "-metadata", "time_reference=1", folder + "/Dialogue.wav"});

    const CliRun refused = runCli(home, {"deliver", "--quiet", "--json", "--out", out, folder});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(parseJson(refused.out)[0]["status"], "Trouble");

    const CliRun run
        = runCli(home, {"deliver", "--limit-true-peak", "--quiet", "--json", "--out", out, folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const Json job = parseJson(run.out)[0];
    EXPECT_EQ(job["code"], verdict::PeakLimited);
    EXPECT_EQ(job["deliver"], "Done");
    const Json& limiting = job["limiting"];
    ASSERT_TRUE(limiting.is_object()) << job.dump();
    const double most = limiting["maxGainReduction"].get<double>();
    EXPECT_GT(most, 1.0);
    EXPECT_EQ(job["status"], "Limited " + QString::number(most, 'f', 1).toStdString() + " dB");
    ASSERT_FALSE(limiting["places"].empty());
    EXPECT_TRUE(limiting["places"][0]["timecode"].is_string());
    // Limiting is always verified: the delivery's own measurement is there and in bounds.
    const Json& measured = job["measuredLoudness"];
    ASSERT_TRUE(measured.is_object()) << job.dump();
    EXPECT_NEAR(measured["LoudnessValue"].get<double>(), -24.0, 0.1 + 1e-9);
    EXPECT_LE(measured["MaxTruePeakLevel"].get<double>(), -1.0);
    QFile report(out + "/DeliverReport.txt");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(report.readAll().contains("True-peak limited: at most "));

    // The analysis says so too.
    const CliRun judged = runCli(home, {"analyze", "--limit-true-peak", "--quiet", "--json", folder});
    EXPECT_EQ(judged.status, 0);
    EXPECT_EQ(parseJson(judged.out)[0]["status"], "Limit");

    // A budget of 1 dB: refused before rendering, by name and with its figures.
    const QString tight = home.path() + "/tight";
    const CliRun over = runCli(home,
        {"deliver", "--limit-true-peak", "--limit-max-reduction", "1", "--quiet", "--json", "--out", tight,
            folder});
    EXPECT_EQ(over.status, 1) << over.err.toStdString();
    const Json overJob = parseJson(over.out)[0];
    EXPECT_EQ(overJob["code"], verdict::LimitingRefused);
    EXPECT_EQ(overJob["status"], "Trouble");
    const std::string why = overJob["notDelivered"];
    EXPECT_EQ(why.rfind("Limiting would take up to ", 0), 0u) << why;
    EXPECT_NE(why.find("more than the limiting budget allows (at most 1.0 dB, "), std::string::npos) << why;
    EXPECT_TRUE(over.err.contains(QString::fromStdString(why))) << over.err.toStdString();
    EXPECT_FALSE(QFile::exists(tight + "/Dialogue.wav"));
}

TEST(CliLists, NamesAndRecordsOfWhatTheSettingsHold)
{
    Home home;
    const CliRun presets = runCli(home, {"presets"});
    EXPECT_EQ(presets.status, 0) << presets.err.toStdString();
    const QStringList names = presets.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(names.contains("AES") && names.contains("EBU R128")) << presets.out.toStdString();

    const Json records = parseJson(runCli(home, {"presets", "--json"}).out);
    ASSERT_TRUE(records.contains("AES"));
    EXPECT_EQ(records["AES"]["DB"], "-24");
    EXPECT_EQ(records.size(), size_t(names.size()));
    const Json formats = parseJson(runCli(home, {"formats", "--json"}).out);
    ASSERT_TRUE(formats.is_array());
    EXPECT_EQ(formats[0], "24 bits Wave interleaved");
    EXPECT_EQ(runCli(home, {"templates"}).out, "Default\n");
    EXPECT_TRUE(parseJson(runCli(home, {"templates", "--json"}).out)["Default"].contains("outformat"));
    EXPECT_FALSE(parseJson(runCli(home, {"mappings", "--json"}).out).empty());

    // A name as people type it.
    const QString folder = home.path() + "/material";
    writeTone(folder + "/Tone.wav", -24);
    const CliRun judged = runCli(home, {"analyze", "--preset", "ebu r128", "--quiet", "--json", folder});
    EXPECT_EQ(judged.status, 0) << judged.err.toStdString();
    EXPECT_EQ(parseJson(judged.out)[0]["preset"], "EBU R128");
}

TEST(CliDeliver, TemplateOptionsAsFlagsHoldForTheRunOnly)
{
    Home home;
    const QString folder = home.path() + "/material";
    const QString out = home.path() + "/delivery";
    writeTone(folder + "/Tone.wav", -20);
    const CliRun run = runCli(home, {"deliver", "--no-log", "--zip", "--quiet", "--out", out, folder});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(folder + "/Tone_Logfile.txt"));
    EXPECT_FALSE(QDir(out).entryList({"*.zip"}, QDir::Files).isEmpty())
        << QDir(out).entryList().join(' ').toStdString();
    // The template keeps its own: the next run writes the log and no archive.
    const CliRun again = runCli(home, {"deliver", "--overwrite", "--quiet", "--out", out + "2", folder});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(QFile::exists(folder + "/Tone_Logfile.txt"));
    EXPECT_TRUE(QDir(out + "2").entryList({"*.zip"}, QDir::Files).isEmpty());
    const CliRun wrong = runCli(home, {"analyze", "--skip-start", "ten", folder});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.contains("--skip-start takes seconds")) << wrong.err.toStdString();
}
