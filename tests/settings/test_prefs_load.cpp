/*
 * Drives loading and saving with the files a user, an earlier release or another machine may have
 * left behind. Most tests prepare files in a TempDataFolder, have them read by restart() or
 * loadtemplate(), then compare the values in memory, the bytes on disk and the messages from
 * takeProblems(). TempDataFolder(false) leaves the folder without a first start, so files can be
 * placed before any factory file exists. savetemplate() writes to the file named by the current
 * "template" value, so the order of setText() and save decides which template is changed.
 */
#include "settings/limitingbudget.h"
#include "settings/prefs.h"
#include "settings/presetchoice.h"
#include "settings/testfiles.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A file that can't be read gives a null Json. Indexing that yields null again, so a comparison
// with an expected value fails as a normal test failure instead of ending the run.
Json fileJson(const QString& path)
{
    auto stored = readSettingsFile(path);
    return stored ? *stored : Json();
}

// Keys in the order they are stored, as Json keeps insertion order. Used where the order itself is
// what is tested.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace

TEST(PrefsLoad, PresetsFolderWithoutJsonFilesGetsAllFactoryPresets)
{
    TempDataFolder data(false);
    QDir().mkpath(data.path() + "/presets");
    writeBytes(data.path() + "/presets/notes.txt", "mine");
    // Has .json in the middle of its name only. If it counted as a preset, the folder would be
    // left without the factory files.
    writeBytes(data.path() + "/presets/Old.json.bak", "{}");
    Prefs& prefs = data.restart();
    EXPECT_EQ(prefs.list("presetlist").size(), 27);
    EXPECT_EQ(bytesOf(data.path() + "/presets/notes.txt"), "mine");
}

TEST(PrefsLoad, OneJsonPresetStopsFactoryWriting)
{
    // Without a first start the presets folder is still empty, so Mine.json is the only preset
    // when the settings are first loaded. It is enough to keep all 27 factory presets out.
    TempDataFolder data(false);
    QDir().mkpath(data.path() + "/presets");
    writeBytes(data.path() + "/presets/Mine.json", R"({"DB": "-20"})");
    Prefs& prefs = data.restart();
    EXPECT_EQ(prefs.list("presetlist"), QStringList {"Mine"});
    EXPECT_EQ(prefs.text("preset"), "Mine"); // "AES" is gone: the first name takes over
}

TEST(PrefsLoad, DeletedPresetStaysDeletedAndTheFirstNameBecomesCurrent)
{
    TempDataFolder data;
    ASSERT_TRUE(QFile::remove(data.path() + "/presets/AES.json"));
    Prefs& prefs = data.restart();
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/presets/AES.json"));
    // 27 less the deleted one. The folder still holds presets and the version is unchanged, so
    // nothing is written back; after a version change a deleted factory preset does return, as the
    // upgrade test shows.
    EXPECT_EQ(prefs.list("presetlist").size(), 26);
    EXPECT_EQ(prefs.text("preset"), "AGCOM 219-9-CSP");
}

TEST(PrefsLoad, UpgradeRewritesDefaultOnlyAndKeepsUserFiles)
{
    TempDataFolder data;
    Prefs& first = data.prefs();
    // Stand-alone files outside the data folder, which exist until the test ends. Their paths have
    // to come through the upgrade unchanged.
    QTemporaryDir tools;
    const QString ffmpeg = tools.path() + "/ffmpeg-7";
    const QString ffprobe = tools.path() + "/ffprobe-7";
    writeBytes(ffmpeg, "x");
    writeBytes(ffprobe, "x");

    // Saved while "template" is still "Default", so the change lands in Default.json. The name is
    // switched only afterwards, and the second save then creates Stage.json.
    first.setFlag("zip", true);
    ASSERT_TRUE(first.savetemplate()); // the user's own Default
    first.setText("template", "Stage");
    first.setText("outformat", "Inbetween");
    ASSERT_TRUE(first.savetemplate());
    // A stored version other than the running one is what makes the next start an upgrade. It must
    // be written by saveprefs() before the restart to have that effect.
    first.setText("version", "3.2.7");
    first.setText("FFmpeg", ffmpeg);
    first.setText("FFprobe", ffprobe);
    ASSERT_TRUE(first.saveprefs());
    const QByteArray stage = bytesOf(data.path() + "/templates/Stage.json");
    // Spacing and the short key list differ from what the factory writes, so the byte comparison
    // below would notice even a harmless rewrite of the file.
    const QByteArray edited = QByteArray(R"({"DB": "-23", "TP": "-2.5"})");
    writeBytes(data.path() + "/presets/EBU R128.json", edited);
    ASSERT_TRUE(QFile::remove(data.path() + "/presets/Spotify.json"));
    writeBytes(data.path() + "/mappings/7.1.json", R"({"L": "Left", "R": "Right"})");

    Prefs& prefs = data.restart();
    // "Stage" was the stored template, but an upgrade goes back to Default, and Default has its
    // factory values again: the user's zip setting is gone from memory and from the file.
    EXPECT_EQ(prefs.text("template"), "Default");
    EXPECT_EQ(prefs.text("version"), "3.2.8");
    EXPECT_FALSE(prefs.flag("zip"));
    EXPECT_EQ(fileJson(data.path() + "/templates/Default.json")["zip"], false);
    EXPECT_EQ(bytesOf(data.path() + "/templates/Stage.json"), stage);
    EXPECT_EQ(bytesOf(data.path() + "/presets/EBU R128.json"), edited);
    // Missing factory files are filled in by an upgrade, while those present, such as the edited
    // EBU R128 and 7.1, are left alone.
    EXPECT_TRUE(QFileInfo::exists(data.path() + "/presets/Spotify.json"));
    EXPECT_EQ(bytesOf(data.path() + "/mappings/7.1.json"), R"({"L": "Left", "R": "Right"})");
    EXPECT_EQ(prefs.text("FFmpeg"), ffmpeg);
    EXPECT_EQ(prefs.text("FFprobe"), ffprobe);
    EXPECT_EQ(fileJson(data.path() + "/preferences.json")["version"], "3.2.8");
}

TEST(PrefsLoad, MissingTemplateIsRecreatedUnderItsName)
{
    TempDataFolder data;
    // Only the name is stored; no Stage.json exists. The next start creates it with factory
    // values, keeps the name and counts this as normal, so no problem is reported.
    data.prefs().setText("template", "Stage");
    ASSERT_TRUE(data.prefs().saveprefs());
    Prefs& prefs = data.restart();
    EXPECT_EQ(prefs.text("template"), "Stage");
    EXPECT_EQ(fileJson(data.path() + "/templates/Stage.json")["outformat"], "24 bits Wave interleaved");
    EXPECT_TRUE(prefs.takeProblems().isEmpty());
}

TEST(PrefsLoad, OldTemplateGetsStereoalwayspolyAndFactoryValuesForMissingFields)
{
    TempDataFolder data;
    Json old = fileJson(data.path() + "/templates/Default.json");
    old.erase("stereoalwayspoly");
    old.erase("zip");
    old.erase("fps5994d");
    // Differs from the factory value, to show that a field present in the file wins over the
    // factory text.
    old["outformat"] = "32 bits Wave (multi) mono";
    ASSERT_TRUE(writeSettingsFile(data.path() + "/templates/Old.json", old));

    Prefs& prefs = data.prefs();
    // Both flags are set to the opposite of what is expected after the load. A field missing from
    // the file must come from the factory values, not stay as the previous template left it.
    prefs.setFlag("stereoalwayspoly", false);
    prefs.setFlag("zip", true);
    prefs.loadtemplate("Old");
    EXPECT_EQ(prefs.text("template"), "Old");
    EXPECT_TRUE(prefs.isFlag("stereoalwayspoly"));
    EXPECT_TRUE(prefs.flag("stereoalwayspoly"));
    EXPECT_FALSE(prefs.flag("zip"));
    EXPECT_EQ(prefs.text("fps5994d"), "_59.94dffps");
    EXPECT_EQ(prefs.text("outformat"), "32 bits Wave (multi) mono");
}

TEST(PrefsLoad, UnknownTemplateKeySurvivesLoadAndSaveInItsPlace)
{
    TempDataFolder data;
    const QString file = data.path() + "/templates/Default.json";
    Json stored = fileJson(file);
    // Built key by key because assigning a new key to an existing Json appends it at the end. Here
    // it has to come second, right after "colorsystem", to show that its place survives.
    Json withKey = Json::object();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        withKey[it.key()] = it.value();
        // The inner keys are out of alphabetical order and the values mix a whole number, a
        // fraction, a text and a null, so lost order or changed types show up in the dump.
        if (it.key() == "colorsystem")
            withKey["futureKey"] = Json {{"b", Json::array({1, 2.5, "x"})}, {"a", nullptr}};
    }
    ASSERT_TRUE(writeSettingsFile(file, withKey));

    Prefs& prefs = data.restart();
    EXPECT_EQ(prefs.get("futureKey"), withKey["futureKey"]);
    ASSERT_TRUE(prefs.savetemplate());
    const Json saved = fileJson(file);
    const auto keys = keysOf(saved);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[0], "colorsystem");
    EXPECT_EQ(keys[1], "futureKey");
    EXPECT_EQ(saved["futureKey"].dump(), R"({"b":[1,2.5,"x"],"a":null})");
}

TEST(PrefsLoad, TemplateFromAnotherMachineKeepsThisMachinesFolders)
{
    TempDataFolder data;
    Json stored = fileJson(data.path() + "/templates/Default.json");
    // Folders and the layout table belong to the running program, not to the template. Whatever
    // the file says about them is replaced on load.
    stored["prefpath"] = "/elsewhere";
    stored["mappingpath"] = "/elsewhere/mappings";
    stored["mappingfiles"] = Json::array({"5.1", "Custom"});
    stored["polymapdict"] = Json {{"Mono", Json::array({"X"})}};
    ASSERT_TRUE(writeSettingsFile(data.path() + "/templates/Default.json", stored));

    Prefs& prefs = data.restart();
    EXPECT_EQ(prefs.text("prefpath"), prefs.dataFolder());
    EXPECT_EQ(prefs.text("mappingpath"), prefs.mappingsFolder());
    EXPECT_EQ(prefs.get("polymapdict"), Prefs::layoutTable());
}

TEST(PrefsLoad, MappingListKeepsTheTemplatesOrderAndOffersExactlyTheFilesThatExist)
{
    TempDataFolder data;
    Json stored = fileJson(data.path() + "/templates/Default.json");
    // "Gone" has no file and is dropped, which leaves "7.1" and "2.0" in the template's order. The
    // files it doesn't name, 5.1, 7.1.2 and "Stage 5.1", are offered after them, five names in
    // all.
    stored["mappingfiles"] = Json::array({"7.1", "Gone", "2.0"});
    ASSERT_TRUE(writeSettingsFile(data.path() + "/templates/Default.json", stored));
    // Saved after the template was.
    ASSERT_TRUE(data.prefs().saveMapping("Stage 5.1", Prefs::factoryMappings()["5.1"]));

    Prefs& prefs = data.restart();
    const QStringList offered = prefs.list("mappingfiles");
    EXPECT_EQ(offered.mid(0, 2), (QStringList {"7.1", "2.0"}));
    EXPECT_FALSE(offered.contains("Gone"));
    // The two lists may differ in order, so both are sorted before they are compared as sets.
    QStringList files = prefs.mappingNames();
    QStringList sortedOffered = offered;
    files.sort();
    sortedOffered.sort();
    EXPECT_EQ(sortedOffered, files);

    // Loading the same template again in the running Prefs must give the same list, with no name
    // added twice.
    prefs.loadtemplate("Default");
    EXPECT_EQ(prefs.list("mappingfiles"), offered);
}

TEST(PrefsLoad, LoadingAnUnreadableTemplateNeverOverwritesAnother)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    // Makes Stage the current template, so that a load which wrote back under the old name would
    // damage Stage.json and be caught.
    prefs.setText("template", "Stage");
    ASSERT_TRUE(prefs.savetemplate());
    const QByteArray stage = bytesOf(data.path() + "/templates/Stage.json");
    // Cut off in the middle of a value, so it can't be parsed.
    writeBytes(data.path() + "/templates/Broken.json", "{\"zip\": tr");

    prefs.loadtemplate("Broken");
    // The name changes even though the file could not be read. The broken file keeps its bytes,
    // and the failure is told in one message that names it.
    EXPECT_EQ(prefs.text("template"), "Broken");
    EXPECT_EQ(bytesOf(data.path() + "/templates/Stage.json"), stage);
    EXPECT_EQ(bytesOf(data.path() + "/templates/Broken.json"), "{\"zip\": tr"); // the user's to repair
    const QStringList problems = prefs.takeProblems();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains("Broken.json")) << problems[0].toStdString();
}

TEST(PrefsLoad, ChecksumCountsOnlyWhatTheUserChooses)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    const quint32 start = prefs.crc();
    // Geometry, folders, and what grouping files or saving a preset leaves behind.
    prefs.setInts("mainPos", {1, 2, 3, 4});
    prefs.setInts("columnwidth", {1});
    prefs.setText("lastloc", "/out");
    prefs.setText("lastinputloc", "/in");
    // Fills "inputmappingDict" with the mapping's channels, and this record is not counted. The
    // user's choice of a mapping per channel count, in "inputmapping", is counted, as the fourth
    // change below shows.
    ASSERT_TRUE(prefs.loadInputMapping("5.1"));
    ASSERT_TRUE(prefs.loadOutputMapping("7.1"));
    prefs.setList("presetlist", {"AES"});
    prefs.setList("mappingfiles", {"5.1"});
    EXPECT_EQ(prefs.crc(), start);

    // The last two entries set keys that the factory template doesn't have, so the checksum must
    // take in keys it doesn't know and leave out only particular ones.
    const std::vector<std::function<void(Prefs&)>> changes = {
        [](Prefs& p) { p.setText("outformat", "Inbetween"); },
        [](Prefs& p) { p.setText("template", "Stage"); },
        [](Prefs& p) { p.setText("FFmpeg", "/opt/ffmpeg"); },
        [](Prefs& p) { p.setMapText("inputmapping", "6", "Other"); },
        [](Prefs& p) { p.setFlag("verifydeliveries", true); },
        [](Prefs& p) { p.set("futureKey", 1); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Each change works on a fresh copy, so a difference comes from that change alone and
        // prefs itself stays at the start value.
        Prefs copy = prefs;
        changes[i](copy);
        EXPECT_NE(copy.crc(), start) << "change " << i;
    }
    // An unchanged copy has the same checksum, which rules out that copying caused the differences
    // above.
    Prefs same = prefs;
    EXPECT_EQ(same.crc(), start);
}

TEST(PrefsLoad, MappingLoadsKeepFileOrderAndFailuresKeepTheRecord)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    ASSERT_TRUE(prefs.loadInputMapping("7.1"));
    const Json& loaded = prefs.get("inputmappingDict");
    EXPECT_EQ(keysOf(loaded), (std::vector<std::string> {"L", "R", "C", "LFE", "Ls", "Rs", "Lb", "Rb"}));
    EXPECT_EQ(
        loaded.dump(), R"({"L":"L","R":"R","C":"C","LFE":"LFE","Ls":"Ls","Rs":"Rs","Lb":"Rsl","Rb":"Rss"})");

    ASSERT_TRUE(prefs.loadOutputMapping("2.0"));
    // Follows a successful load of "2.0", so the record has known content. The failed load must
    // leave it whole, neither emptied nor half replaced.
    const auto missing = prefs.loadOutputMapping("9.1");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("9.1.json")) << missing.error().toStdString();
    EXPECT_EQ(prefs.get("outputmappingDict").dump(), R"({"L":"L","R":"R"})");

    // A user mapping written in another order keeps that order.
    ASSERT_TRUE(prefs.saveMapping("Back", Json {{"R", "R"}, {"L", "L"}}));
    ASSERT_TRUE(prefs.loadInputMapping("Back"));
    EXPECT_EQ(prefs.get("inputmappingDict").dump(), R"({"R":"R","L":"L"})");
}

TEST(PrefsLoad, SaveMappingOverwritesOnlyWhenAskedAndSavePresetNever)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    // With false as the last argument an existing mapping is kept, here with its 6 channels, and
    // the call still reports success. Without the argument the file is replaced.
    ASSERT_TRUE(prefs.saveMapping("5.1", Json {{"L", "x"}}, false));
    EXPECT_EQ(prefs.readMapping("5.1")->size(), 6u);
    ASSERT_TRUE(prefs.saveMapping("5.1", Json {{"L", "x"}}));
    EXPECT_EQ(prefs.readMapping("5.1")->dump(), R"({"L":"x"})");

    // Success doesn't mean that something was written: AES exists already, so it keeps "-24". Only
    // a name that is not yet taken, such as "New", gets the given record.
    ASSERT_TRUE(prefs.savePreset("AES", Json {{"DB", "-1"}}));
    EXPECT_EQ((*prefs.readPreset("AES"))["DB"], "-24");
    ASSERT_TRUE(prefs.savePreset("New", Json {{"DB", "-1"}}));
    EXPECT_EQ((*prefs.readPreset("New"))["DB"], "-1");
}

TEST(PrefsLoad, SelectingAPresetTakesItsRecordOrKeepsTheCurrentOne)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    ASSERT_TRUE(prefs.savePreset("Quiet", Json {{"DB", "-31"}}));
    ASSERT_TRUE(selectPreset(prefs, "Quiet"));
    EXPECT_EQ(prefs.text("preset"), "Quiet");
    EXPECT_EQ(prefs.get("presetDict").dump(), R"({"DB":"-31"})");

    // A failed selection changes neither "preset" nor "presetDict", so the name and the record in
    // use stay a pair.
    const auto missing = selectPreset(prefs, "Gone");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains("Gone.json")) << missing.error().toStdString();
    EXPECT_EQ(prefs.text("preset"), "Quiet");
    EXPECT_EQ(prefs.get("presetDict").dump(), R"({"DB":"-31"})");
}

TEST(PrefsLoad, NamesThatLeaveTheirFolderAreRefused)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    // Covers both separators on every platform, even where a backslash is allowed in file names,
    // and the two dot names. "../escape" inside the presets or mappings folder would end up as
    // escape.json in the data folder itself, which is checked after the loop.
    for (const QString name : {"../escape", "a/b", "a\\b", "..", "."}) {
        EXPECT_FALSE(prefs.saveMapping(name, Json {{"L", "L"}})) << name.toStdString();
        EXPECT_FALSE(prefs.savePreset(name, Json {{"DB", "-1"}})) << name.toStdString();
        EXPECT_FALSE(prefs.readPreset(name)) << name.toStdString();
        // The setter takes the name as it is; the refusal comes only from savetemplate().
        prefs.setText("template", name);
        EXPECT_FALSE(prefs.savetemplate()) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(data.path() + "/escape.json"));
}

TEST(PrefsLoad, DataFolderPathsAreResolved)
{
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/real");
    ASSERT_TRUE(QFile::link(root.path() + "/real", root.path() + "/link"));
    // The path runs through a link and a "." part, and its last folder does not exist yet. Nothing
    // is created until loadprefs() is called.
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), root.path() + "/link/./Tonvale");
    prefs.loadprefs();
    // Put together from the root, which exists, because canonicalFilePath() returns an empty
    // string for a missing path.
    const QString real = QFileInfo(root.path()).canonicalFilePath() + "/real/Tonvale";
    EXPECT_EQ(prefs.dataFolder(), real);
    EXPECT_EQ(prefs.text("prefpath"), real);
    EXPECT_EQ(prefs.text("templatepath"), real + "/templates");
    EXPECT_TRUE(QFileInfo::exists(real + "/templates/Default.json"));
}

TEST(PrefsLoad, TypedAccessorsTolerateWrongTypes)
{
    // loadprefs() is not called, so the folder is never needed; the version is the one given to
    // the constructor.
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), QStringLiteral("/nonexistent/never-written"));
    prefs.set("n", 5);
    // list() picks the texts and ints() the whole numbers, each skipping the rest, and true
    // doesn't count as 1. 4000000000 is above the int range and is held at 2147483647.
    prefs.set("mixed", Json::array({"a", 1, true, -3, "b", 4000000000LL}));
    prefs.set("map", Json {{"6", 5}, {"2", "2.0"}});
    // A value of the wrong type reads the same as a missing one: empty text, false or an empty
    // list. A caller that must tell them apart needs has() or get().
    EXPECT_EQ(prefs.text("n"), "");
    EXPECT_EQ(prefs.text("absent"), "");
    EXPECT_FALSE(prefs.flag("n"));
    EXPECT_FALSE(prefs.isFlag("n"));
    EXPECT_TRUE(prefs.list("n").isEmpty());
    EXPECT_EQ(prefs.list("mixed"), (QStringList {"a", "b"}));
    EXPECT_EQ(prefs.ints("mixed"), (std::vector<int> {1, -3, 2147483647}));
    EXPECT_EQ(prefs.mapText("map", "6"), "");
    EXPECT_EQ(prefs.mapText("map", "2"), "2.0");
    EXPECT_EQ(prefs.mapText("n", "2"), "");
    EXPECT_TRUE(prefs.get("absent").is_null());
    EXPECT_EQ(prefs.text("version"), "3.2.8");
    prefs.remove("n");
    EXPECT_FALSE(prefs.has("n"));
}

TEST(PrefsLoad, TheLimitingBudgetIsHeldByATemplateOnlyOnceSetAndAWrongOneIsNotUsed)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    const QString folder = data.path() + "/templates/";
    EXPECT_FALSE(fileJson(folder + "Default.json").contains("limitmaxreduction"));
    EXPECT_FALSE(fileJson(folder + "Default.json").contains("limitmaxshare"));
    // The template holds neither key, so both parts of the budget are defaults: 6.0 for
    // "limitmaxreduction" and 10.0 for "limitmaxshare". Each can be set alone; "3" for the first
    // gives 3.0 and leaves 10.0.
    EXPECT_EQ(limitingbudget::of(prefs), (LimitingBudget {6.0, 10.0}));

    prefs.setText("limitmaxreduction", "3");
    prefs.setText("template", "Tight");
    ASSERT_TRUE(prefs.savetemplate());
    EXPECT_EQ(fileJson(folder + "Tight.json")["limitmaxreduction"], "3");
    EXPECT_FALSE(fileJson(folder + "Tight.json").contains("limitmaxshare"));

    // A template without them brings the defaults back; one with them, its own.
    prefs.loadtemplate("Default");
    EXPECT_EQ(limitingbudget::of(prefs), (LimitingBudget {6.0, 10.0}));
    prefs.loadtemplate("Tight");
    EXPECT_EQ(limitingbudget::of(prefs), (LimitingBudget {3.0, 10.0}));
    EXPECT_TRUE(prefs.takeProblems().isEmpty());

    // Edited by hand: a text that is no bound, or no text, is told and not used.
    Json edited = fileJson(folder + "Tight.json");
    edited["limitmaxreduction"] = "eleven";
    // A number where a text is expected. It equals neither default nor any earlier value, so using
    // it by mistake would show in the budget.
    edited["limitmaxshare"] = 12;
    ASSERT_TRUE(writeSettingsFile(folder + "Edited.json", edited));
    prefs.loadtemplate("Edited");
    EXPECT_EQ(limitingbudget::of(prefs), (LimitingBudget {6.0, 10.0}));
    const QStringList problems = prefs.takeProblems();
    // The two wrong values lead to a single message, which quotes the unusable text and names the
    // template it came from.
    ASSERT_EQ(problems.size(), 1) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.front().contains("not \"eleven\"")) << problems.front().toStdString();
    EXPECT_TRUE(problems.front().contains("\"Edited\"")) << problems.front().toStdString();
}
