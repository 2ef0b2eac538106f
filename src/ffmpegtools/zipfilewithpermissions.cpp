/*
 * Reads ZIP archives through libzip and unpacks single members with their Unix permissions.
 * Opening lists the members once; lookups by name search that list, while content is fetched from
 * the still open archive by the member's index. Extraction checks the name and type, makes the
 * folders, reads the whole member into memory and then writes it. The object owns the archive
 * handle and discards it when destroyed, so a member can be read just as long as the object lives.
 */
#include "ffmpegtools/zipfilewithpermissions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>
#include <zip.h>

namespace {

// The file type sits in the top four bits of a 16-bit Unix mode: 0120777 masked gives 0120000, a
// link, while 0100755 gives 0100000.
constexpr quint32 kTypeMask = 0170000;
constexpr quint32 kSymlink = 0120000;
constexpr qint64 kReadChunk = 1 << 16;

QString zipError(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Maps the nine permission bits one by one: 0100755 gives read, write and execute to the owner,
// and read and execute to group and others. The type, setuid, setgid and sticky bits are dropped.
QFile::Permissions permissionsOf(quint32 mode)
{
    QFile::Permissions p;
    if (mode & 0400)
        p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & 0100)
        p |= QFile::ExeOwner | QFile::ExeUser;
    if (mode & 0040)
        p |= QFile::ReadGroup;
    if (mode & 0020)
        p |= QFile::WriteGroup;
    if (mode & 0010)
        p |= QFile::ExeGroup;
    if (mode & 0004)
        p |= QFile::ReadOther;
    if (mode & 0002)
        p |= QFile::WriteOther;
    if (mode & 0001)
        p |= QFile::ExeOther;
    return p;
}

// Walks from the target folder down to the member's folder, creating what is
// missing. Anything on the way that is a link or not a folder stops it, so a
// link planted in the target cannot carry the file elsewhere.
Status makeInnerFolders(const QString& target, const QStringList& parts)
{
    QString folder = target;
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
        const QFileInfo info(folder);
        // Tested before isDir, which follows links and would accept a link to a folder.
        if (info.isSymLink())
            return Status::failure(QStringLiteral("%1 is a link; nothing is extracted through it.").arg(folder));
        if (info.exists() && !info.isDir())
            return Status::failure(QStringLiteral("%1 is in the way of a folder.").arg(folder));
        if (!info.exists() && !QDir().mkdir(folder))
            return Status::failure(QStringLiteral("Cannot create the folder %1.").arg(folder));
    }
    return success();
}

} // namespace

// Backslashes count as separators on every system, so "a\..\..\b" is refused like "a/../../b". A
// colon in second place refuses drive names such as "C:x". Two dots inside a longer part, as in
// "a..b", are allowed; "." and empty parts pass too, and extract drops them.
bool isSafeMemberName(const QString& name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() > 1 && n[1] == QLatin1Char(':')))
        return false;
    const QStringList parts = n.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

ZipFileWithPermissions::ZipFileWithPermissions(zip* archive, QString path)
    : m_archive(archive)
    , m_path(std::move(path))
{
}

// The source is left with a null handle, so the archive is discarded by one owner.
ZipFileWithPermissions::ZipFileWithPermissions(ZipFileWithPermissions&& other) noexcept
    : m_archive(std::exchange(other.m_archive, nullptr))
    , m_path(std::move(other.m_path))
    , m_members(std::move(other.m_members))
{
}

ZipFileWithPermissions& ZipFileWithPermissions::operator=(ZipFileWithPermissions&& other) noexcept
{
    if (this != &other) {
        if (m_archive)
            zip_discard(m_archive);
        m_archive = std::exchange(other.m_archive, nullptr);
        m_path = std::move(other.m_path);
        m_members = std::move(other.m_members);
    }
    return *this;
}

ZipFileWithPermissions::~ZipFileWithPermissions()
{
    if (m_archive)
        zip_discard(m_archive);
}

Result<ZipFileWithPermissions> ZipFileWithPermissions::open(const QString& path)
{
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's records with each other and refuse the
    // archive when they disagree.
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString reason = zipError(&error);
        zip_error_fini(&error);
        return Result<ZipFileWithPermissions>::failure(
            QStringLiteral("%1 is not a readable ZIP archive: %2").arg(path, reason));
    }
    ZipFileWithPermissions file(archive, path);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Entries without a usable name are left out, so a place in m_members can differ from the
        // archive index; Member keeps its own index for that reason.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        Member m;
        m.index = i;
        m.name = QString::fromUtf8(st.name);
        // An unknown size counts as 0, and read then refuses the member if it has any content.
        m.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Attributes from other systems have no Unix mode in the upper half, so mode stays 0. For
        // a Unix entry, 0x81ED0000 shifted by 16 is 0x81ED, which is 0100755.
        if (zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX)
            m.mode = attributes >> 16;
        file.m_members.push_back(m);
    }
    return file;
}

QStringList ZipFileWithPermissions::namelist() const
{
    QStringList names;
    for (const Member& m : m_members)
        names << m.name;
    return names;
}

Result<QString> ZipFileWithPermissions::extract(const QString& name, const QString& targetFolder)
{
    // With duplicate names the first in archive order wins; the overload taking a Member can reach
    // the others.
    for (const Member& m : m_members) {
        if (m.name == name)
            return extract(m, targetFolder);
    }
    return Result<QString>::failure(QStringLiteral("%1 holds no member \"%2\".").arg(m_path, name));
}

// Collects the member in chunks of up to 65536 bytes and holds it to the listed size from both
// sides: the loop stops as soon as the data would exceed it, and the end check catches data that
// falls short. An empty member gives an empty array.
Result<QByteArray> ZipFileWithPermissions::read(const Member& member)
{
    zip_file_t* in = zip_fopen_index(m_archive, zip_uint64_t(member.index), 0);
    if (!in) {
        return Result<QByteArray>::failure(QStringLiteral("Cannot read \"%1\" from %2: %3")
                .arg(member.name, m_path, zipError(zip_get_error(m_archive))));
    }
    QByteArray data;
    QByteArray buffer(int(kReadChunk), Qt::Uninitialized);
    zip_int64_t got = 0;
    while ((got = zip_fread(in, buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
        // The directory's size is what was checked; more is a damaged archive.
        if (qint64(data.size()) + got > member.size) {
            zip_fclose(in);
            return Result<QByteArray>::failure(
                QStringLiteral("\"%1\" in %2 is longer than its record says.").arg(member.name, m_path));
        }
        data.append(buffer.constData(), int(got));
    }
    // The error text belongs to the open member, so it is fetched before zip_fclose releases it.
    const QString failure = got < 0 ? zipError(zip_file_get_error(in)) : QString();
    zip_fclose(in);
    if (got < 0 || data.size() != member.size) {
        return Result<QByteArray>::failure(QStringLiteral("Cannot read \"%1\" from %2: %3")
                .arg(member.name, m_path, failure.isEmpty() ? QStringLiteral("it is cut short") : failure));
    }
    return data;
}

// The content is read completely before anything at the file's own path is touched, so a damaged
// member leaves an existing file as it was. Folders made on the way stay even when a later step
// fails.
Result<QString> ZipFileWithPermissions::extract(const Member& member, const QString& targetFolder)
{
    using R = Result<QString>;
    if (!isSafeMemberName(member.name))
        return R::failure(QStringLiteral("\"%1\" in %2 would land outside %3; it is not extracted.")
                .arg(member.name, m_path, targetFolder));
    if ((member.mode & kTypeMask) == kSymlink)
        return R::failure(QStringLiteral("\"%1\" in %2 is a link; it is not extracted.").arg(member.name, m_path));
    const QFileInfo target(targetFolder);
    if (!target.isDir())
        return R::failure(QStringLiteral("The folder %1 does not exist.").arg(targetFolder));

    QString name = member.name;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "./bin//ffmpeg" becomes "bin" and "ffmpeg": the last part is the file name, the rest are
    // folders. For the folder entry "bin/" all parts are folders and no file is written.
    QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty())
        return R::failure(QStringLiteral("\"%1\" in %2 has no file name.").arg(member.name, m_path));
    const bool folderEntry = name.endsWith(QLatin1Char('/'));
    const QString root = target.absoluteFilePath();
    const QString fileName = folderEntry ? QString() : parts.takeLast();
    const Status folders = makeInnerFolders(root, parts);
    if (!folders)
        return R::failure(folders.error());
    QString path = root;
    for (const QString& part : parts)
        path += QLatin1Char('/') + part;
    if (folderEntry)
        return path;
    path += QLatin1Char('/') + fileName;

    const Result<QByteArray> data = read(member);
    if (!data)
        return R::failure(data.error());
    // A link where the file goes is replaced, never written through.
    const QFileInfo existing(path);
    // isSymLink is asked separately because exists follows the link and reports false when its
    // target is gone.
    if (existing.isSymLink() || (existing.exists() && !existing.isFile()))
        if (!QFile::remove(path))
            return R::failure(QStringLiteral("%1 is in the way and cannot be removed.").arg(path));
    QFile out(path);
    // The flush brings out write errors that buffering would otherwise hide until close.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*data) != data->size() || !out.flush()) {
        // Closing and removing can change the error text, so it is saved first; the removal clears
        // away a half-written file.
        const QString reason = out.errorString();
        out.close();
        out.remove();
        return R::failure(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    out.close();
    // Set after writing, so a read-only mode cannot block the write. Mode 0 means none was
    // recorded, and the file keeps its default permissions.
    if (member.mode != 0 && !QFile::setPermissions(path, permissionsOf(member.mode)))
        return R::failure(QStringLiteral("Cannot set the permissions of %1.").arg(path));
    return path;
}
