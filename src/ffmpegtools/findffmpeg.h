#pragma once

#include "ffmpegtools/download.h"

#include <QString>

class PlatformCalls;
class Prefs;
class Prompter;

// The download locations: a settings field "ffmpegDownloads" maps each key to
// {"url": ..., "sha256": ...}; a key it lacks has the built-in location.
namespace ffdownloads {
inline const char* const kMacFFprobe = "macFFprobe";
inline const char* const kMacFFmpeg = "macFFmpeg";
inline const char* const kWinEssentials = "winEssentials";
inline const char* const kWinFull = "winFull";
DownloadLocation location(const Prefs& prefs, const char* key);
// The page the not-found message links to.
QString downloadPage();
} // namespace ffdownloads

// Finds, tests, downloads and lets the user pick ffmpeg and ffprobe. Boxes go
// through the prompter; the system-specific helper programs through
// PlatformCalls; the progress window is the front end's.
class FindFFmpeg {
public:
    FindFFmpeg(Prefs& prefs, Prompter& prompter, PlatformCalls& platform, QString resources);

    void setProgress(DownloadProgress* progress) { m_progress = progress; }
    void setDownloadOptions(const DownloadOptions& options) { m_options = options; }
    // Where archives are downloaded; the system's temporary folder by default.
    void setTempFolder(const QString& folder) { m_temp = folder; }
    // macOS: where the tools are installed first; "/Applications/" by default.
    void setApplicationsFolder(const QString& folder) { m_applications = folder; }

    // The check after start: both tools work, or the user is asked (or, where
    // nothing is downloaded, told what to do).
    void startCheck();
    // The tool test; on macOS the quarantine mark is removed first.
    bool tryFFmpeg(const QString& path);
    void downloadFFmpeg();
    // Downloads one location to filePath; false after telling the user why.
    bool download(const DownloadLocation& from, const QString& filePath);
    void pickFFmpeg();

    void warnuser(const QString& text, const QString& title = QStringLiteral("Warning"));
    bool askuser(const QString& text, const QString& title = QStringLiteral("Warning"),
        const QString& defaultButton = QStringLiteral("Yes"));

    // Where downloaded tools go when they cannot go elsewhere.
    QString toolsFolder() const;
    bool downloadsOffered() const;

private:
    void downloadMac();
    void downloadWindows();
    bool installMacTool(const QString& tool, const char* key);
    bool extractWindowsZip(const QString& zipPath);
    bool extract7z(const QString& archive);

    Prefs& m_prefs;
    Prompter& m_prompter;
    PlatformCalls& m_platform;
    QString m_resources;
    DownloadProgress* m_progress = nullptr;
    DownloadOptions m_options;
    QString m_temp;
    QString m_applications = QStringLiteral("/Applications/");
};

// The probe tool beside a picked ffmpeg: "FFprobe" in its folder. Where file
// names are case-sensitive, the folder's entry that equals "ffprobe" ignoring
// case is taken ("ffprobe" itself first); none: the plain "FFprobe" path.
QString probeBeside(const QString& ffmpegPath, bool caseSensitiveNames);

// Texts the user sees.
QString missingToolsQuestion();
QString installWithPackageManagerText();
QString toolsNotFoundText();
