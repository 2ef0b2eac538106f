#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Writes COUNT small broadcast-wave files into `folder`: six in ten are
// members of 5.1 multi-mono sets, the rest stereo files; each has a start,
// so the intake writes nothing.
bool writeFolder(const QString& folder, int count);

// The file counts given on the command line, or 100, 1 000 and 5 000.
std::vector<int> countsFrom(const QStringList& args);
