#include "joblist/collector.h"

#include "outputs/manifest.h"
#include "watch/watchjournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

const QStringList& acceptedExtensions()
{
    static const QStringList list = {
        QStringLiteral(".mp4"),
        QStringLiteral(".mts"),
        QStringLiteral(".wav"),
        QStringLiteral(".mov"),
        QStringLiteral(".mxf"),
        QStringLiteral(".m2ts"),
        QStringLiteral(".avi"),
        QStringLiteral(".m2v"),
        QStringLiteral(".mkv"),
        QStringLiteral(".aif"),
        QStringLiteral(".aiff"),
        QStringLiteral(".mp3"),
        QStringLiteral(".aac"),
    };
    return list;
}

QString mediaFileFilter()
{
    QStringList patterns;
    for (const QString& ext : acceptedExtensions())
        patterns << QLatin1Char('*') + ext;
    return QStringLiteral("all media files(") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString extensionOf(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    // Leading dots belong to the name (".wav" alone has no extension).
    for (int i = 0; i < dot; ++i) {
        if (fileName.at(i) != QLatin1Char('.'))
            return fileName.mid(dot).toLower();
    }
    return {};
}

namespace {

bool takes(const QString& path, const QString& ext)
{
    const QString name = QFileInfo(path).fileName();
    return !name.startsWith(QLatin1String("._")) && extensionOf(name) == ext;
}

// A folder below a picked one that holds a delivery report, a shard's part of
// one, a watch journal or a manifest is an output folder: its deliveries are not new sources.
void listFolder(const QString& folder, bool recurse, QStringList& files, QStringList& skipped)
{
    QDirIterator entries(folder, {QStringLiteral("*.*")}, QDir::Files | QDir::Hidden);
    while (entries.hasNext())
        files << entries.next();
    if (!recurse)
        return;
    // Linked folders are not followed: a link back up would never end.
    QDirIterator subfolders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    while (subfolders.hasNext()) {
        const QString sub = subfolders.next();
        const QStringList reports = QDir(sub).entryList(
            {QStringLiteral("DeliverReport.txt"), QStringLiteral("DeliverReport.part-*"),
                WatchJournal::fileName(), manifestJsonName()},
            QDir::Files | QDir::Hidden);
        if (!reports.isEmpty())
            skipped << sub;
        else
            listFolder(sub, true, files, skipped);
    }
}

} // namespace

Collection collectFiles(const QStringList& paths, bool includeSubfolders)
{
    Collection out;
    if (paths.isEmpty()) {
        out.message = QStringLiteral("No compatible clips found.");
        return out;
    }
    const QString& first = paths.front();
    if (first.isEmpty())
        return out;
    const QFileInfo firstInfo(first);
    if (firstInfo.isDir())
        out.rememberedFolder = first;
    else if (firstInfo.isFile())
        out.rememberedFolder = firstInfo.path();
    else
        return out;

    // Each folder is listed once; the walk below is extension-major as the
    // order does not survive the final sort anyway.
    std::vector<QStringList> listings;
    listings.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) {
        QStringList found;
        if (!path.isEmpty() && QFileInfo(path).isDir())
            listFolder(path, includeSubfolders, found, out.skippedFolders);
        listings.push_back(found);
    }

    for (const QString& ext : acceptedExtensions()) {
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths.at(i);
            if (!path.isEmpty() && QFileInfo(path).isDir()) {
                for (const QString& entry : listings[static_cast<size_t>(i)]) {
                    if (takes(entry, ext))
                        out.paths << entry;
                }
            } else if (takes(path, ext)) {
                out.paths << path;
            }
        }
    }
    std::sort(out.paths.begin(), out.paths.end());
    out.skippedFolders.sort();
    return out;
}
