/*
 * Chooses a distinct picture path for each shown job with a display and a series, then draws and
 * saves them one by one. The list only borrows the jobs, so they must live until writing ends, and
 * one failure does not stop the rest.
 */
#include "plot/plotfiles.h"

#include "plot/loudnessplot.h"

#include <QDir>
#include <QSet>

std::vector<PlotFile> plotFiles(const std::vector<ClipInfo*>& shown, const QString& folder)
{
    std::vector<PlotFile> files;
    QSet<QString> taken; // lower case: a case-blind file system would merge them
    const QDir dir(folder);
    for (const ClipInfo* clip : shown) {
        if (!clip->display || !clip->series)
            continue;
        const QString base = plotFileName(clip->displayName()).chopped(4);
        QString name = base + QStringLiteral(".png");
        // Counts up until free, so a job really named "A (2)" is stepped over too.
        for (int n = 2; taken.contains(name.toLower()); ++n)
            name = QStringLiteral("%1 (%2).png").arg(base).arg(n);
        taken.insert(name.toLower());
        files.push_back({clip, dir.filePath(name)});
    }
    return files;
}

QStringList writePlots(const std::vector<PlotFile>& files, const Prefs& prefs)
{
    QStringList failures;
    for (const PlotFile& file : files) {
        const Status saved = savePlotPng(plotInput(*file.clip, *file.clip->series, prefs), file.path);
        if (!saved)
            failures << saved.error();
    }
    return failures;
}
