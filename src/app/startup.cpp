/*
 * Reads the command line and finds the data folder without printing or exiting: results, notes and
 * errors go back to the caller. The functions share no state, but their order matters: startFiles
 * counts --help and --version as unknown options, so startInfo has to be asked first.
 */
#include "app/startup.h"

#include "util/appinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString windowUsage()
{
    return QStringLiteral("Usage: tonvale [FILE|FOLDER...]\n"
                          "\n"
                          "Opens the Tonvale window: loudness measurement and delivery for audio\n"
                          "post-production. Files and folders given are taken in as if dropped on the\n"
                          "window: folders with their subfolders when the template says so, WAV, AIFF,\n"
                          "MP3, AAC and video files (MOV, MP4, MXF, MTS, M2TS, AVI, M2V, MKV). A name\n"
                          "that does not exist is left out with a note on standard error.\n"
                          "\n"
                          "The settings, presets, channel mappings and templates live in the per-user\n"
                          "data folder, Tonvale in $XDG_DATA_HOME (~/.local/share/Tonvale). tonvale-cli\n"
                          "runs the same engine without a window.\n"
                          "\n"
                          "Options:\n"
                          "  --help, -h       this text\n"
                          "  --version        the program's version\n"
                          "  --               every argument after it is a file or folder\n");
}

std::optional<QString> startInfo(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        // Names after -- are not options: "tonvale -- --help" gives no text here, and startFiles
        // looks for a file called --help.
        if (argument == QLatin1String("--"))
            break;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return windowUsage();
        if (argument == QLatin1String("--version"))
            return QStringLiteral("tonvale %1\n").arg(QLatin1String(appinfo::kVersion));
    }
    return std::nullopt;
}

StartFiles startFiles(const QStringList& arguments, const QString& currentFolder)
{
    StartFiles start;
    const QDir here(currentFolder);
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A single dash counts as a file name, and after -- so does anything with a leading dash.
        if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            start.error = QStringLiteral("Unknown option %1. See tonvale --help.").arg(argument);
            // The first unknown option ends the reading. Paths and notes gathered before it stay
            // in the result, so look at error first.
            return start;
        }
        // A desktop may hand "file:" URLs.
        const QString given
            = argument.startsWith(QLatin1String("file:")) ? QUrl(argument).toLocalFile() : argument;
        // An absolute name is kept and a relative one joined to the folder: ../c.wav from /a/b
        // becomes /a/c.wav. A path given twice is listed twice.
        const QString path = QDir::cleanPath(here.absoluteFilePath(given));
        if (!QFileInfo::exists(path)) {
            start.notes << QStringLiteral("%1: no such file or folder").arg(argument);
            continue;
        }
        start.paths << path;
    }
    return start;
}

QString resourcesFolderFor(const QString& programFolder)
{
    const QDir program(programFolder);
    // Relative, so an unpacked or moved installation finds its own data.
    const QString installed = QDir::cleanPath(program.filePath(QStringLiteral(TONVALE_DATA_FROM_PROGRAM)));
    // A plain file of that name does not count as the installed folder.
    if (QFileInfo(installed).isDir())
        return installed;
    // Returned without a look at the disk, so the folder may not exist.
    return program.filePath(QStringLiteral("resources"));
}
