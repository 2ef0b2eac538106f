/*
 * Follows one tone's JSON sidecar through four runs of the command-line program. Analysis writes
 * it beside the source, delivery moves it beside the output, and two analyses of the output
 * compare it with what they measure. Each run works on the files the one before left, so their
 * order matters.
 */
#include "clifixture.h"
#include "settings/prefs.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

Json readJson(const QString& path)
{
    // A failed read is recorded without ending the test, and the caller goes on with a null value.
    auto read = readSettingsFile(path);
    EXPECT_TRUE(read) << read.error().toStdString();
    return read ? *read : Json();
}

} // namespace

// The settings stay untouched on the command line, but sidecars are the
// material's: a template with test mode on writes, moves and deletes them.
TEST(CliTestMode, SidecarsFollowTheDeliveryAndMissesAreListed)
{
    Home home;
    Json tmpl = Prefs::factoryTemplate();
    tmpl["testmodus"] = true;
    QDir().mkpath(home.dataFolder() + "/templates");
    ASSERT_TRUE(writeSettingsFile(home.dataFolder() + "/templates/Check.json", tmpl));
    const QString src = home.path() + "/src", out = home.path() + "/out";
    writeTone(src + "/Song.wav", -30);
    const QStringList withTemplate {"--template", "Check", "--preset", "AES", "--quiet"};

    CliRun run = runCli(home, QStringList {"analyze", src} + withTemplate);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(readJson(src + "/Song.json")["target"], "NA");

    run = runCli(home, QStringList {"deliver", src, "--out", out} + withTemplate);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(src + "/Song.json"));
    Json record = readJson(out + "/Song.json");
    // The tone at -30 is raised to the target of -24: -24 - (-30) = 6.0. Comparing dumps also
    // requires numbers here, since a string would show its quotes.
    EXPECT_EQ(record["GainChange"].dump(), "6.0");
    EXPECT_EQ(record["Expected"].dump(), "-24.0");

    // The delivery sits at -24, so expecting -23 makes it a miss by 1.
    record["Expected"] = -23.0;
    ASSERT_TRUE(writeSettingsFile(out + "/Song.json", record));
    run = runCli(home, QStringList {"analyze", out} + withTemplate);
    EXPECT_TRUE(run.err.contains("missed their expected loudness")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(out + "/Song.wav")) << run.err.toStdString();
    EXPECT_TRUE(readJson(out + "/Song.json")["Measured"].is_number());

    // This copy was read before the last analysis, so writing it back also drops the Measured
    // value.
    record["Expected"] = -24.0;
    ASSERT_TRUE(writeSettingsFile(out + "/Song.json", record));
    run = runCli(home, QStringList {"analyze", out} + withTemplate);
    EXPECT_FALSE(run.err.contains("missed")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + "/Song.json"));
    // Nothing of the settings was written.
    EXPECT_FALSE(QFileInfo::exists(home.dataFolder() + "/preferences.json"));
}
