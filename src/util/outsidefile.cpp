/*
 * Opens and classifies files named by text from elsewhere, accepting regular files only. A name
 * below a folder is first split into parts, and a name that could climb out is refused. On Unix
 * the parts are then opened one after another, each relative to the descriptor of the one before,
 * and the type is checked on the opened descriptor rather than on the name. Other systems check
 * the kind by path before opening. A successful open hands its descriptor to the caller, and
 * readOpened() takes one over, reads it up to a limit and closes it.
 */
#include "util/outsidefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#endif

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The parts of a name below a folder; empty when it may not be one.
QStringList partsOf(const QString& name)
{
    // C calls end a string at the first NUL, so a name holding one would be checked whole but
    // opened cut short.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QChar(0)))
        return {};
    QStringList parts;
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // One ".." refuses the whole name instead of being folded away. "a//./b" gives a, b, while
        // "." alone leaves an empty list, which callers treat as refused too.
        if (part == QLatin1String(".."))
            return {};
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts;
}

QString notRegular(FileKind kind)
{
    return QStringLiteral("it is %1, not a regular file").arg(fileKindText(kind));
}

#if defined(Q_OS_UNIX)
FileKind kindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISLNK(mode))
        return FileKind::Link;
    if (S_ISFIFO(mode))
        return FileKind::Pipe;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Other;
}

// What `part` is inside the open folder `dir`, not following a link.
FileKind kindAt(int dir, const QByteArray& part)
{
    struct stat st { };
    if (::fstatat(dir, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileKind::Missing;
    return kindOfMode(st.st_mode);
}

// The folder that holds the last part, opened part by part without links;
// -1 with `kind` and `why` set when a part on the way is not a plain folder.
int openParents(const QString& folder, const QStringList& parts, FileKind& kind, QString& why)
{
    // No O_NOFOLLOW here: the folder itself may be reached through a link, and only the parts
    // below it may not be links.
    int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        kind = errno == ENOENT ? FileKind::Missing : FileKind::Other;
        why = QStringLiteral("its folder %1 cannot be opened: %2")
                  .arg(QDir::toNativeSeparators(folder), errnoText(errno));
        return -1;
    }
    // Stops before the last part, which is left to the caller: for a/b/c it opens a, then b inside
    // a, and returns b.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray part = QFile::encodeName(parts[i]);
        const int next = ::openat(dir, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Kept before kindAt() and close(), which may overwrite errno.
            const int error = errno;
            kind = kindAt(dir, part);
            ::close(dir);
            // The message names the way up to the failing part: with a/b/c and i = 1 it says "a/b
            // on its way is a link". A real folder that would not open gets the system's error
            // text instead.
            why = kind == FileKind::Missing
                ? QStringLiteral("it does not exist")
                : QStringLiteral("%1 on its way is %2")
                      .arg(parts.mid(0, i + 1).join(QLatin1Char('/')),
                          kind == FileKind::Folder ? errnoText(error) : fileKindText(kind));
            return -1;
        }
        ::close(dir);
        // Only one descriptor is held at a time; the last one belongs to the caller, who must
        // close it.
        dir = next;
    }
    return dir;
}

// Opens a regular file without blocking on whatever else may have taken its
// place since it was looked at, then lets reads wait as usual.
Result<int> openRegularAt(int dir, const QByteArray& name, int extraFlags)
{
    // Without O_NONBLOCK, opening a FIFO for reading would wait until someone opens it for
    // writing; O_NOCTTY keeps a terminal from becoming this process's controlling one.
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
    if (fd < 0) {
        const int error = errno;
        const FileKind kind = kindAt(dir, name);
        // O_NOFOLLOW makes the open fail on a link with an error about too many links, so the kind
        // is reported instead.
        if (kind == FileKind::Link && (extraFlags & O_NOFOLLOW))
            return Result<int>::failure(notRegular(kind));
        return Result<int>::failure(errnoText(error));
    }
    struct stat st { };
    // Asked of the descriptor, not the name, so the answer holds for the very file that will be
    // read even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result<int>::failure(notRegular(kindOfMode(st.st_mode)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
#endif

} // namespace

std::optional<QString> nameBeneath(const QString& name)
{
    const QStringList parts = partsOf(name);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

QString fileKindText(FileKind kind)
{
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("missing");
    case FileKind::Regular:
        return QStringLiteral("a regular file");
    case FileKind::Folder:
        return QStringLiteral("a folder");
    case FileKind::Link:
        return QStringLiteral("a link");
    case FileKind::Pipe:
        return QStringLiteral("a named pipe (FIFO)");
    case FileKind::Socket:
        return QStringLiteral("a socket");
    case FileKind::Device:
        return QStringLiteral("a device");
    case FileKind::Other:
        break;
    }
    return QStringLiteral("no regular file");
}

FileKind fileKindAt(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat st { };
    // lstat describes a link itself, so a link to a regular file is reported as Link.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return FileKind::Missing;
    return kindOfMode(st.st_mode);
#else
    const QFileInfo info(path);
    // Tested before exists(), which follows links and would report a link with a lost target as
    // missing.
    if (info.isSymLink())
        return FileKind::Link;
    if (!info.exists())
        return FileKind::Missing;
    return info.isDir() ? FileKind::Folder : info.isFile() ? FileKind::Regular : FileKind::Other;
#endif
}

FileKind fileKindBeneath(const QString& folder, const QString& name)
{
    const QStringList parts = partsOf(name);
    // A refused name gives Other, not Missing, so it is not taken for a free name.
    if (parts.isEmpty())
        return FileKind::Other;
#if defined(Q_OS_UNIX)
    FileKind kind = FileKind::Other;
    QString why;
    const int dir = openParents(folder, parts, kind, why);
    if (dir < 0)
        return kind;
    kind = kindAt(dir, QFile::encodeName(parts.last()));
    ::close(dir);
    return kind;
#else
    QString path = folder;
    for (const QString& part : parts) {
        path = QDir(path).filePath(part);
        const FileKind kind = fileKindAt(path);
        if (kind != FileKind::Folder || part == parts.last())
            return kind;
    }
    return FileKind::Other;
#endif
}

Result<int> openRegularFile(const QString& path)
{
#if defined(Q_OS_UNIX)
    // With no extra flags a link as the last part is followed, and what it leads to must be a
    // regular file. AT_FDCWD makes a relative path start at the working directory.
    return openRegularAt(AT_FDCWD, QFile::encodeName(path), 0);
#else
    const QFileInfo info(path);
    if (!info.isFile())
        return Result<int>::failure(
            info.exists() ? notRegular(FileKind::Other) : QStringLiteral("it does not exist"));
    const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return Result<int>::failure(errnoText(errno));
    return fd;
#endif
}

Result<int> openBeneath(const QString& folder, const QString& name)
{
    const QStringList parts = partsOf(name);
    if (parts.isEmpty())
        return Result<int>::failure(QStringLiteral("its name leads outside the folder"));
#if defined(Q_OS_UNIX)
    FileKind kind = FileKind::Other;
    QString why;
    const int dir = openParents(folder, parts, kind, why);
    if (dir < 0)
        return Result<int>::failure(why);
    // `dir` must stay open until this returns, as both the open and the lookup after a failure go
    // through it.
    Result<int> opened = openRegularAt(dir, QFile::encodeName(parts.last()), O_NOFOLLOW);
    ::close(dir);
    return opened;
#else
    const FileKind kind = fileKindBeneath(folder, name);
    if (kind != FileKind::Regular)
        return Result<int>::failure(
            kind == FileKind::Missing ? QStringLiteral("it does not exist") : notRegular(kind));
    return openRegularFile(QDir(folder).filePath(parts.join(QLatin1Char('/'))));
#endif
}

Result<int> openForAppending(const QString& path)
{
#if defined(Q_OS_UNIX)
    // Creates the file when it is missing, with mode 0666 less the umask. O_APPEND puts each write
    // at the current end, and O_NONBLOCK makes a FIFO without a reader fail at once instead of
    // waiting for one.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        const FileKind kind = fileKindAt(path);
        return Result<int>::failure(kind == FileKind::Link ? notRegular(kind) : errnoText(error));
    }
    struct stat st { };
    // A device, or a FIFO that has a reader, opens without error and is turned away only here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Result<int>::failure(notRegular(kindOfMode(st.st_mode)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
#else
    const FileKind kind = fileKindAt(path);
    // Missing is let through because _O_CREAT below makes the file.
    if (kind != FileKind::Missing && kind != FileKind::Regular)
        return Result<int>::failure(notRegular(kind));
    const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(path.utf16()),
        _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return Result<int>::failure(errnoText(errno));
    return fd;
#endif
}

// Takes over the descriptor: it is closed on success and on every failure, so the caller must not
// use it afterwards.
Result<QByteArray> readOpened(Result<int> opened, qint64 most)
{
    if (!opened)
        return Result<QByteArray>::failure(opened.error());
    QFile file;
    // AutoCloseHandle makes `file` close the descriptor when it goes out of scope; if open() fails
    // it has not taken it, hence the close by hand.
    if (!file.open(*opened, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(*opened);
        return Result<QByteArray>::failure(file.errorString());
    }
    const qint64 size = file.size();
    if (size > most)
        return Result<QByteArray>::failure(QStringLiteral("it is larger than %1 bytes").arg(most));
    // read(n) reserves n bytes up front: ask for what the file holds, plus one
    // to see a file that grew past the limit since.
    const QByteArray bytes = file.read(std::min(size, most) + 1);
    // A read that fails midway can still have returned some bytes; they are dropped rather than
    // passed on as the whole content.
    if (file.error() != QFileDevice::NoError)
        return Result<QByteArray>::failure(file.errorString());
    // Reached when the file was exactly at the limit and grew: with `most` 100 and size 100 the
    // read asks for 101 bytes, and getting all of them shows the excess.
    if (bytes.size() > most)
        return Result<QByteArray>::failure(QStringLiteral("it is larger than %1 bytes").arg(most));
    return bytes;
}
