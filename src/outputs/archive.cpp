/*
 * Packs a file, or the files found under a folder, into a zip placed beside it. Members go in by
 * bare file name, without their folders, so two files of one name anywhere in the tree make the
 * whole job fail. zipfolder collects the members, checks that the archive path may be written,
 * registers each file with libzip and lets zip_close do the packing. Once zip_open has been tried,
 * a failure also removes the file at the archive path, an older archive included.
 */
#include "outputs/archive.h"

#include "measure/commandbuilder.h"
#include "util/writeguard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>
#include <zip.h>

namespace {

QString zipError(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

QString archivePath(const QString& target)
{
    const QFileInfo info(target);
    // cleanPath drops a trailing slash, so "/out/set/" gives "/out/set.zip", beside the folder and
    // outside the tree being packed.
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath()) + QStringLiteral(".zip");
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "mix.v2.wav" gives "mix.v2.zip". A leading dot starts no
    // extension, so ".notes" becomes ".notes.zip".
    const QString stem = dot > 0 ? name.left(dot) : name;
    return info.absoluteDir().filePath(stem + QStringLiteral(".zip"));
}

Result<QString> zipfolder(const QString& target)
{
    const QFileInfo info(target);
    if (!info.exists())
        return Result<QString>::failure(QStringLiteral("Nothing to zip: %1 does not exist.").arg(target));

    // (member name, file path)
    std::vector<std::pair<QString, QString>> members;
    if (info.isDir()) {
        QDirIterator it(info.absoluteFilePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Another delivery, not yet whole, may be written beside this one.
            if (!isPartialName(it.fileName()))
                members.emplace_back(QFileInfo(path).fileName(), path);
        }
        // QDirIterator promises no order; sorting by path makes the member order repeatable, and
        // with it the name a clash reports.
        std::sort(
            members.begin(), members.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        // Flattening must not drop a file silently.
        QSet<QString> seen;
        for (const auto& m : members) {
            if (seen.contains(m.first)) {
                QFile::remove(archivePath(target));
                return Result<QString>::failure(
                    QStringLiteral("Cannot zip %1: two files are named %2.").arg(target, m.first));
            }
            seen.insert(m.first);
        }
    } else {
        members.emplace_back(info.fileName(), info.absoluteFilePath());
    }

    const QString archivePathName = archivePath(target);
    // Opening a pipe or device for the archive would hang or write into it.
    if (Status allowed = writableFile(archivePathName); !allowed)
        return Result<QString>::failure(QStringLiteral("Cannot zip %1: %2").arg(target, allowed.error()));
    const QByteArray archiveName = QFile::encodeName(archivePathName);
    int errorCode = 0;
    zip_t* archive = zip_open(archiveName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) {
        // The text belongs to the error object, so it is copied into a QString before
        // zip_error_fini releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        QFile::remove(archivePathName);
        return Result<QString>::failure(QStringLiteral("Cannot create %1: %2").arg(archivePathName, reason));
    }

    // The reason is copied from the archive before this runs, because zip_discard frees the
    // handle. That call is needed after a failed zip_close as well, which leaves the handle open.
    auto fail = [&](const QString& reason) {
        zip_discard(archive);
        QFile::remove(archivePathName);
        return Result<QString>::failure(QStringLiteral("Cannot zip %1: %2").arg(target, reason));
    };
    for (const auto& [name, path] : members) {
        const QByteArray file = QFile::encodeName(path);
        zip_source_t* source = zip_source_file(archive, file.constData(), 0, -1);
        if (!source)
            return fail(zipError(archive));
        const QByteArray member = name.toUtf8();
        const zip_int64_t index = zip_file_add(archive, member.constData(), source, ZIP_FL_ENC_UTF_8);
        // A successful add hands the source to the archive; after a failed one it still has to be
        // freed here.
        if (index < 0) {
            zip_source_free(source);
            return fail(zipError(archive));
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) < 0)
            return fail(zipError(archive));
    }
    // The data is read and the old archive replaced only here.
    if (zip_close(archive) < 0)
        return fail(zipError(archive));
    return archivePathName;
}
