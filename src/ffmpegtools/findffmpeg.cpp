/*
 * Finds ffmpeg and ffprobe for the program, and installs them where it can. startCheck tries the
 * saved paths, then the choice of chooseTools, and last offers a download, which downloadFFmpeg
 * sends to the macOS or Windows steps by system name. pickFFmpeg is the manual way in. They share
 * the preference fields "FFmpeg" and "FFprobe", which hold the paths that are tested. Archives
 * pass through downloadFile, and so through its digest check, before they are unpacked; an archive
 * left from before is compared with its digest instead.
 */
#include "ffmpegtools/findffmpeg.h"

#include "ffmpegtools/platformcalls.h"
#include "ffmpegtools/tooltest.h"
#include "ffmpegtools/zipfilewithpermissions.h"
#include "settings/prefs.h"
#include "util/prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Versioned release builds, so an address always names the same archive.
// No digest is built in: the publisher's "<address>.sha256" proves each one
// unless the settings hold a digest.
DownloadLocation builtIn(const QString& key)
{
    if (key == QLatin1String(ffdownloads::kMacFFprobe))
        return {QStringLiteral("https://evermeet.cx/ffmpeg/ffprobe-7.1.zip"), {}};
    if (key == QLatin1String(ffdownloads::kMacFFmpeg))
        return {QStringLiteral("https://evermeet.cx/ffmpeg/ffmpeg-7.1.zip"), {}};
    if (key == QLatin1String(ffdownloads::kWinEssentials))
        return {QStringLiteral("https://www.gyan.dev/ffmpeg/builds/packages/ffmpeg-7.1-essentials_build.zip"),
            {}};
    // Reached by every key that is not one of the three above, so a new key needs its own branch
    // before this line.
    return {QStringLiteral("https://www.gyan.dev/ffmpeg/builds/packages/ffmpeg-7.1-full_build.7z"), {}};
}

// Lower case, so that callers can look for "darwin" and "windows" in one spelling. They search for
// the whole word "windows", since "win" is also part of "darwin".
QString lowerSystem(const PlatformCalls& platform)
{
    return platform.systemName().toLower();
}

// The last member whose name ends with the tool's name, as the archive orders them.
const ZipFileWithPermissions::Member* lastEndingWith(const ZipFileWithPermissions& zip, const QString& ending)
{
    // Points into the archive's member list, so the archive has to outlive the result; stays null
    // when no name matches. Names can include folders, as in "build/bin/ffmpeg.exe", which is why
    // only the ending is compared.
    const ZipFileWithPermissions::Member* found = nullptr;
    for (const auto& member : zip.members()) {
        if (member.name.endsWith(ending))
            found = &member;
    }
    return found;
}

} // namespace

namespace ffdownloads {

// Starts from the built-in location and replaces what the settings hold. An address alone leaves
// the digest empty, so expectedDigest asks for the checksum file beside that address; a digest
// alone is applied to the built-in address.
DownloadLocation location(const Prefs& prefs, const char* key)
{
    DownloadLocation result = builtIn(QString::fromLatin1(key));
    const Json& all = prefs.get(QStringLiteral("ffmpegDownloads"));
    // The order matters: reading a missing key with [] from a const Json is undefined, so
    // contains() has to be asked first.
    if (!all.is_object() || !all.contains(key) || !all[key].is_object())
        return result;
    const Json& entry = all[key];
    if (entry.contains("url") && entry["url"].is_string()) {
        result.url = QString::fromStdString(entry["url"].get<std::string>());
        result.sha256.clear(); // the built-in digest belongs to the built-in address
    }
    if (entry.contains("sha256") && entry["sha256"].is_string())
        result.sha256 = QString::fromStdString(entry["sha256"].get<std::string>());
    return result;
}

QString downloadPage()
{
    return QStringLiteral("https://ffmpeg.org/download.html");
}

} // namespace ffdownloads

QString missingToolsQuestion()
{
    return QStringLiteral("FFmpeg and/or FFprobe could not be found\nShall I download and install it?\n"
                          "(Nothing will work without it!)")
        + QStringLiteral("\nIt might take a while,\nbut I'll warn you when it's done.)");
}

QString installWithPackageManagerText()
{
    return QStringLiteral("FFmpeg and/or FFprobe could not be found.\n"
                          "Tonvale does not download them on this system: install ffmpeg (it comes with "
                          "ffprobe) with your system's package manager, for example\n"
                          "    sudo apt install ffmpeg\n"
                          "then start Tonvale again, or show it the tools with Setup > Pick FFmpeg.");
}

// Written as HTML, unlike the other texts here, so line breaks are tags. The single arg call puts
// the page in both places of the link, its target and its visible text.
QString toolsNotFoundText()
{
    const QString page = ffdownloads::downloadPage();
    return QStringLiteral("FFmpeg / FFprobe could not be found!<br>Download it from here:<br><br>")
        + QStringLiteral("<a href=\"%1\">%1</a>").arg(page)
        + QStringLiteral("<br><br>See the manual about installing it.");
}

// Only builds a path; whether a working tool is there is for the caller to test. Where case does
// not matter, "FFprobe" finds the file in any spelling.
QString probeBeside(const QString& ffmpegPath, bool caseSensitiveNames)
{
    const QDir folder = QFileInfo(ffmpegPath).absoluteDir();
    const QString plain = folder.filePath(QStringLiteral("FFprobe"));
    if (!caseSensitiveNames)
        return plain;
    const QString exact = folder.filePath(QStringLiteral("ffprobe"));
    // Looked for before the listing, because in the sorted list "FFprobe" comes before "ffprobe"
    // and would be taken instead.
    if (QFileInfo(exact).isFile())
        return exact;
    const QStringList entries = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : entries) {
        // The whole name must match, so "ffprobe.txt" or "ffprobe-old" is passed over.
        if (name.compare(QLatin1String("ffprobe"), Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return plain;
}

// Keeps references to the first three arguments, so they must outlive this object. No progress
// window is needed: downloadFile checks for a null one.
FindFFmpeg::FindFFmpeg(Prefs& prefs, Prompter& prompter, PlatformCalls& platform, QString resources)
    : m_prefs(prefs)
    , m_prompter(prompter)
    , m_platform(platform)
    , m_resources(std::move(resources))
    , m_temp(QDir::tempPath())
{
}

void FindFFmpeg::warnuser(const QString& text, const QString& title)
{
    m_prompter.warn(text, title);
}

bool FindFFmpeg::askuser(const QString& text, const QString& title, const QString& defaultButton)
{
    // Only the exact text "No" gives false here; any other button name counts like "Yes".
    return m_prompter.ask(text, title, defaultButton != QLatin1String("No"));
}

// Only names the folder; the install steps create it with mkpath before they write.
QString FindFFmpeg::toolsFolder() const
{
    return QDir(m_prefs.text(QStringLiteral("prefpath"))).filePath(QStringLiteral("FFmpeg"));
}

// Has to name the same systems as the branches in downloadFFmpeg, or startCheck would offer a
// download that ends in the package manager text.
bool FindFFmpeg::downloadsOffered() const
{
    const QString system = lowerSystem(m_platform);
    return system.contains(QLatin1String("darwin")) || system.contains(QLatin1String("windows"));
}

void FindFFmpeg::startCheck()
{
    if (tryFFmpeg(m_prefs.text(QStringLiteral("FFmpeg")))
        && tryFFmpeg(m_prefs.text(QStringLiteral("FFprobe"))))
        return;
    // A saved path that went stale: the tools on the PATH, as at first start.
    const ToolChoice tools
        = chooseTools(m_prefs.text(QStringLiteral("FFmpeg")), m_prefs.text(QStringLiteral("FFprobe")));
    // An empty problem means that chooseTools found a pair to use.
    if (tools.problem.isEmpty()) {
        m_prefs.setText(QStringLiteral("FFmpeg"), tools.ffmpeg);
        m_prefs.setText(QStringLiteral("FFprobe"), tools.ffprobe);
        // A failed save does not undo the choice: both paths stay set in m_prefs, and the error is
        // added to the notes the user sees.
        const Status saved = m_prefs.saveprefs();
        QString text = tools.notes.join(QLatin1Char('\n'));
        if (!saved)
            text += QLatin1Char('\n') + saved.error();
        warnuser(text);
        return;
    }
    // Asking to download where nothing can be downloaded would only disappoint.
    if (!downloadsOffered()) {
        warnuser(installWithPackageManagerText());
        return;
    }
    if (!askuser(missingToolsQuestion()))
        return;
    // The download blocks this thread, so waiting events are handled first; otherwise the closed
    // question could stay on the screen.
    QCoreApplication::processEvents();
    downloadFFmpeg();
}

bool FindFFmpeg::tryFFmpeg(const QString& path)
{
    // The result of xattr is not looked at, so a file without the mark is no obstacle; the tool
    // test alone decides.
    if (m_platform.systemName().contains(QLatin1String("Darwin")))
        m_platform.run(QStringLiteral("xattr"),
            {QStringLiteral("-dr"), QStringLiteral("com.apple.quarantine"), path}, false);
    // The leading :: calls the free function; without it this method would call itself without
    // end.
    return ::tryFFmpeg(path);
}

bool FindFFmpeg::download(const DownloadLocation& from, const QString& filePath)
{
    const Status done = downloadFile(from, filePath, m_progress, m_options);
    if (!done) {
        warnuser(done.error());
        return false;
    }
    return true;
}

void FindFFmpeg::downloadFFmpeg()
{
    const QString system = lowerSystem(m_platform);
    if (system.contains(QLatin1String("darwin"))) {
        downloadMac();
    } else if (system.contains(QLatin1String("windows"))) {
        downloadWindows();
    } else {
        warnuser(installWithPackageManagerText());
        return;
    }
    // The message depends on the tools at the saved paths passing their test, not on the steps
    // above reporting success.
    if (tryFFmpeg(m_prefs.text(QStringLiteral("FFmpeg")))
        && tryFFmpeg(m_prefs.text(QStringLiteral("FFprobe"))))
        warnuser(QStringLiteral("Ok, FFmpeg / FFprobe are installed!"));
}

void FindFFmpeg::downloadMac()
{
    // When ffprobe fails, ffmpeg is not fetched: the user has been told why, and one tool without
    // the other is not enough for startCheck.
    if (!installMacTool(QStringLiteral("ffprobe"), ffdownloads::kMacFFprobe))
        return;
    installMacTool(QStringLiteral("ffmpeg"), ffdownloads::kMacFFmpeg);
}

bool FindFFmpeg::installMacTool(const QString& tool, const char* key)
{
    // downloadLabel recognises this file name: "ffprobe.zip" gives "downloading FFprobe: ".
    const QString zipPath = QDir(m_temp).filePath(tool + QStringLiteral(".zip"));
    if (!download(ffdownloads::location(m_prefs, key), zipPath))
        return false;
    auto zip = ZipFileWithPermissions::open(zipPath);
    if (!zip) {
        warnuser(zip.error());
        return false;
    }
    const QString field
        = tool == QLatin1String("ffmpeg") ? QStringLiteral("FFmpeg") : QStringLiteral("FFprobe");
    // A failure here is not shown, because the tools folder is tried next. The preference changes
    // only after a tool was extracted, so a failed install keeps the former path.
    if (auto installed = zip->extract(tool, m_applications)) {
        m_prefs.setText(field, QDir(m_applications).filePath(tool));
        return true;
    }
    // No write access to the applications folder: the user's own data folder.
    const QString tools = toolsFolder();
    QDir().mkpath(tools);
    const auto installed = zip->extract(tool, tools);
    if (!installed) {
        warnuser(installed.error() + QStringLiteral("\nPlease install FFmpeg / FFprobe manually!"));
        return false;
    }
    m_prefs.setText(field, QDir(tools).filePath(tool));
    return true;
}

void FindFFmpeg::downloadWindows()
{
    const QString zipPath = QDir(m_temp).filePath(QStringLiteral("essentials.zip"));
    // The full build is only a fallback for a failed download. Once the zip has arrived, trouble
    // in unpacking it does not lead there.
    if (download(ffdownloads::location(m_prefs, ffdownloads::kWinEssentials), zipPath)) {
        extractWindowsZip(zipPath);
        return;
    }
    QCoreApplication::processEvents();
    const QString archive = QDir(m_temp).filePath(QStringLiteral("full.7z"));
    const DownloadLocation full = ffdownloads::location(m_prefs, ffdownloads::kWinFull);
    bool ready = false;
    // A full archive that is already there spares the download, but only if its digest can be
    // found and matches. Without that, a file cut short by an interrupted download would be
    // unpacked; a mismatch makes download() write it anew.
    if (QFileInfo::exists(archive)) {
        const auto expected = expectedDigest(full, m_options);
        const auto found = fileDigest(archive);
        ready = expected && found && *expected == *found;
    }
    if (!ready && !download(full, archive))
        return;
    extract7z(archive);
}

bool FindFFmpeg::extractWindowsZip(const QString& zipPath)
{
    auto zip = ZipFileWithPermissions::open(zipPath);
    if (!zip) {
        warnuser(zip.error() + QStringLiteral("\nPlease install FFmpeg / FFprobe manually!"));
        return false;
    }
    const auto* ffmpeg = lastEndingWith(*zip, QStringLiteral("ffmpeg.exe"));
    const auto* ffprobe = lastEndingWith(*zip, QStringLiteral("ffprobe.exe"));
    // Both tools must be in the archive before anything is written, so a zip without ffprobe does
    // not replace ffmpeg.
    if (!ffmpeg || !ffprobe) {
        warnuser(QStringLiteral("Something went wrong, please install FFmpeg / FFprobe manually!"));
        return false;
    }
    const QDir tools(toolsFolder());
    QDir().mkpath(tools.path());
    for (const auto& [member, name] : {std::pair {ffmpeg, QStringLiteral("ffmpeg.exe")},
             std::pair {ffprobe, QStringLiteral("ffprobe.exe")}}) {
        const auto content = zip->read(*member);
        QFile out(tools.filePath(name));
        // Opening truncates, so it comes after the test of content: a member that cannot be read
        // leaves the installed tool as it was. Writing fewer bytes than the member holds counts as
        // a failure too.
        if (!content || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(*content) != content->size()) {
            // An empty content means the archive could not be read, so its own error is shown;
            // otherwise opening or writing the file failed.
            warnuser((content ? QStringLiteral("Cannot write %1: %2").arg(out.fileName(), out.errorString())
                              : content.error())
                + QStringLiteral("\nPlease install FFmpeg / FFprobe manually!"));
            return false;
        }
    }
    return true;
}

bool FindFFmpeg::extract7z(const QString& archive)
{
    const QString tools = toolsFolder();
    QDir().mkpath(tools);
    const QString sevenZip = QDir(m_resources).filePath(QStringLiteral("7za.exe"));
    // "e" unpacks without the archive's folders, so the programs land directly in the tools
    // folder, and "-r" finds them in subfolders. 7-Zip wants the folder joined to "-o" without a
    // space.
    const bool ran = m_platform.run(sevenZip,
        {QStringLiteral("e"), archive, QStringLiteral("-o") + tools, QStringLiteral("*.exe"),
            QStringLiteral("-r")},
        true);
    // Removed even when the run failed, so the next attempt fetches a new archive.
    QFile::remove(archive);
    return ran;
}

void FindFFmpeg::pickFFmpeg()
{
    const bool windows = lowerSystem(m_platform).contains(QLatin1String("windows"));
    const bool darwin = lowerSystem(m_platform).contains(QLatin1String("darwin"));
    const QString start = QFileInfo(m_prefs.text(QStringLiteral("FFmpeg"))).absolutePath();
    const QString chosen = m_prompter.pickFile(QStringLiteral("Pick FFmpeg:"), start,
        windows ? QStringLiteral("FFmpeg (FFmpeg.*)") : QStringLiteral("FFmpeg (ffmpeg)"));
    // An empty name means that nothing was picked; the saved paths stay.
    if (chosen.isEmpty())
        return;
    // Names are taken as case-sensitive on every system other than Windows and macOS.
    const QString probe = probeBeside(chosen, !windows && !darwin);
    // Each tool is tested and stored on its own, so one that works is kept when the other fails.
    // Keeping the results in variables makes sure that ffprobe is tested even after ffmpeg has
    // failed.
    const bool ffmpegWorks = tryFFmpeg(chosen);
    if (ffmpegWorks)
        m_prefs.setText(QStringLiteral("FFmpeg"), chosen);
    const bool probeWorks = tryFFmpeg(probe);
    if (probeWorks)
        m_prefs.setText(QStringLiteral("FFprobe"), probe);
    if (ffmpegWorks && probeWorks)
        warnuser(QStringLiteral("Ok, seems to work!"), QStringLiteral("happy happy joy joy"));
    else
        warnuser(toolsNotFoundText());
}
