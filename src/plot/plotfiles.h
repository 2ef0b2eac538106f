#pragma once

#include "joblist/joblist.h"

#include <QString>
#include <QStringList>
#include <vector>

class Prefs;

// One picture to write: the job and the file it goes to.
struct PlotFile {
    const ClipInfo* clip = nullptr;
    QString path;
};

// A picture for every shown job that kept a loudness series, named after the
// job in folder; jobs of the same name get " (2)", " (3)" in list order.
std::vector<PlotFile> plotFiles(const std::vector<ClipInfo*>& shown, const QString& folder);

// Writes them; returns one readable line per picture that could not be written.
QStringList writePlots(const std::vector<PlotFile>& files, const Prefs& prefs);
