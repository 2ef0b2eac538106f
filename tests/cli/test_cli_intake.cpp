#include "clifixture.h"

using namespace clitest;

namespace {

// A stereo tone at -24 dBFS whose broadcast-wave description may name a rate.
void writeRated(const QString& path, const QByteArray& description)
{
    wavfixture::Spec spec;
    spec.frames = 2 * spec.samrate;
    spec.tones.assign(2, wavfixture::Tone {1000, -24});
    spec.bext = wavfixture::Bext {48000 * 3600, description};
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(wavfixture::write(path, spec)) << path.toStdString();
}

} // namespace

// A file that names no frame rate, in itself or in its name, leaves out itself
// and not the run; --fps gives such files a rate and says which took it, and
// --project-fps counts every file in one rate.
TEST(CliFrameRate, AFileWithoutARateTakesTheFallbackOrIsLeftOutAlone)
{
    Home home;
    const QString folder = home.path() + "/material";
    writeRated(folder + "/Own.wav", "sSPEED=030.000-ND");
    writeRated(folder + "/Named_25fps.wav", "Tonvale test");
    writeRated(folder + "/Plain.wav", "Tonvale test");
    const QString plain = folder + "/Plain.wav";

    struct Case {
        QStringList rate;
        int status;
        QStringList rates; // Own, Named, Plain ("" when left out)
        QString said;
    };
    const std::vector<Case> cases {
        {{"--fps", "0"}, 1, {"30", "25", ""},
            "Cound not find FPS in clip, set manual and reload clips (left out; choose a rate for them with "
            "--fps): "
                + plain},
        {{"--fps", "24"}, 0, {"30", "25", "24"},
            "Frame rate 24 (--fps) used for the files that name none: " + plain},
        {{"--project-fps", "50"}, 0, {"50", "50", "50"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.join(' ').toStdString());
        const CliRun run = runCli(home, QStringList {"analyze", "--json"} + c.rate + QStringList {folder});
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        if (!c.said.isEmpty())
            EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        else
            EXPECT_FALSE(run.err.contains("--fps")) << run.err.toStdString();
        const Json jobs = parseJson(run.out);
        ASSERT_TRUE(jobs.is_array());
        std::map<std::string, Json> byName;
        for (const Json& job : jobs)
            byName[job["name"].get<std::string>()] = job;
        const std::vector<std::string> names {"Own", "Named_25fps", "Plain"};
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const Json& job = byName[names[i]];
            if (c.rates[i].isEmpty()) {
                EXPECT_EQ(job["refused"], "no frame rate in the file or its name; choose one with --fps");
                continue;
            }
            EXPECT_EQ(job["frameRate"], c.rates[i].toStdString());
            EXPECT_EQ(job["frameRateFallback"], c.rate.first() == "--fps" && names[i] == "Plain");
            EXPECT_EQ(job["status"], "Fine");
        }
    }

    // Nothing left to measure: the run says so and fails.
    const CliRun alone = runCli(home, {"analyze", "--quiet", "--fps", "0", plain});
    EXPECT_EQ(alone.status, 1);
    EXPECT_TRUE(alone.err.contains("None of the files could be loaded.")) << alone.err.toStdString();
    EXPECT_EQ(alone.out,
        "Not taken in: " + plain + ": no frame rate in the file or its name; choose one with --fps\n");
}

// A WAV without a broadcast-wave chunk starts at its creation time, worked out
// while other files are read on other threads: in a fresh program every file
// must come out readable (each run below is a new process).
TEST(CliIntake, FilesWithoutAStartAreAllTakenInWhenReadTogether)
{
    Home home;
    const QString folder = home.path() + "/material";
    QDir().mkpath(folder);
    wavfixture::Spec spec;
    spec.frames = 480;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(wavfixture::write(folder + QStringLiteral("/F%1.wav").arg(i), spec));
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        const CliRun plan = runCli(home, {"plan", "--quiet", "--jobs", "8", folder});
        EXPECT_EQ(plan.status, 0) << plan.err.toStdString();
        EXPECT_EQ(plan.out.count('\n'), 8) << plan.out.toStdString();
    }
}
