#pragma once

#include <QString>

// Writes COUNT small broadcast-wave files into `folder`: six in ten are
// members of 5.1 multi-mono sets, the rest stereo files; each has a start,
// so the intake writes nothing.
bool writeFolder(const QString& folder, int count);
