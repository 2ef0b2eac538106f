/*
 * Checks that a read-only Prefs loads, upgrades and saves in memory while its data folder keeps
 * its exact content. A shared helper builds the read-only object, and the tests compare it with an
 * ordinary first start on disk or compare folder snapshots taken before and after. A snapshot has
 * to be taken once the disk is set up but before the read-only object exists, because loading is
 * itself one of the steps that must not write.
 */
#include "settings/prefs.h"
#include "settings/testfiles.h"
#include "support/foldersnapshot.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<Prefs> readOnlyPrefs(const QString& folder)
{
    auto prefs = std::make_unique<Prefs>(QString::fromLatin1(Prefs::kVersion), folder);
    // The flag has to be set before loadprefs, since a first start or an upgrade would do its
    // writing during that load.
    prefs->setReadOnly(true);
    prefs->loadprefs();
    return prefs;
}

// What a load puts into the fields, without the folders it names and the
// mapping names, which follow the folder listing's order.
Json withoutPaths(Json fields)
{
    // The two objects compared live in different temporary folders, so these entries would differ
    // even when the settings agree. The parameter is a copy, so the caller's fields stay whole.
    for (const char* key :
        {"templatepath", "presetpath", "prefpath", "mappingpath", "FFmpeg", "FFprobe", "mappingfiles"})
        fields.erase(key);
    return fields;
}

} // namespace

TEST(PrefsReadOnly, FirstStartCreatesNothingAndHasTheFactorySettingsInMemory)
{
    TempDataFolder data(false);
    auto prefs = readOnlyPrefs(data.path());

    EXPECT_FALSE(QFileInfo::exists(data.path()));
    EXPECT_TRUE(prefs->takeProblems().isEmpty());

    TempDataFolder written; // the same first start, on disk
    Json expected = withoutPaths(written.prefs().all());
    EXPECT_EQ(withoutPaths(prefs->all()), expected);
    QStringList mappings = prefs->list("mappingfiles");
    mappings.sort();
    EXPECT_EQ(mappings, (QStringList {"2.0", "5.1", "7.1", "7.1.2"}));
    EXPECT_EQ(prefs->list("presetlist").size(), 27);
    EXPECT_EQ(prefs->text("preset"), "AES");
    EXPECT_EQ(prefs->templateNames(), QStringList {"Default"});

    const auto ebu = prefs->readPreset("EBU R128");
    ASSERT_TRUE(ebu) << ebu.error().toStdString();
    EXPECT_EQ((*ebu)["DB"], "-23");
    ASSERT_TRUE(prefs->loadInputMapping("5.1"));
    EXPECT_EQ(prefs->get("inputmappingDict"), Prefs::factoryMappings()["5.1"]);
    EXPECT_FALSE(prefs->readPreset("No such preset"));
}

TEST(PrefsReadOnly, WritesStayInMemoryAndReadBack)
{
    TempDataFolder data; // a first start on disk
    {
        Prefs& disk = data.prefs();
        disk.setText("outformat", "Inbetween");
        ASSERT_TRUE(disk.savetemplate());
    }
    const auto before = folderSnapshot(data.path());
    auto prefs = readOnlyPrefs(data.path());
    EXPECT_EQ(prefs->text("outformat"), "Inbetween");

    prefs->setText("colorsystem", "24");
    EXPECT_TRUE(prefs->savetemplate());
    EXPECT_TRUE(prefs->saveprefs());
    const Json stereo = {{"L", "Left"}, {"R", "Right"}};
    EXPECT_TRUE(prefs->saveMapping("2.0", stereo));
    EXPECT_TRUE(prefs->savePreset("Mine", Json {{"DB", "-20"}}));
    prefs->loadtemplate("Stage"); // missing: factory values, "written" under its name
    prefs->makePresets();
    prefs->makeMappings();

    EXPECT_EQ(folderSnapshot(data.path()), before);
    // makePresets and makeMappings ran after the saves, so this and the next check also show that
    // the factory sets did not replace or drop what was saved in memory.
    EXPECT_EQ(*prefs->readMapping("2.0"), stereo);
    EXPECT_EQ((*prefs->readPreset("Mine"))["DB"], "-20");
    EXPECT_EQ(prefs->templateNames(), (QStringList {"Default", "Stage"}));
    prefs->loadtemplate("Default");
    EXPECT_EQ(prefs->text("colorsystem"), "24"); // the template as this object saved it
}

TEST(PrefsReadOnly, UpgradeAndUnreadableFilesChangeNothingOnDisk)
{
    TempDataFolder data;
    // Lowering the stored version is what makes the next load an upgrade. The replaced text has to
    // match what the first start wrote, or the file stays as it was and no upgrade runs.
    writeBytes(data.path() + "/preferences.json",
        bytesOf(data.path() + "/preferences.json").replace("3.2.8", "3.2.7"));
    writeBytes(data.path() + "/templates/Default.json", "{ not json");
    QFile::remove(data.path() + "/presets/AES.json");
    const auto before = folderSnapshot(data.path());

    auto prefs = readOnlyPrefs(data.path());
    EXPECT_EQ(folderSnapshot(data.path()), before);
    EXPECT_EQ(prefs->list("presetlist").size(), 27); // the upgrade brings AES back, in memory
    EXPECT_EQ(prefs->text("template"), "Default");
    // Default.json does not parse, so this value cannot have come from the file.
    EXPECT_EQ(prefs->text("outformat"), "24 bits Wave interleaved");
}
