#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path fsPath(const QString& path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

#if defined(Q_OS_UNIX)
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
    const QString source = sources.find(path);
    if (source.isEmpty())
        return success();
    return Status::failure(
        QStringLiteral("\"%1\" was not written: it leads to the source file \"%2\". Remove the "
                       "link or choose another place.")
            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(source)));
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
