/*
 * Compares files by two measures: a path key, made by resolving links and, on Windows and macOS,
 * folding case; and the device and inode pair that stat reports on Unix. The key also works for
 * names that do not exist yet, so it is tried first, and the pair then catches matches the key
 * misses. Off Unix there is no pair and the key decides alone.
 */
#include "util/fileidentity.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

QString resolvedPath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = absolute;
    QStringList missing;
    // Climbs to the nearest ancestor that exists: for /a/link/x/y with only /a/link there,
    // `missing` becomes x, y and `existing` stops at /a/link, whose target then replaces it.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            return absolute;
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return absolute;
    if (missing.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

QString pathKey(const QString& path)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return resolvedPath(path).toCaseFolded();
#else
    return resolvedPath(path);
#endif
}

std::optional<FileId> fileIdOf(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId {quint64(st.st_dev), quint64(st.st_ino)};
#else
    (void)path;
    return std::nullopt;
#endif
}

bool samePlace(const QString& a, const QString& b)
{
    if (pathKey(a) == pathKey(b))
        return true;
    const auto idA = fileIdOf(a);
    // Two absent files both have no id, so an empty idA must not count as a match.
    return idA && idA == fileIdOf(b);
}

bool liesWithin(const QString& path, const QString& folder)
{
    const QString inner = pathKey(path);
    const QString outer = pathKey(folder);
    // The added slash keeps /a/bc from counting as inside /a/b.
    if (inner == outer
        || inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/')))
        return true;
    // A folder reached under two names the keys do not show as one (a bind
    // mount, a case the file system ignores): walk up from the inner one.
    const auto outerId = fileIdOf(folder);
    if (!outerId)
        return false;
    // Parts that do not exist yet have no id and so never equal outerId; the climb passes over
    // them.
    for (QString at = resolvedPath(path);;) {
        if (fileIdOf(at) == outerId)
            return true;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            return false;
        at = parent;
    }
}

SourceStamp sourceStampOf(const QString& path)
{
    SourceStamp stamp;
    stamp.path = path;
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch();
    stamp.id = fileIdOf(path);
    return stamp;
}

void FileIdentities::add(const QString& path)
{
    // A second name with the same key replaces the first, so find() returns the latest one added.
    m_byKey.insert(pathKey(path), path);
    if (const auto id = fileIdOf(path))
        m_byId.insert({id->device, id->inode}, path);
}

QString FileIdentities::find(const QString& path) const
{
    const auto byKey = m_byKey.constFind(pathKey(path));
    if (byKey != m_byKey.constEnd())
        return *byKey;
    if (const auto id = fileIdOf(path))
        return m_byId.value({id->device, id->inode});
    return {};
}
