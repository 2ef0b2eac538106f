#pragma once

#include "util/fileidentity.h"
#include "util/result.h"

#include <QByteArray>
#include <QString>

// Whether Tonvale may write a file of its own at `path`: nothing is there yet,
// or it is a regular file or a link to one (users keep settings in linked
// folders). A device, pipe, socket or folder, a link to one, or a link to
// nothing is refused with a reason that names the path: writing through it
// would replace what the link points to.
Status writableFile(const QString& path);

// Refused when `path` leads to one of `sources` (through a link, a hard link
// or a name the file system takes as the same), naming both.
Status notASource(const QString& path, const FileIdentities& sources);

// Writes the bytes as the file's new content, whole or not at all: aside,
// every write checked (a full disk may only show at the flush or the sync),
// then renamed over the old file, which stays as it was on any failure. The
// reason names the file and what the system said.
Status writeWhole(const QString& path, const QByteArray& bytes);

// Puts a file's bytes on the disk (fsync), so that a rename after it can never
// reach the disk first and leave a short file under the new name.
Status syncToDisk(const QString& path);

// Renames `from` to `to` in one step, replacing a file of that name, then puts
// the folder's new entry on the disk: a crash leaves the old file or the new
// one, never half of either.
Status moveIntoPlace(const QString& from, const QString& to);
