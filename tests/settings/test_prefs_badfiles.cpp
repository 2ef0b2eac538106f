/*
 * Damages the files of a settings folder by hand and then starts the store again to see what it
 * makes of them. Most tests follow one path: a data folder is set up, bytes are written straight
 * to disk, restart() loads them, and values, file bytes and reported problems are compared. The
 * flag zip is the marker: UserData sets it to true and the factory template has it false, so its
 * value tells whose template was loaded. takeProblems and takeNotices hand over what the load had
 * to say.
 */
#include "settings/prefs.h"
#include "settings/testfiles.h"
#include "support/foldersnapshot.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct BadFile {
    const char* what;
    QByteArray bytes;
};

// Files that are not a JSON object at all.
std::vector<BadFile> unreadableFiles()
{
    // The list, the number and the text are valid JSON, so parsing alone does not refuse them; the
    // store must also check for an object. The garbage row gives its length, 18, because the zero
    // byte inside would end a plain C string early. The last row opens 100000 lists and closes
    // none, which is hard on a parser that recurses.
    return {
        {"truncated", R"({"version": "3.2.8", "templ)"},
        {"garbage", QByteArray("\xff\xfe garbage \x00 bytes", 18)},
        {"empty", ""},
        {"list", "[1, 2]"},
        {"number", "42"},
        {"text", R"("Default")"},
        {"invalid UTF-8", "{\"template\": \"\xff\"}"},
        {"deeply nested", QByteArray(100000, '[')},
    };
}

bool anyFileNamed(const QString& root, const QString& name)
{
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (QFileInfo(it.next()).fileName() == name)
            return true;
    }
    return false;
}

// A data folder whose Default template and a second template carry user changes.
struct UserData {
    TempDataFolder data;
    QByteArray defaultTemplate;
    QByteArray stage;

    // The second save runs after a change of name alone, so Stage is written with zip on as well.
    // The choice of Stage is not saved in preferences.json, so a restart comes back to Default.
    UserData()
    {
        Prefs& prefs = data.prefs();
        prefs.setFlag("zip", true);
        EXPECT_TRUE(prefs.savetemplate());
        prefs.setText("template", "Stage");
        EXPECT_TRUE(prefs.savetemplate());
        defaultTemplate = bytesOf(file("templates/Default.json"));
        stage = bytesOf(file("templates/Stage.json"));
    }
    QString file(const QString& name) const { return data.path() + "/" + name; }
};

} // namespace

TEST(PrefsBadFiles, UnreadablePreferencesFileKeepsTheUsersTemplates)
{
    for (const BadFile& bad : unreadableFiles()) {
        SCOPED_TRACE(bad.what);
        UserData user;
        writeBytes(user.file("preferences.json"), bad.bytes);
        Prefs& prefs = user.data.restart();

        // The name of the chosen template was lost with the file, so the choice goes back to
        // Default while its contents stay the user's.
        EXPECT_EQ(prefs.text("template"), "Default");
        EXPECT_TRUE(prefs.flag("zip")); // loaded from the user's own Default
        EXPECT_EQ(bytesOf(user.file("templates/Default.json")), user.defaultTemplate);
        EXPECT_EQ(bytesOf(user.file("templates/Stage.json")), user.stage);
        EXPECT_EQ(prefs.list("presetlist").size(), 27);
        EXPECT_EQ(prefs.text("preset"), "AES");
        const auto rewritten = readSettingsFile(user.file("preferences.json"));
        ASSERT_TRUE(rewritten);
        EXPECT_EQ((*rewritten)["version"], "3.2.8");
        const QStringList problems = prefs.takeProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains("preferences.json")) << problems[0].toStdString();
    }
}

// Preferences lost (deleted, or left out of a copy): the user's own templates,
// presets and mappings are used, only the factory files that are missing are
// written, and the load says so. A read-only load writes nothing.
TEST(PrefsBadFiles, MissingPreferencesWriteOnlyTheMissingFactoryFiles)
{
    const struct {
        const char* what;
        QStringList removed;
        const char* told;
    } cases[] = {
        {"preferences only", {}, "your templates, presets and mappings are used as they are"},
        {"and some factory files",
            {"templates/Default.json", "presets/AES.json", "mappings/5.1.json", "mappings/7.1.json"},
            "the factory files that were missing (the template \"Default\", 2 mappings)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserData user;
        QFile::remove(user.file("preferences.json"));
        for (const QString& gone : c.removed)
            ASSERT_TRUE(QFile::remove(user.file(gone)));
        writeBytes(user.file("presets/Mine.json"), R"({"DB": "-16"})");
        // Taken after the removals, so kept holds just the files that the load must leave as they
        // are.
        const auto kept = folderSnapshot(user.data.path());

        auto readOnly = std::make_unique<Prefs>(QString::fromLatin1(Prefs::kVersion), user.data.path());
        // Must come before loadprefs, which would otherwise write the missing files, as the
        // restart below does.
        readOnly->setReadOnly(true);
        readOnly->loadprefs();
        EXPECT_EQ(folderSnapshot(user.data.path()), kept);
        EXPECT_TRUE(readOnly->takeNotices().isEmpty());
        EXPECT_EQ(readOnly->flag("zip"), c.removed.isEmpty()); // the user's own Default, where it is

        Prefs& prefs = user.data.restart();
        const auto after = folderSnapshot(user.data.path());
        // The loop runs over the old files, so new ones are allowed but a changed or vanished one
        // fails.
        for (auto it = kept.begin(); it != kept.end(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        // A missing template or mapping comes back, a missing factory preset does not: the
        // expected notice counts the template and 2 mappings and leaves AES.json out.
        for (const QString& gone : c.removed)
            EXPECT_EQ(after.contains(gone), !gone.startsWith("presets/")) << gone.toStdString();
        EXPECT_TRUE(after.contains("preferences.json"));
        EXPECT_EQ(prefs.flag("zip"), c.removed.isEmpty());
        EXPECT_EQ(prefs.text("template"), "Default");
        EXPECT_TRUE(prefs.takeProblems().isEmpty());
        const QStringList notices = prefs.takeNotices();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].startsWith(
            "No preferences were found in " + QDir::toNativeSeparators(user.data.path())))
            << notices[0].toStdString();
        EXPECT_TRUE(notices[0].contains(c.told)) << notices[0].toStdString();
    }
}

TEST(PrefsBadFiles, PreferencesOfTheWrongShapeAreRepaired)
{
    const struct {
        const char* what;
        QByteArray bytes;
        bool upgrade; // a version that is not this one's text rewrites Default
    } cases[] = {
        {"wrong types",
            R"({"version": "3.2.8", "template": [1], "FFmpeg": {}, "FFprobe": 5, "presetlist": "x",
                           "templatepath": 7, "presetpath": null})",
            false},
        {"template object", R"({"version": "3.2.8", "template": {"a": 1}})", false},
        {"template leaves the folder", R"({"version": "3.2.8", "template": "../../escape"})", false},
        {"template empty", R"({"version": "3.2.8", "template": ""})", false},
        {"version a number", R"({"version": 3.28, "template": "Stage"})", true},
        {"no keys", "{}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserData user;
        writeBytes(user.file("preferences.json"), c.bytes);
        Prefs& prefs = user.data.restart();

        EXPECT_EQ(prefs.text("template"), "Default");
        // With upgrade set, Default is written again from factory values and the user's zip is
        // gone; Stage keeps its bytes either way.
        EXPECT_EQ(prefs.flag("zip"), !c.upgrade);
        EXPECT_EQ(bytesOf(user.file("templates/Stage.json")), user.stage);
        EXPECT_FALSE(prefs.text("FFmpeg").isEmpty());
        EXPECT_FALSE(prefs.text("FFprobe").isEmpty());
        EXPECT_EQ(prefs.list("presetlist").size(), 27);
        // Seen from the templates folder, ../../escape.json would land beside the data folder, so
        // the search starts one level above it.
        EXPECT_FALSE(anyFileNamed(QFileInfo(user.data.path()).path(), "escape.json"));
        ASSERT_TRUE(prefs.saveprefs());
        const auto saved = readSettingsFile(user.file("preferences.json"));
        ASSERT_TRUE(saved);
        for (const char* field : {"version", "templatepath", "FFmpeg", "FFprobe", "template", "presetpath"})
            EXPECT_TRUE((*saved)[field].is_string()) << field;
        EXPECT_TRUE((*saved)["presetlist"].is_array());
    }
}

TEST(PrefsBadFiles, UnreadableTemplateIsKeptWhileFactoryValuesAreUsed)
{
    for (const BadFile& bad : unreadableFiles()) {
        SCOPED_TRACE(bad.what);
        UserData user;
        writeBytes(user.file("templates/Stage.json"), bad.bytes);
        // The bad file is already in place when Stage is chosen in the old store and saved, so the
        // restart meets both. saveprefs must leave the template file alone, as the byte check
        // further down shows.
        user.data.prefs().setText("template", "Stage");
        ASSERT_TRUE(user.data.prefs().saveprefs());
        Prefs& prefs = user.data.restart();

        EXPECT_EQ(prefs.text("template"), "Stage");
        EXPECT_FALSE(prefs.flag("zip"));
        EXPECT_EQ(prefs.get("presetDict"), Prefs::factoryTemplate()["presetDict"]);
        EXPECT_EQ(bytesOf(user.file("templates/Default.json")), user.defaultTemplate);
        EXPECT_EQ(bytesOf(user.file("templates/Stage.json")), bad.bytes);
        const QStringList problems = prefs.takeProblems();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_TRUE(problems[0].contains("Stage.json")) << problems[0].toStdString();
        EXPECT_TRUE(problems[0].contains("left as it is until you save")) << problems[0].toStdString();

        // Loading it again (the picker, the mapping dialog's Cancel) keeps it too.
        prefs.loadtemplate("Stage");
        prefs.loadprefs();
        EXPECT_EQ(bytesOf(user.file("templates/Stage.json")), bad.bytes);
    }
}

TEST(PrefsBadFiles, TemplateFieldsOfTheWrongShapeTakeFactoryValues)
{
    UserData user;
    // Nearly all fields here have the wrong type or length: mainPos holds two numbers where the
    // factory has four, and columnwidth holds texts. outformat is right and must survive, which
    // shows that the repair works field by field and does not throw the whole template away.
    const QByteArray stored = R"({
        "presetDict": "abc", "mainPos": [1, 2], "columnwidth": ["a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"],
        "inputmapping": 5, "outformatlist": "x", "patchlist": 3, "mappingfiles": 7, "polyInputName": {"2": 5},
        "zip": "yes", "colorsystem": 25, "skipstart": null, "inputmappingDict": [], "outputmappingDict": {"L": {}},
        "FFmpeg": "/elsewhere/ffmpeg", "version": "1.0", "template": "Other",
        "outformat": "32 bits Wave interleaved", "mainPosOld": [1, 2]
    })";
    writeBytes(user.file("templates/Default.json"), stored);
    // Read before the restart, so that the template's own FFmpeg path can be shown to have had no
    // effect.
    const QString ffmpeg = user.data.prefs().text("FFmpeg");
    Prefs& prefs = user.data.restart();

    const Json factory = Prefs::factoryTemplate();
    for (const char* field :
        {"presetDict", "mainPos", "columnwidth", "inputmapping", "outformatlist", "patchlist",
            "polyInputName", "zip", "colorsystem", "skipstart", "inputmappingDict", "outputmappingDict"})
        EXPECT_EQ(prefs.get(field), factory[field]) << field;
    EXPECT_EQ(prefs.text("outformat"), "32 bits Wave interleaved");
    EXPECT_EQ(prefs.ints("mainPos"), (std::vector<int> {22, 22, 820, 1420}));
    EXPECT_EQ(prefs.list("mappingfiles").size(), 4);
    EXPECT_EQ(prefs.get("mainPosOld").dump(), "[1,2]"); // unknown: carried as it is
    // A template never sets the preference keys.
    EXPECT_EQ(prefs.text("FFmpeg"), ffmpeg);
    EXPECT_EQ(prefs.text("template"), "Default");
    EXPECT_EQ(prefs.text("version"), "3.2.8");
    EXPECT_EQ(bytesOf(user.file("templates/Default.json")), stored); // no write on a normal start
}

TEST(PrefsBadFiles, BadPresetAndMappingFilesAreReportedAndKept)
{
    std::vector<BadFile> files = unreadableFiles();
    // This row is a JSON object, yet a mapping whose tag is a number must be refused. For the
    // preset of the same bytes the result of readPreset is left open.
    files.push_back({"tag not text", R"({"L": 5, "R": "R"})"});
    for (const BadFile& bad : files) {
        SCOPED_TRACE(bad.what);
        TempDataFolder data;
        writeBytes(data.path() + "/presets/Bad.json", bad.bytes);
        writeBytes(data.path() + "/mappings/Bad.json", bad.bytes);
        writeBytes(data.path() + "/mappings/5.1.json", bad.bytes);
        Prefs& prefs = data.restart();
        // A good mapping goes in first, so there is something to lose: the failed loads of Bad and
        // 5.1 below must leave it unchanged.
        ASSERT_TRUE(prefs.loadInputMapping("7.1"));
        const Json before = prefs.get("inputmappingDict");

        const auto preset = prefs.readPreset("Bad");
        const auto mapping = prefs.readMapping("Bad");
        // QByteArray compares the text; two plain char pointers would be compared by address.
        const bool isObject = QByteArray(bad.what) == "tag not text";
        if (!isObject) {
            ASSERT_FALSE(preset);
            EXPECT_TRUE(preset.error().contains("presets/Bad.json")) << preset.error().toStdString();
            EXPECT_TRUE(preset.error().contains("could not be read")
                || preset.error().contains("is not a JSON object"))
                << preset.error().toStdString();
        }
        ASSERT_FALSE(mapping);
        EXPECT_TRUE(mapping.error().contains("mappings/Bad.json")) << mapping.error().toStdString();
        EXPECT_FALSE(prefs.loadInputMapping("Bad"));
        // 5.1 is a factory name, but a broken file of that name is refused rather than replaced by
        // the factory mapping.
        EXPECT_FALSE(prefs.loadInputMapping("5.1"));
        EXPECT_EQ(prefs.get("inputmappingDict"), before);

        // The list goes by the files in the folder, not by whether they can be read.
        EXPECT_TRUE(prefs.list("presetlist").contains("Bad"));
        EXPECT_EQ(bytesOf(data.path() + "/presets/Bad.json"), bad.bytes);
        EXPECT_EQ(bytesOf(data.path() + "/mappings/Bad.json"), bad.bytes);
        EXPECT_EQ(bytesOf(data.path() + "/mappings/5.1.json"), bad.bytes);
    }
}

TEST(PrefsBadFiles, ReasonsNameTheFile)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    QDir().mkpath(data.path() + "/presets/Folder.json");
    // Reading /dev/zero never comes to an end, so the store has to look at the kind of file before
    // it reads, or the test would hang.
    ASSERT_TRUE(QFile::link("/dev/zero", data.path() + "/presets/Device.json"));
    writeBytes(data.path() + "/presets/List.json", "[]");

    const struct {
        QString name;
        QString reason;
    } cases[] = {
        {"Nope", "The preset file \"%1/presets/Nope.json\" could not be read: the file does not exist."},
        {"Folder", "The preset file \"%1/presets/Folder.json\" could not be read: it is a folder."},
        {"List", "The preset file \"%1/presets/List.json\" is not a JSON object."},
        {"Device", "The preset file \"%1/presets/Device.json\" could not be read: it is not a regular file."},
    };
    for (const auto& c : cases) {
        const auto read = prefs.readPreset(c.name);
        ASSERT_FALSE(read);
        // chopped(8) takes /presets off the end, which leaves the data folder for %1.
        EXPECT_EQ(read.error(), c.reason.arg(prefs.presetsFolder().chopped(8)));
    }
    // A new load lists the folder again; entries that are not regular files must stay out although
    // their names end in .json.
    const QStringList listed = data.restart().list("presetlist");
    EXPECT_FALSE(listed.contains("Folder"));
    EXPECT_FALSE(listed.contains("Device"));
}

TEST(PrefsBadFiles, FailedWritesAreReportedAndLeaveNoHalfFiles)
{
    UserData user;
    // A folder in the file's place makes the write fail without any change to permissions.
    QDir().mkpath(user.file("templates/Blocked.json"));
    Prefs& prefs = user.data.prefs();
    prefs.setText("template", "Blocked");
    const Status saved = prefs.savetemplate();
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().contains("templates/Blocked.json")) << saved.error().toStdString();
    // QDir::Files leaves out the Blocked folder, so this list would show a temporary file that the
    // failed save left behind.
    EXPECT_EQ(
        QDir(user.file("templates")).entryList(QDir::Files), (QStringList {"Default.json", "Stage.json"}));

    // A preferences "file" that is a folder: the store carries on and says so.
    QFile::remove(user.file("preferences.json"));
    QDir().mkpath(user.file("preferences.json"));
    Prefs& next = user.data.restart();
    EXPECT_EQ(next.text("template"), "Default");
    EXPECT_TRUE(next.flag("zip"));
    EXPECT_EQ(next.takeProblems().size(), 2); // unreadable, then not written
}

TEST(PrefsBadFiles, FoldersThatCannotBeMadeAreReported)
{
    TempDataFolder data(false);
    QDir().mkpath(data.path());
    // A plain file has the name that the templates folder needs, so making the folder fails.
    writeBytes(data.path() + "/templates", "a file, not a folder");
    Prefs& prefs = data.restart();
    EXPECT_EQ(prefs.text("template"), "Default");
    EXPECT_EQ(prefs.text("preset"), "AES");
    EXPECT_EQ(prefs.get("presetDict"), Prefs::factoryTemplate()["presetDict"]);
    const QStringList problems = prefs.takeProblems();
    // The number of problems is left open; the first one must be about the folder.
    ASSERT_FALSE(problems.isEmpty());
    EXPECT_TRUE(problems[0].contains("could not be created")) << problems[0].toStdString();
    // The file in the way must not be removed to make room.
    EXPECT_EQ(bytesOf(data.path() + "/templates"), "a file, not a folder");
}
