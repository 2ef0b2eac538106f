#pragma once

#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Files that come from outside the program (a received manifest, a report
// part, a watch journal, a sidecar, a settings file) are opened so that a
// pipe, socket or device never blocks a read, and, below a folder, so that no
// link leads the read out of it.

enum class FileKind { Missing, Regular, Folder, Link, Pipe, Socket, Device, Other };

// A name below a folder in one spelling: "./a.wav" and "a//b.wav" are "a.wav"
// and "a/b.wav"; nullopt for an empty or absolute name, a NUL or "..".
std::optional<QString> nameBeneath(const QString& name);

// "a named pipe (FIFO)", "a link", ...: what a file is, for a message.
QString fileKindText(FileKind kind);

// What stands at `path` itself; a link is a link, whatever it points to.
FileKind fileKindAt(const QString& path);

// What `name` (relative, "/" between folders) names below `folder`, each part
// looked at without following links: the first part that is not a folder
// decides, so "outdir/secret.txt" with outdir a link is a Link.
FileKind fileKindBeneath(const QString& folder, const QString& name);

// Opens a regular file for reading without waiting on anything else that
// stands there. Links are followed (settings folders may be linked). Returns a
// descriptor the caller closes, or why not.
Result<int> openRegularFile(const QString& path);

// Opens `name` below `folder` for reading, following no link on the way and
// refusing "..", an absolute name and anything but a regular file.
Result<int> openBeneath(const QString& folder, const QString& name);

// Opens `path` for appending, made when missing; refused when a link or
// anything but a regular file stands there (a pipe would block the open).
Result<int> openForAppending(const QString& path);

// The bytes of a descriptor opened above, up to `most` (a larger file is
// refused, nothing more read); the descriptor is closed.
Result<QByteArray> readOpened(Result<int> opened, qint64 most);
