/*
 * Checks what a first start in an empty data folder leaves on disk and in memory, byte for byte
 * where the text matters, and that a second start changes none of those files. The tests that
 * touch the disk each build their own TempDataFolder, whose plain construction has already written
 * the settings, so the files can be read at once. Expected file texts stand here as literals,
 * while the factory tables come from static Prefs functions and need no folder. restart() gives a
 * Prefs loaded from the same folder again, which is how the last test tells what was stored from
 * what was only in memory.
 */
#include "settings/prefs.h"
#include "settings/testfiles.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Lists files and folders together, hidden ones included, so a stray file makes a comparison fail
// as surely as a missing one. The order is by whole file name: "7.1.2.json" comes before
// "7.1.json" because "2" sorts before "j".
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Compared byte for byte, so key order, the four-space indent and the missing final newline all
// count. The levels are texts, not numbers.
const char* const kAes = R"({
    "DB": "-24",
    "M": "",
    "S": "",
    "LRA": "",
    "TP": "-1",
    "DIFF": "0.5",
    "maxcorrection": "20",
    "warnMono": false,
    "gated": false
})";

// The json delimiter is needed because the text itself contains )" in names such as "stereo (L
// R)", which would end a plain raw literal. There is no "mappingfiles" key here; that one appears
// only once savetemplate() has rewritten the file. The embedded presetDict has no "gated" entry
// either, unlike the AES preset file.
const char* const kDefaultTemplate = R"json({
    "colorsystem": "25",
    "fbsfromfilename": true,
    "fps23976": "_23.976fps",
    "fps24": "_24fps",
    "fps25": "_25fps",
    "fps30": "_30fps",
    "fps2997": "_29.97fps",
    "fps2997d": "_29.97dffps",
    "fps47952": "_47.952fps",
    "fps48": "_48fps",
    "fps50": "_50fps",
    "fps5994": "_59.94fps",
    "fps5994d": "_59.94dffps",
    "fps60": "_60fps",
    "lastloc": "",
    "lastinputloc": "",
    "testmodus": false,
    "sourceSub": true,
    "retainSub": false,
    "exportTxt": true,
    "openreport": true,
    "onlyfatal": true,
    "exportLocators": false,
    "skipstart": "0",
    "skipend": "0",
    "addmixdown": true,
    "stereoalwayspoly": true,
    "addmappingname": true,
    "skipexisting": true,
    "placeinsub": true,
    "overwriteExisting": true,
    "zip": false,
    "patchlist": [
        true,
        true,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false,
        false
    ],
    "mainPos": [
        22,
        22,
        820,
        1420
    ],
    "columnwidth": [
        459,
        92,
        92,
        64,
        44,
        40,
        63,
        74,
        106,
        109,
        99,
        98
    ],
    "preset": "AES",
    "presetDict": {
        "DB": "-24",
        "M": "",
        "S": "",
        "LRA": "",
        "TP": "-1",
        "DIFF": "0.5",
        "maxcorrection": "20",
        "warnMono": false
    },
    "inputmapping": {
        "2": "2.0",
        "6": "5.1",
        "8": "7.1",
        "10": "7.1.2"
    },
    "outputmapping": {
        "2": "2.0",
        "6": "5.1",
        "8": "7.1",
        "10": "7.1.2"
    },
    "inputmappingDict": {},
    "outputmappingDict": {},
    "polyInputName": {
        "2": "stereo (L R)",
        "6": "5.1 ITU (L R C LFE Ls Rs)",
        "8": "7.1 DTS1 (L C R Ls Rs Lr Rr LFE)",
        "10": "7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)",
        "video": "Stereo (L R)"
    },
    "polyOutputName": {
        "2": "stereo (L R)",
        "6": "5.1 ITU (L R C LFE Ls Rs)",
        "8": "7.1 DTS1 (L C R Ls Rs Lr Rr LFE)",
        "10": "7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)",
        "video": "Stereo (L R)"
    },
    "outformat": "24 bits Wave interleaved",
    "outformatlist": [
        "24 bits Wave interleaved",
        "24 bits Wave (multi) mono",
        "32 bits Wave interleaved",
        "32 bits Wave (multi) mono",
        "Inbetween"
    ],
    "applytoother": false,
    "measureonly": "_PM_Nearfield",
    "dialoguestem": "DX, DIA, DIAL",
    "nocorrectionif": false,
    "nocorrection": "_Theatrical",
    "nocorrection_if_not": "",
    "orphanpolicy": "Measure & correct",
    "valuestofilename": false,
    "latency": "0"
})json";

} // namespace

TEST(PrefsFirstStart, WritesExactlyTheFactoryFiles)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    // Prefs reports resolved paths, and the temporary folder may itself be reached through a link,
    // so the expected paths must start from the canonical one.
    const QString root = QFileInfo(data.path()).canonicalFilePath();

    EXPECT_EQ(entries(root), (QStringList {"mappings", "preferences.json", "presets", "templates"}));
    EXPECT_EQ(entries(root + "/templates"), QStringList {"Default.json"});
    QStringList presets;
    // Kept in a variable because items() only refers to the object it is called on; looping over
    // the items of a temporary would leave that reference dangling.
    const Json factory = Prefs::factoryPresets();
    for (const auto& item : factory.items())
        presets << QString::fromStdString(item.key()) + ".json";
    // The table has its own order, so it is sorted to match the folder listing. The suffix has to
    // be on before sorting: "EBU R128 S1 (S).json" precedes "EBU R128.json" since a space sorts
    // before a dot, while the bare names sort the other way round.
    presets.sort();
    EXPECT_EQ(entries(root + "/presets"), presets);
    EXPECT_EQ(presets.size(), 27);
    EXPECT_EQ(entries(root + "/mappings"), (QStringList {"2.0.json", "5.1.json", "7.1.2.json", "7.1.json"}));

    EXPECT_EQ(prefs.text("template"), "Default");
    EXPECT_EQ(prefs.text("preset"), "AES");
    EXPECT_EQ(prefs.text("version"), "3.2.8");
    // The order is case-sensitive, with capitals first, which is why "Adstream" comes after
    // "ATSC".
    EXPECT_EQ(prefs.list("presetlist").mid(0, 6),
        (QStringList {"AES", "AGCOM 219-9-CSP", "ARIB TR-B32", "ATSC A-85", "Adstream UK and Ireland",
            "Austria, Germany, Switzerland"}));
    // Only the set of names matters here, so a sorted copy is compared. Without the suffix "7.1"
    // now comes before "7.1.2".
    QStringList mappings = prefs.list("mappingfiles");
    mappings.sort();
    EXPECT_EQ(mappings, (QStringList {"2.0", "5.1", "7.1", "7.1.2"}));
    EXPECT_EQ(prefs.get("polymapdict"), Prefs::layoutTable());
    EXPECT_EQ(prefs.text("prefpath"), root);
    EXPECT_EQ(prefs.text("templatepath"), root + "/templates");
    EXPECT_EQ(prefs.text("presetpath"), root + "/presets");
    EXPECT_EQ(prefs.text("mappingpath"), root + "/mappings");
    EXPECT_EQ(prefs.getPresetPath(), root + "/presets");
    EXPECT_TRUE(prefs.takeProblems().isEmpty());
}

TEST(PrefsFirstStart, FactoryPresetAndTemplateTextsAreExact)
{
    TempDataFolder data;
    EXPECT_EQ(bytesOf(data.path() + "/presets/AES.json").toStdString(), kAes);
    EXPECT_EQ(bytesOf(data.path() + "/templates/Default.json").toStdString(), kDefaultTemplate);
    EXPECT_EQ(
        bytesOf(data.path() + "/mappings/2.0.json"), QByteArray("{\n    \"L\": \"L\",\n    \"R\": \"R\"\n}"));
}

// The file stores "presetlist" as an empty array although the list in memory is filled after the
// same start, so the stored value must not be taken for the presets on offer.
TEST(PrefsFirstStart, PreferencesFileHoldsTheSevenKeys)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    // One arg() call with three values replaces all markers in a single pass. Chained calls would
    // also replace a "%2" that happened to be part of the folder's path.
    const QString expected
        = QStringLiteral("{\n"
                         "    \"version\": \"3.2.8\",\n"
                         "    \"templatepath\": \"%1/templates\",\n"
                         "    \"FFmpeg\": \"%2\",\n"
                         "    \"FFprobe\": \"%3\",\n"
                         "    \"template\": \"Default\",\n"
                         "    \"presetpath\": \"%1/presets\",\n"
                         "    \"presetlist\": []\n"
                         "}")
              .arg(QFileInfo(data.path()).canonicalFilePath(), prefs.text("FFmpeg"), prefs.text("FFprobe"));
    EXPECT_EQ(bytesOf(data.path() + "/preferences.json"), expected.toUtf8());

    // On this system the tools come from PATH, else from the data folder.
    for (const QString tool : {"ffmpeg", "ffprobe"}) {
        // Repeating the lookup makes the test hold on machines with and without the tools:
        // findExecutable() returns an empty string when nothing is found, and the expected text is
        // then the path below the data folder.
        const QString onPath = QStandardPaths::findExecutable(tool);
        const QString field = tool == "ffmpeg" ? "FFmpeg" : "FFprobe";
        EXPECT_EQ(prefs.text(field), onPath.isEmpty() ? prefs.dataFolder() + "/FFmpeg/" + tool : onPath);
    }
}

TEST(PrefsFirstStart, FactoryTablesHoldTheirExactTexts)
{
    const Json presets = Prefs::factoryPresets();
    // Stops the test here on a wrong size, because begin() and prev(end()) below need a filled
    // table.
    ASSERT_EQ(presets.size(), 27u);
    EXPECT_EQ(presets.begin().key(), "Adstream UK and Ireland");
    EXPECT_EQ(std::prev(presets.end()).key(), "Youtube");
    // "-1.0" and "-1" are different texts for the same level, and the presets must keep each
    // spelling. The table is const, so a key looked up this way has to exist.
    EXPECT_EQ(presets["Adstream UK and Ireland"]["TP"], "-1.0");
    EXPECT_EQ(presets["EBU R128"]["TP"], "-1");
    EXPECT_EQ(presets["Austria, Germany, Switzerland"]["M"], "+8");
    EXPECT_EQ(presets["Internet"]["TP"], "-1.5");
    EXPECT_EQ(presets["Spotify"]["TP"], "0");
    EXPECT_EQ(presets["EBU R128 S1 (S)"]["S"], "-18");
    for (const auto& item : presets.items()) {
        const Json& p = item.value();
        EXPECT_EQ(p["maxcorrection"], "20") << item.key();
        EXPECT_EQ(p["gated"], false) << item.key();
        EXPECT_EQ(p["warnMono"], false) << item.key();
    }

    EXPECT_EQ(Prefs::factoryTemplate()["fps5994d"], "_59.94dffps");
    // Comparing the dump fixes the order of the channels as well as their names, including Lb and
    // Rb, which map to Rsl and Rss.
    EXPECT_EQ(Prefs::factoryMappings()["7.1"].dump(),
        R"({"L":"L","R":"R","C":"C","LFE":"LFE","Ls":"Ls","Rs":"Rs","Lb":"Rsl","Rb":"Rss"})");

    const Json layouts = Prefs::layoutTable();
    ASSERT_EQ(layouts.size(), 15u);
    // Channel count by the first word of a layout name. at() throws for a word not listed, so a
    // new kind of layout needs an entry here.
    const std::map<std::string, size_t> channels
        = {{"Mono", 1}, {"Stereo", 2}, {"5.1", 6}, {"7.1", 8}, {"7.1.2", 10}};
    for (const auto& item : layouts.items()) {
        // "7.1 SDDS1 (L Lc C Rc R Ls Rs LFE)" gives "7.1" and so 8 channels. A name without a
        // space is taken whole, since find() then returns npos.
        const std::string kind = item.key().substr(0, item.key().find(' '));
        EXPECT_EQ(item.value().size(), channels.at(kind)) << item.key();
    }
    // The channel names are not simply the words of the label: Lc and Rc in the name are Lr and Rr
    // in the list.
    EXPECT_EQ(
        layouts["7.1 SDDS1 (L Lc C Rc R Ls Rs LFE)"].dump(), R"(["L","Lr","C","Rr","R","Ls","Rs","LFE"])");
    EXPECT_EQ(layouts["7.1.2 NM (L R C LFE Lsr Rsr Ls Rs Lts Rts)"].dump(),
        R"(["L","R","C","LFE","Lsr","Rsr","Ls","Rs","Lts","Rts"])");
    EXPECT_EQ(std::prev(layouts.end()).key(), "7.1.2 NM (L R C LFE Lsr Rsr Ls Rs Lts Rts)");
}

TEST(PrefsFirstStart, NextStartWritesNothingAndSavesAreStable)
{
    TempDataFolder data;
    QMap<QString, QByteArray> before;
    // The empty entry stands for the data folder itself, so preferences.json is recorded under
    // "/preferences.json". The keys are paths below the folder and can be appended to data.path()
    // again later.
    for (const QString sub : {"", "/templates", "/presets", "/mappings"}) {
        for (const QString& name : QDir(data.path() + sub).entryList(QDir::Files))
            before[sub + "/" + name] = bytesOf(data.path() + sub + "/" + name);
    }
    Prefs& prefs = data.restart();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(bytesOf(data.path() + it.key()), it.value()) << it.key().toStdString();

    ASSERT_TRUE(prefs.savetemplate());
    // The first save already differs from the factory text, as it adds "mappingfiles", so its own
    // output is the baseline. Loading and saving that once more must give the same bytes, which
    // shows that a round trip adds, drops and reorders nothing.
    const QByteArray saved = bytesOf(data.path() + "/templates/Default.json");
    ASSERT_TRUE(data.restart().savetemplate());
    EXPECT_EQ(bytesOf(data.path() + "/templates/Default.json"), saved);
    // The template file never holds a preference key.
    const auto stored = readSettingsFile(data.path() + "/templates/Default.json");
    ASSERT_TRUE(stored);
    for (const QString& field : Prefs::preferenceKeys())
        EXPECT_FALSE(stored->contains(field.toStdString())) << field.toStdString();
    EXPECT_TRUE(stored->contains("mappingfiles"));
}
