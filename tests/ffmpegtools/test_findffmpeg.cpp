/*
 * Exercises FindFFmpeg from the start-up check through download and installation to picking a tool
 * by hand. The fixture joins real preferences in a temporary folder, a scripted prompter, a
 * recording platform and the local HTTPS server. A test sets the system name, the saved paths and
 * the download locations first, then makes one call on findff and reads the outcome from the
 * preferences, the folders and the recorded prompts. The real ffmpeg and ffprobe must be on the
 * PATH, since several tests need tools that run.
 */
#include "ffmpegtools/findffmpeg.h"
#include "ffmpegtools/platformcalls.h"
#include "httpsfixture.h"
#include "settings/prefs.h"
#include "support/scriptedprompter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace httpstest;

namespace {

// Stands in for the calls that cannot run here and keeps their argument lists.
class FakePlatform : public PlatformCalls {
public:
    QString system = QStringLiteral("Linux");
    struct Call {
        QString program;
        QStringList arguments;
        bool hidden = false;
    };
    std::vector<Call> calls;

    // Read at call time, so a test can choose the system after findff has been built.
    QString systemName() const override { return system; }
    bool run(const QString& program, const QStringList& arguments, bool hidden) override
    {
        // Reports success without starting anything, so no file appears as a result of a call;
        // tests can check the arguments, not the extracted tools.
        calls.push_back({program, arguments, hidden});
        return true;
    }
};

class Locator : public ::testing::Test {
protected:
    // Three separate folders let a test tell where a file ended up. They are declared before
    // prefs, whose initializer already needs data.path().
    QTemporaryDir data, temp, apps;
    Prefs prefs {QString::fromLatin1(Prefs::kVersion), data.path()};
    ScriptedPrompter prompter;
    FakePlatform platform;
    Server& server = Server::shared();
    // Declared after the preferences, prompter and platform it is built from, so it is destroyed
    // before them.
    std::unique_ptr<FindFFmpeg> findff;
    // Looked up while the fixture is constructed, before missingTools can change the PATH.
    const QString realFFmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString realFFprobe = QStandardPaths::findExecutable("ffprobe");

    void SetUp() override
    {
        prefs.loadprefs();
        findff = std::make_unique<FindFFmpeg>(prefs, prompter, platform, "/opt/tonvale/resources");
        findff->setTempFolder(temp.path());
        findff->setApplicationsFolder(apps.path() + "/");
        findff->setDownloadOptions(server.options());
    }

    // Points a download location at the test server.
    void serve(const char* key, const QString& name, const QByteArray& data, bool withDigest = true)
    {
        const QString digest = server.put(name, data);
        // Starts from the locations already set, so a second call adds its key and keeps the first
        // one. An object is made when there is none yet.
        Json all = prefs.get("ffmpegDownloads").is_object() ? prefs.get("ffmpegDownloads") : Json::object();
        all[key]
            = {{"url", server.url(name).toStdString()}, {"sha256", withDigest ? digest.toStdString() : ""}};
        prefs.set("ffmpegDownloads", all);
    }

    // Neither where saved nor on the PATH.
    void missingTools()
    {
        staleTools();
        // The PATH belongs to the whole process and would reach later tests too; TearDown puts it
        // back.
        qputenv("PATH", data.filePath("nothing").toLocal8Bit());
    }
    void staleTools()
    {
        // The folder "nothing" is not created by the fixture, so these paths cannot exist on the
        // machine that runs the test.
        prefs.setText("FFmpeg", data.filePath("nothing/ffmpeg"));
        prefs.setText("FFprobe", data.filePath("nothing/ffprobe"));
    }
    void TearDown() override { qputenv("PATH", path); }
    // Saved when the fixture is constructed, hence before any test body has run.
    const QByteArray path = qgetenv("PATH");

    // Where tools go when they are not put in the applications folder. It does not exist at first,
    // so its absence shows that nothing was installed.
    QString tools() const { return QDir(data.path()).filePath("FFmpeg"); }
};

} // namespace

TEST_F(Locator, WorkingToolsAskNothing)
{
    ASSERT_FALSE(realFFmpeg.isEmpty());
    // Darwin has to come last: the calls are cleared in each pass, and the checks after the loop
    // read those of the final pass.
    for (const QString system : {"Linux", "Darwin"}) {
        SCOPED_TRACE(system.toStdString());
        platform.system = system;
        platform.calls.clear();
        prefs.setText("FFmpeg", realFFmpeg);
        prefs.setText("FFprobe", realFFprobe);
        findff->startCheck();
        EXPECT_TRUE(prompter.records().empty());
    }
    // On macOS each tool loses its quarantine mark before it is tried.
    ASSERT_EQ(platform.calls.size(), 2u);
    EXPECT_EQ(platform.calls[0].program, "xattr");
    EXPECT_EQ(platform.calls[0].arguments, (QStringList {"-dr", "com.apple.quarantine", realFFmpeg}));
    EXPECT_EQ(platform.calls[1].arguments, (QStringList {"-dr", "com.apple.quarantine", realFFprobe}));
}

TEST_F(Locator, AStaleSavedPathGivesWayToTheToolsOnThePath)
{
    // Changes the saved paths but leaves the PATH alone, so the real tools can still be found
    // there.
    staleTools();
    findff->startCheck();
    EXPECT_TRUE(prompter.askTexts().isEmpty());
    // Both saved paths are stale, but the user gets one warning, not one for each tool.
    ASSERT_EQ(prompter.warnTexts().size(), 1);
    EXPECT_TRUE(prompter.warnTexts()[0].contains("; using " + realFFmpeg + " from the PATH."))
        << prompter.warnTexts()[0].toStdString();
    EXPECT_EQ(prefs.text("FFmpeg"), realFFmpeg);
    EXPECT_EQ(prefs.text("FFprobe"), realFFprobe);
}

TEST_F(Locator, WhereNothingIsDownloadedTheUserIsToldToInstallIt)
{
    // The platform keeps its default name, Linux, for which no download is offered.
    missingTools();
    findff->startCheck();
    EXPECT_TRUE(prompter.askTexts().isEmpty());
    ASSERT_EQ(prompter.warnTexts(), QStringList {installWithPackageManagerText()});
    EXPECT_TRUE(installWithPackageManagerText().contains("package manager"));
    EXPECT_FALSE(QFileInfo::exists(tools()));
}

TEST_F(Locator, MacDownloadInstallsBothToolsWithTheirPermissions)
{
    platform.system = "Darwin";
    missingTools();
    // In the octal mode 0100755, 0100000 marks a regular file and 0755 gives the owner all rights
    // and the others read and execute.
    serve(ffdownloads::kMacFFprobe, "ffprobe-mac.zip", makeZip({{"ffprobe", fakeTool("ffprobe"), 0100755}}));
    serve(ffdownloads::kMacFFmpeg, "ffmpeg-mac.zip", makeZip({{"ffmpeg", fakeTool("ffmpeg"), 0100755}}));
    // The answer has to be queued before startCheck, which asks its question during the call.
    prompter.answerAsk(true);

    findff->startCheck();

    EXPECT_EQ(prompter.askTexts(), QStringList {missingToolsQuestion()});
    EXPECT_EQ(prompter.warnTexts(), QStringList {"Ok, FFmpeg / FFprobe are installed!"});
    EXPECT_EQ(prefs.text("FFmpeg"), apps.filePath("ffmpeg"));
    EXPECT_EQ(prefs.text("FFprobe"), apps.filePath("ffprobe"));
    // The execute bit can only come from the mode stored in the zip, as a newly written file does
    // not have it.
    EXPECT_TRUE(QFileInfo(apps.filePath("ffmpeg")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(temp.filePath("ffprobe.zip"))); // archives stay in the temporary folder
}

TEST_F(Locator, MacFallsBackToTheToolsFolder)
{
    platform.system = "Darwin";
    missingTools();
    // This folder is never created, so the tools cannot be put there and the tools folder is used
    // instead.
    findff->setApplicationsFolder(data.filePath("no-applications-here/"));
    serve(ffdownloads::kMacFFprobe, "ffprobe-mac.zip", makeZip({{"ffprobe", fakeTool("ffprobe"), 0100755}}));
    serve(ffdownloads::kMacFFmpeg, "ffmpeg-mac.zip", makeZip({{"ffmpeg", fakeTool("ffmpeg"), 0100755}}));

    // Called directly, the download skips the question, so no answer is queued.
    findff->downloadFFmpeg();

    EXPECT_EQ(prefs.text("FFmpeg"), QDir(tools()).filePath("ffmpeg"));
    EXPECT_EQ(prefs.text("FFprobe"), QDir(tools()).filePath("ffprobe"));
    EXPECT_EQ(prompter.warnTexts(), QStringList {"Ok, FFmpeg / FFprobe are installed!"});
}

TEST_F(Locator, ABadDigestInstallsNothing)
{
    platform.system = "Darwin";
    missingTools();
    const QString before = prefs.text("FFprobe");
    serve(ffdownloads::kMacFFprobe, "ffprobe-bad.zip", makeZip({{"ffprobe", fakeTool("ffprobe"), 0100755}}));
    Json all = prefs.get("ffmpegDownloads");
    // Changed after serve has stored the right digest: the archive arrives whole and only the
    // expected value differs.
    all[ffdownloads::kMacFFprobe]["sha256"] = std::string(64, 'b');
    prefs.set("ffmpegDownloads", all);

    findff->downloadFFmpeg();

    ASSERT_EQ(prompter.warnTexts().size(), 1);
    EXPECT_TRUE(prompter.warnTexts().front().contains("failed its check"));
    // A failed check leaves no trace: the saved path is unchanged, the archive is gone from the
    // temporary folder, and neither install folder holds a tool.
    EXPECT_EQ(prefs.text("FFprobe"), before);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("ffprobe.zip")));
    EXPECT_FALSE(QFileInfo::exists(apps.filePath("ffprobe")));
    EXPECT_FALSE(QFileInfo::exists(tools()));
}

TEST_F(Locator, WindowsTakesTheLastMatchingMembersOfTheEssentialsZip)
{
    platform.system = "Windows";
    missingTools();
    const QString ffmpegBefore = prefs.text("FFmpeg");
    // Two members are named ffmpeg.exe. The later one, under build/bin, must win, and both tools
    // land directly in the tools folder without the archive's subfolders.
    serve(ffdownloads::kWinEssentials, "essentials.zip",
        makeZip({{"old/bin/ffmpeg.exe", "old", 0}, {"build/bin/ffmpeg.exe", "new ffmpeg", 0},
            {"build/bin/ffprobe.exe", "new ffprobe", 0}, {"build/doc/readme.txt", "doc", 0}}));

    findff->downloadFFmpeg();

    EXPECT_EQ(readFile(QDir(tools()).filePath("ffmpeg.exe")), QByteArray("new ffmpeg"));
    EXPECT_EQ(readFile(QDir(tools()).filePath("ffprobe.exe")), QByteArray("new ffprobe"));
    // The path is saved only for a tool that proves to run, and these few bytes of text do not.
    EXPECT_EQ(prefs.text("FFmpeg"), ffmpegBefore);
    // The zip is unpacked in the program itself, so 7za.exe is not called.
    EXPECT_TRUE(platform.calls.empty());
    EXPECT_TRUE(prompter.warnTexts().isEmpty()); // these stand-ins do not run here
}

TEST_F(Locator, WindowsZipWithoutTheProbeSaysToInstallByHand)
{
    platform.system = "Windows";
    missingTools();
    serve(ffdownloads::kWinEssentials, "essentials-noprobe.zip", makeZip({{"bin/ffmpeg.exe", "ffmpeg", 0}}));
    findff->downloadFFmpeg();
    EXPECT_EQ(prompter.warnTexts(),
        QStringList {"Something went wrong, please install FFmpeg / FFprobe manually!"});
    // The archive does hold ffmpeg.exe, but half a pair is not installed.
    EXPECT_FALSE(QFileInfo::exists(QDir(tools()).filePath("ffmpeg.exe")));
}

TEST_F(Locator, WindowsFallsBackToTheFull7zThroughSevenZip)
{
    platform.system = "Windows";
    missingTools();
    Json all = Json::object();
    // No test puts gone.zip on the server, so the first choice answers 404 and the full build is
    // tried next.
    all[ffdownloads::kWinEssentials]
        = {{"url", server.url("gone.zip").toStdString()}, {"sha256", std::string(64, 'c')}};
    prefs.set("ffmpegDownloads", all);
    const QByteArray full = "7z archive bytes";
    serve(ffdownloads::kWinFull, "full-build.7z", full);
    const QString archive = temp.filePath("full.7z");
    // For 7-Zip, "e" extracts without the stored folders, "-o" takes its folder with no space
    // between, and "-r" searches subfolders for "*.exe". The final true asks for a hidden window.
    const FakePlatform::Call expected {
        "/opt/tonvale/resources/7za.exe", {"e", archive, "-o" + tools(), "*.exe", "-r"}, true};

    // First with a download, then with the archive already there and proved.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present);
        platform.calls.clear();
        prompter.clear();
        if (present) {
            // Written again because the first pass ends with the archive deleted. Its digest still
            // matches the stored one, so it can be used as it is.
            writeFile(archive, full);
            // Would fail if fetched: the archive on disk is used.
            all = prefs.get("ffmpegDownloads");
            all[ffdownloads::kWinFull]["url"] = server.url("full-build-gone.7z").toStdString();
            prefs.set("ffmpegDownloads", all);
        }
        findff->downloadFFmpeg();
        // The one warning is for the essentials zip. A failed fetch of the full build would add a
        // second in the next pass.
        EXPECT_EQ(prompter.warnTexts(), QStringList {"Download failed: status code 404\nno such build here"});
        ASSERT_EQ(platform.calls.size(), 1u);
        EXPECT_EQ(platform.calls[0].program, expected.program);
        EXPECT_EQ(platform.calls[0].arguments, expected.arguments);
        EXPECT_TRUE(platform.calls[0].hidden);
        // The recorded call extracts nothing, so the folder must have been made by findff itself.
        EXPECT_TRUE(QFileInfo(tools()).isDir());
        EXPECT_FALSE(QFileInfo::exists(archive)); // deleted after extraction
    }
}

TEST_F(Locator, PickFindsTheProbeBesideIgnoringCase)
{
    QTemporaryDir picked;
    // Links give the real tools a chosen spelling, so they still run while the probe's name
    // differs in case.
    ASSERT_TRUE(QFile::link(realFFmpeg, picked.filePath("ffmpeg")));
    ASSERT_TRUE(QFile::link(realFFprobe, picked.filePath("FFPROBE")));
    QTemporaryDir lonely;
    ASSERT_TRUE(QFile::link(realFFmpeg, lonely.filePath("ffmpeg")));
    prefs.setText("FFmpeg", "/somewhere/bin/ffmpeg");

    // The cases run in order on the same preferences. "no probe" keeps the FFprobe path saved by
    // "both", and "cancelled" keeps both paths from before it.
    const struct {
        const char* what;
        QString chosen;
        QString ffmpeg, ffprobe;
        QString title, text;
    } cases[] = {
        {"both", picked.filePath("ffmpeg"), picked.filePath("ffmpeg"), picked.filePath("FFPROBE"),
            "happy happy joy joy", "Ok, seems to work!"},
        {"no probe", lonely.filePath("ffmpeg"), lonely.filePath("ffmpeg"), picked.filePath("FFPROBE"),
            "Warning", toolsNotFoundText()},
        {"cancelled", "", lonely.filePath("ffmpeg"), picked.filePath("FFPROBE"), "", ""},
    };
    QString startDir = "/somewhere/bin";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.clear();
        // An empty choice is what a cancelled dialog returns; it must change nothing and show no
        // warning.
        prompter.answerPick(c.chosen);
        findff->pickFFmpeg();
        const auto picks = prompter.calls(ScriptedPrompter::Call::PickFile);
        ASSERT_EQ(picks.size(), 1u);
        EXPECT_EQ(picks[0].text, "Pick FFmpeg:");
        EXPECT_EQ(picks[0].startDir, startDir);
        EXPECT_EQ(picks[0].filter, "FFmpeg (ffmpeg)");
        EXPECT_EQ(prefs.text("FFmpeg"), c.ffmpeg);
        EXPECT_EQ(prefs.text("FFprobe"), c.ffprobe);
        EXPECT_EQ(prompter.warnTexts(), c.text.isEmpty() ? QStringList() : QStringList {c.text});
        EXPECT_EQ(prompter.warnKinds(), c.title.isEmpty() ? QStringList() : QStringList {c.title});
        // The next dialog opens beside the saved tool, so the expected folder goes from
        // /somewhere/bin to picked and then to lonely.
        startDir = QFileInfo(prefs.text("FFmpeg")).absolutePath();
    }
    EXPECT_TRUE(toolsNotFoundText().contains("<a href=\"https://ffmpeg.org/download.html\">"));
}

TEST(ProbeBeside, FollowsTheSystemsNameRules)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("ffmpeg"), "");
    writeFile(dir.filePath("FFprobe.txt"), "");
    const QString ffmpeg = dir.filePath("ffmpeg");
    // Without ignoring case the folder is not searched: the name FFprobe is returned although no
    // such file exists, and FFprobe.txt does not count.
    EXPECT_EQ(probeBeside(ffmpeg, false), dir.filePath("FFprobe"));
    EXPECT_EQ(probeBeside(ffmpeg, true), dir.filePath("FFprobe")); // none there
    writeFile(dir.filePath("FfProbe"), "");
    EXPECT_EQ(probeBeside(ffmpeg, true), dir.filePath("FfProbe"));
    writeFile(dir.filePath("ffprobe"), "");
    // FfProbe and ffprobe now both exist, and the all-lowercase name is preferred. This needs a
    // file system that tells case apart.
    EXPECT_EQ(probeBeside(ffmpeg, true), dir.filePath("ffprobe"));
}
