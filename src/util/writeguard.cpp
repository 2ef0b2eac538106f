/*
 * Checks where a file may be written and writes it so that a failure leaves the old content in
 * place. writableFile() and notASource() only look and refuse; writeWhole() runs the first of them
 * itself, then writes aside, syncs and renames. syncToDisk() and moveIntoPlace() are the same last
 * steps for a file already written under another name, to be called in that order.
 */
#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Wide characters on Windows, elsewhere the bytes Qt itself uses for file names, so that a
// non-ASCII name reaches the same file.
std::filesystem::path fsPath(const QString& path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

#if defined(Q_OS_UNIX)
// fsync works on the file, not on what this descriptor wrote, so bytes written earlier through
// another one are covered too.
bool fsyncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
#endif

} // namespace

Status writableFile(const QString& path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    auto refuse = [&](const QString& what) {
        return Status::failure(
            QStringLiteral("\"%1\" was not written: %2. Remove it or choose another place.")
                .arg(shown, what));
    };
    // Asked first because exists(), isFile() and isDir() look through a link at its target; a link
    // to nothing would otherwise pass below as a free name.
    if (info.isSymLink()) {
        const QString target = QDir::toNativeSeparators(info.symLinkTarget());
        if (!info.exists())
            return refuse(QStringLiteral("it is a link to \"%1\", which does not exist").arg(target));
        if (!info.isFile())
            return refuse(QStringLiteral("it is a link to \"%1\", which is not a regular file").arg(target));
        return success();
    }
    if (!info.exists())
        return success();
    if (info.isDir())
        return refuse(QStringLiteral("it is a folder"));
    if (!info.isFile())
        return refuse(QStringLiteral("it is not a regular file (a device, pipe or socket)"));
    return success();
}

Status notASource(const QString& path, const FileIdentities& sources)
{
    // An empty answer means that path leads to none of the sources.
    const QString source = sources.find(path);
    if (source.isEmpty())
        return success();
    return Status::failure(
        QStringLiteral("\"%1\" was not written: it leads to the source file \"%2\". Remove the "
                       "link or choose another place.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(source)));
}

Status writeWhole(const QString& path, const QByteArray& bytes)
{
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    // QSaveFile's commit renames even when the buffered bytes never reached
    // the disk: each step is checked here first. Not committed, it removes its
    // file aside when it goes.
    QSaveFile file(path);
    const auto failed = [&path](const QString& why) {
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), why));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    // write() may only fill a buffer, so its count alone proves little; flush() hands the bytes to
    // the system and can show a full disk.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failed(file.errorString());
#if defined(Q_OS_UNIX)
    // Before the rename, so that the new name cannot reach the disk ahead of its content.
    if (::fsync(file.handle()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    if (!file.commit())
        return failed(file.errorString());
    return success();
}

Status syncToDisk(const QString& path)
{
#if defined(Q_OS_UNIX)
    if (!fsyncPath(path, O_RDONLY))
        return Status::failure(
            QStringLiteral("%1 could not be written to the disk: %2")
                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
#else
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.flush())
        return Status::failure(QStringLiteral("%1 could not be written to the disk: %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
#endif
    return success();
}

Status moveIntoPlace(const QString& from, const QString& to)
{
    std::error_code error;
    // The error_code form reports a failure without throwing. On Unix a rename between file
    // systems fails here and is not turned into a copy.
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error)
        return Status::failure(QStringLiteral("%1 could not be renamed to %2: %3")
                                   .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                                       QString::fromStdString(error.message())));
#if defined(Q_OS_UNIX)
    // The rename itself is only on the disk once the folder is.
    fsyncPath(QFileInfo(to).absolutePath(), O_RDONLY | O_DIRECTORY);
#endif
    return success();
}
