#pragma once

#include "util/result.h"

#include <QString>

// Packs one delivery, Deflate-compressed. A file becomes <name without its
// extension>.zip beside it with one member; a folder becomes <folder>.zip beside
// it holding every file below it, each member named by its file name alone.
// An existing archive of that name is replaced; when packing fails no archive
// of that name is left, so an old one is never taken for this delivery's.
// Returns the archive's path.
Result<QString> zipfolder(const QString& target);

// Where zipfolder puts the archive of a target.
QString archivePath(const QString& target);
