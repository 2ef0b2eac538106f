#include "cli/clifixture.h"
#include "joblist/jobtable.h"
#include "pass/passfixture.h"
#include "pass/testmode.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

// A file that cannot be read fails the test but does not stop it: the caller goes on with a null
// Json, so later comparisons may fail too.
Json readJson(const QString& path)
{
    auto read = readSettingsFile(path);
    EXPECT_TRUE(read) << read.error().toStdString();
    return read ? *read : Json();
}

std::string str(const QString& text)
{
    return text.toStdString();
}

// Every sidecar below a folder, relative to it.
QStringList sidecars(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // Entries are paths relative to the folder, so this drops a manifest at the top level only;
    // one in a subfolder would stay in the list.
    found.removeAll("DeliverManifest.json");
    // QDirIterator promises no order, and the callers compare whole lists.
    found.sort();
    return found;
}

class TestMode : public PassTest {
protected:
    // A reference, so after each analysis it shows what host.testOutcome holds by then; a test
    // that needs an earlier result has to copy it.
    const TestModeOutcome& outcome = host.testOutcome;

    void SetUp() override
    {
        PassTest::SetUp();
        prefs->setFlag("testmodus", true);
        // The deliveries are read back in the order they are written.
        Json poly = prefs->get("polyInputName");
        poly["6"] = kFive.toStdString();
        prefs->set("polyInputName", poly);
    }

    // Takes a folder through intake and the analyze pass. The list is cleared first, so a second
    // call on the output folder leaves only deliveries in it. The assertion on an empty list
    // leaves just this helper; the calling test carries on.
    void analyse(const QString& folder)
    {
        todolist.clear();
        const Collection found = collectFiles({folder}, true);
        ClipContext ctx;
        ctx.colorsystem = prefs->text("colorsystem");
        runIntake(found.paths, ctx, *prefs, todolist);
        ASSERT_FALSE(todolist.empty());
        runPass("analyze");
    }
};

} // namespace

TEST_F(TestMode, ASongsSidecarFollowsItToTheDeliveryAndGoesWhenItMeasuresOnTarget)
{
    const QString song = src.filePath("Song.wav");
    clitest::writeTone(song, -30);

    analyse(src.path());
    ASSERT_EQ(todolist.front()->I, std::optional<double>(-30.0));
    // Comparing the text pins the key order, the indent and the decimal in -30.0, which a
    // comparison of parsed values would let pass. What only the render can know is still NA.
    EXPECT_EQ(QString::fromUtf8(settingsFileText(readJson(src.filePath("Song.json")))),
        QStringLiteral(
            "{\n    \"fullpath\": \"%1\",\n    \"target\": \"NA\",\n    \"groupname\": false,\n"
            "    \"Source_Integrated\": -30.0,\n    \"GainChange\": \"NA\",\n    \"Measured\": \"NA\",\n"
            "    \"Expected\": \"NA\"\n}")
            .arg(song));

    runPass("render");
    EXPECT_FALSE(QFileInfo::exists(src.filePath("Song.json")));
    const QString moved = QDir(out.path()).filePath("Song.json");
    Json record = readJson(moved);
    EXPECT_EQ(record["target"], QDir(out.path()).filePath("Song").toStdString());
    // dump compares the written form, so an integer 6 would fail. The numbers follow from the
    // source: -30.0 plus a gain of 6.0 gives the expected -24.0.
    EXPECT_EQ(record["GainChange"].dump(), "6.0");
    EXPECT_EQ(record["Expected"].dump(), "-24.0");
    EXPECT_EQ(record["Measured"], "NA");

    // Expecting a whole LU more, the delivery misses: its sidecar stays with the measurement.
    record["Expected"] = -23.0;
    ASSERT_TRUE(writeSettingsFile(moved, record));
    analyse(out.path());
    const QString delivered = QDir(out.path()).filePath("Song.wav");
    EXPECT_EQ(outcome.missed, QStringList {delivered});
    const double measured = todolist.front()->I.value();
    EXPECT_NEAR(measured, -24.0, 0.1);
    // The check wrote its measurement to the file, but record still holds the copy read before it,
    // with Measured at NA. Writing record back below therefore also resets the measurement for the
    // second check.
    EXPECT_EQ(readJson(moved)["Measured"], measured);
    EXPECT_EQ(sidecars(src.path()), QStringList());

    record["Expected"] = -24.0;
    ASSERT_TRUE(writeSettingsFile(moved, record));
    analyse(out.path());
    EXPECT_EQ(outcome.passed, QStringList {delivered});
    EXPECT_TRUE(outcome.missed.isEmpty());
    EXPECT_EQ(sidecars(out.path()), QStringList());
}

TEST_F(TestMode, AMultiMonoSetKeepsOneSidecarThatEveryDeliveryFindsAgain)
{
    makeMultiMono("Mix");
    const struct {
        QString format;
        QString sidecar; // where it lands below the output folder
    } cases[] = {
        {"24 bits Wave interleaved", "Mix_" + kFive + ".json"},
        {"24 bits Wave (multi) mono", "Mix/Mix.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        QTemporaryDir delivery;
        // Each format delivers into a fresh folder, while the source folder is shared. The first
        // round's render took Mix.json away, so the second analysis has to write it anew.
        host.folder = delivery.path();
        prefs->setText("outformat", c.format);

        analyse(src.path());
        EXPECT_EQ(sidecars(src.path()), QStringList {"Mix.json"});
        EXPECT_EQ(readJson(src.filePath("Mix.json"))["groupname"], "Mix");

        runPass("render");
        EXPECT_EQ(sidecars(src.path()), QStringList());
        EXPECT_EQ(sidecars(delivery.path()), QStringList {c.sidecar});

        analyse(delivery.path());
        // The delivery counts as one entry in both formats: the separate mono files are judged
        // together, against their single sidecar.
        EXPECT_EQ(outcome.passed.size(), 1) << outcome.missed.join('\n').toStdString();
        EXPECT_EQ(sidecars(delivery.path()), QStringList());
    }
}

// A delivered stem is measured on its own, not matched to its master again;
// it has no expected loudness (its source took the master's measurement), so
// it is never passed. A job within tolerance expects its own loudness.
TEST_F(TestMode, DeliveriesAreJudgedByTheirOwnMeasurement)
{
    // With this flag the stem follows its master. The master at -30 needs 6 to reach -24, and the
    // same 6 takes Show_DX from -36 to -30, the value looked for after delivery.
    prefs->setFlag("applytoother", true);
    clitest::writeTone(src.filePath("Show_PM_Nearfield.wav"), -30);
    clitest::writeTone(src.filePath("Show_DX.wav"), -36);
    // 0.4 away from -24 is within tolerance, so the gain stays 0.0 and the file is expected to
    // measure as it did before.
    clitest::writeTone(src.filePath("Near.wav"), -23.6);
    prefs->setText("orphanpolicy", "Measure & correct");
    analyse(src.path());
    runPass("render");
    const Json near = readJson(QDir(out.path()).filePath("Near.json"));
    EXPECT_EQ(near["GainChange"].dump(), "0.0");
    EXPECT_EQ(near["Expected"], near["Source_Integrated"]);
    EXPECT_EQ(readJson(QDir(out.path()).filePath("Show_DX.json"))["Expected"], "NA");

    analyse(out.path());
    const QString stem = QDir(out.path()).filePath("Show_DX.wav");
    for (const auto& clip : todolist) {
        if (clip->fullpath == stem) {
            EXPECT_EQ(clip->isStemMaster, Role::Master);
            EXPECT_NEAR(clip->I.value_or(0), -30.0, 0.2); // its own loudness, not the master's -24
        }
    }
    // outcome is const and its order is not what is tested, so a copy is sorted.
    QStringList passed = outcome.passed;
    passed.sort();
    EXPECT_EQ(passed,
        (QStringList {
            QDir(out.path()).filePath("Near.wav"), QDir(out.path()).filePath("Show_PM_Nearfield.wav")}));
    EXPECT_EQ(outcome.unchecked, QStringList {stem});
    // A delivery without an expected loudness still gets its measurement recorded; it is only left
    // out of the verdict.
    EXPECT_NEAR(readJson(QDir(out.path()).filePath("Show_DX.json"))["Measured"].get<double>(), -30.0, 0.2);
}

// A sidecar is outside input: one naming other files is left alone, and
// nothing outside the entry's own folders is written or removed.
TEST_F(TestMode, ASidecarNamingOtherFilesMovesNothingOutside)
{
    QTemporaryDir victim;
    const QString precious = QDir(victim.path()).filePath("precious.json");
    ASSERT_TRUE(writeSettingsFile(precious, Json {{"keep", true}}));
    const QString track = src.filePath("Track.wav");
    clitest::writeTone(track, -24);
    // A relative path that climbs out of the source folder with .. steps and ends at the other
    // folder's precious. Joined to the source folder and given .json, it would name the very file
    // that must survive.
    const QString escape = QDir(src.path()).relativeFilePath(QDir(victim.path()).filePath("precious"));
    const struct {
        const char* what;
        Json record;
    } planted[] = {
        {"a target elsewhere",
            {{"fullpath", str(track)}, {"target", str(QDir(victim.path()).filePath("precious"))},
                {"groupname", str(escape)}, {"Expected", -24.0}}},
        {"a group name that climbs out",
            {{"fullpath", str(track)}, {"target", str(src.filePath("Track"))}, {"groupname", str(escape)},
                {"Expected", -24.0}}},
        {"another source",
            {{"fullpath", str(src.filePath("Other.wav"))}, {"target", "NA"}, {"groupname", str(escape)}}},
    };
    for (const auto& c : planted) {
        SCOPED_TRACE(c.what);
        // Planted before the analysis, under the name where the track's own sidecar belongs, so
        // both passes come across it.
        ASSERT_TRUE(writeSettingsFile(src.filePath("Track.json"), c.record));
        analyse(src.path());
        runPass("render");
        EXPECT_EQ(readJson(precious), (Json {{"keep", true}}));
        // The content check above catches overwriting and removal; this one catches a new sidecar
        // placed beside the file.
        EXPECT_EQ(sidecars(victim.path()), QStringList {"precious.json"});
        // Clears the sidecars on both sides, so that the next record is not met by leftovers of
        // this one.
        QFile::remove(src.filePath("Track.json"));
        for (const QString& name : sidecars(out.path()))
            QFile::remove(QDir(out.path()).filePath(name));
    }
}

TEST(TestModeRecords, SidecarPathsAndLookup)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // Without a group name the source sidecar takes the file's name less its last extension, so
    // Song.v2.wav gives Song.v2.json. A group name replaces the file name, so Mix.L.wav gives
    // Mix.json. The target has no extension to drop and simply gains .json, which is why NA turns
    // into NA.json.
    const struct {
        const char* what;
        Json record;
        QString source, target;
    } paths[] = {
        {"a file", {{"fullpath", str(d + "/src/Song.v2.wav")}, {"target", "NA"}, {"groupname", false}},
            d + "/src/Song.v2.json", "NA.json"},
        {"a delivered file",
            {{"fullpath", str(d + "/src/Song.v2.wav")}, {"target", str(d + "/out/Song.v2")},
                {"groupname", false}},
            d + "/src/Song.v2.json", d + "/out/Song.v2.json"},
        {"a delivered set with its layout name",
            {{"fullpath", str(d + "/src/Mix.L.wav")}, {"target", str(d + "/out/Mix_" + kFive)},
                {"groupname", "Mix"}},
            d + "/src/Mix.json", d + "/out/Mix_" + kFive + ".json"},
    };
    for (const auto& c : paths) {
        SCOPED_TRACE(c.what);
        const SidecarPaths got = getSidecarPathnames(c.record);
        EXPECT_EQ(got.source, c.source);
        EXPECT_EQ(got.target, c.target);
    }

    QDir().mkpath(d + "/v1.2");
    ASSERT_TRUE(writeSettingsFile(d + "/Mix.json", Json {{"fullpath", "group"}}));
    ASSERT_TRUE(writeSettingsFile(d + "/Song.json", Json {{"fullpath", "own"}}));
    // A trap for the last lookup: cutting the path v1.2/Take at its last dot leaves v1, and this
    // file would then be taken for the sidecar of Take.
    ASSERT_TRUE(writeSettingsFile(d + "/v1.json", Json {{"fullpath", "a folder's neighbour"}}));
    QFile broken(d + "/Broken.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{ not json");
    broken.close();
    // There is no Mix.L.json, so Mix.L.wav is found through its group's Mix.json. A sidecar that
    // does not parse gives the same empty answer as one that does not exist.
    const struct {
        QString path;
        std::optional<std::string> found;
    } lookups[] = {
        {d + "/Song.wav", "own"}, {d + "/Mix.L.wav", "group"},
        {d + "/Mix_" + kFive + ".wav", std::nullopt}, // "Mix_5.json" is not there
        {d + "/Other.wav", std::nullopt}, {d + "/Broken.wav", std::nullopt},
        {d + "/v1.2/Take", std::nullopt}, // a dot in a folder name is no extension
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.path.toStdString());
        const auto record = openSidecar(c.path);
        ASSERT_EQ(record.has_value(), c.found.has_value());
        if (record) {
            EXPECT_EQ((*record)["fullpath"], *c.found);
        }
    }
}

TEST(TestModeRecords, TheCheckAllowsATenthOfALoudnessUnit)
{
    QTemporaryDir dir;
    const struct {
        // The expected value is -30.0 + 6.0 = -24.0. The cases -24.1 and -23.9 sit on the limit,
        // yet as doubles their distance from -24 comes out slightly above 0.1, so a bare
        // comparison with 0.1 would refuse them.
        double measured;
        bool passes;
    } cases[] = {{-24.04, true}, {-24.1, true}, {-23.9, true}, {-24.2, false}, {-23.8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        ClipInfo source;
        fillIdentity(source, dir.filePath("src/Song.wav"));
        source.I = -30.0;
        source.sourceLoudness = BextLoudness {-30.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        ClipInfo delivery;
        fillIdentity(delivery, dir.filePath("out/Song.wav"));
        delivery.I = c.measured;
        // No audio is written, as the records need only paths and numbers, but both folders must
        // exist before a sidecar can be saved in them.
        QDir().mkpath(dir.filePath("src"));
        QDir().mkpath(dir.filePath("out"));
        FfCommand cmd;
        cmd.gain = 6.0;
        cmd.outBase = dir.filePath("out/Song");

        // The order matters: the first call writes the sidecar beside the source, the second moves
        // it to outBase with the gain filled in, and the check then finds it from the delivery's
        // path.
        ASSERT_TRUE(saveSidecar(newSidecar(source), true));
        ASSERT_TRUE(sidecarAtRender(source, cmd, true));
        const TestModeOutcome outcome = testModeCheck({&delivery}, true);
        const QString sidecar = dir.filePath("out/Song.json");
        EXPECT_EQ(QFileInfo::exists(sidecar), !c.passes);
        EXPECT_EQ(outcome.passed.size(), c.passes ? 1 : 0);
        EXPECT_EQ(outcome.missed.size(), c.passes ? 0 : 1);
        if (!c.passes) {
            EXPECT_EQ(readJson(sidecar)["Measured"], c.measured);
            EXPECT_TRUE(testModeReport(outcome).contains(delivery.fullpath));
        }
        // A miss leaves its sidecar behind; removing it keeps it out of the next case, which uses
        // the same paths.
        QFile::remove(sidecar);
    }
}

TEST(TestModeRecords, OffTouchesNothing)
{
    QTemporaryDir dir;
    ClipInfo source;
    fillIdentity(source, dir.filePath("Song.wav"));
    source.I = -30.0;
    FfCommand cmd;
    cmd.outBase = dir.filePath("out/Song");
    // With the mode off, both calls report success without doing anything. The out folder is never
    // created here, and the last check finds no sidecar anywhere below the directory.
    EXPECT_TRUE(saveSidecar(newSidecar(source), false));
    EXPECT_TRUE(sidecarAtRender(source, cmd, false));
    const TestModeOutcome outcome = testModeCheck({&source}, false);
    EXPECT_TRUE(outcome.passed.isEmpty() && outcome.missed.isEmpty());
    EXPECT_EQ(sidecars(dir.path()), QStringList());
}
