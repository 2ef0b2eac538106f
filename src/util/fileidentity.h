#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>

// Where a path leads, for telling whether two names are one file: a name is
// not a file. Links are followed as far as the path exists, so a folder given
// through a link, a link inside a folder and the folder itself all compare
// equal; a file that exists also has its device and inode, which catch hard
// links and names that differ only where the file system ignores it.

// The path with every link of its existing part resolved, the part that does
// not exist yet appended; absolute and clean.
QString resolvedPath(const QString& path);

// resolvedPath as the desktops Tonvale serves compare it: without regard to
// case where their file systems do.
QString pathKey(const QString& path);

// Device and inode of an existing file or folder (links followed).
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId&) const = default;
};
std::optional<FileId> fileIdOf(const QString& path);

// The same file or folder, however each was named.
bool samePlace(const QString& a, const QString& b);

// `path` is `folder` or lies anywhere below it, links resolved on both sides.
bool liesWithin(const QString& path, const QString& folder);

// What a measured file was when it was read: a later file under its name
// that differs in any of these is another file.
struct SourceStamp {
    QString path;
    qint64 size = -1; // -1: not there
    qint64 modified = 0; // ms since the epoch
    std::optional<FileId> id;
    bool operator==(const SourceStamp&) const = default;
};
SourceStamp sourceStampOf(const QString& path);

// A set of files (a run's sources) that can be asked whether a name leads to
// one of them.
class FileIdentities {
public:
    void add(const QString& path);
    // The file of the set that `path` leads to, as it was added; "" when none.
    QString find(const QString& path) const;
    bool contains(const QString& path) const { return !find(path).isEmpty(); }
    bool empty() const { return m_byKey.isEmpty(); }

private:
    QHash<QString, QString> m_byKey;
    QHash<QPair<quint64, quint64>, QString> m_byId;
};
