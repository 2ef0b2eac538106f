/*
 * Keeps two records of a delivery folder, a JSON manifest and a checksum list, both written from
 * one map of entries sorted by name. A delivery lists its files with manifestFilesOf, has
 * digestFile fill in size and digest, and hands them to updateManifest, which merges them into the
 * entries on disk under a lock file. checkManifest goes the other way: it reads the entries
 * through the same parser, digests the files again and then walks the folder for files no entry
 * names. The JSON is the source for both directions; the checksum list is written but not read
 * back here.
 */
#include "outputs/manifest.h"

#include "measure/ebuparser.h"
#include "media/clipinfo.h"
#include "outputs/loudnessjson.h"
#include "util/appinfo.h"
#include "util/outsidefile.h"
#include "util/outsidejson.h"
#include "watch/watchjournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <limits>
#include <map>

namespace {

// A value that cannot be had as text becomes an empty string, which parseManifest refuses as a
// name or digest and which updateManifest simply compares when it retires a file.
QString manifestText(const Json& value, const char* key)
{
    return outsidejson::text(value, key).value_or(QString());
}

// sha256sum's form: a name holding a backslash or a line break is escaped,
// and its line starts with a backslash.
QString sumsLine(const ManifestFile& file)
{
    QString name = file.name;
    const bool escaped = name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('\n'));
    // Backslashes are doubled before line breaks are replaced; the other way round, the backslash
    // of a new "\n" would be doubled too. For example, a\b.wav becomes a\\b.wav and its line gets
    // one more backslash in front of the digest.
    if (escaped)
        name.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return (escaped ? QStringLiteral("\\") : QString()) + file.sha256 + QStringLiteral("  ") + name
        + QLatin1Char('\n');
}

Json fileJson(const ManifestFile& file)
{
    Json out = Json::object();
    out["name"] = file.name.toStdString();
    out["size"] = file.size;
    out["sha256"] = file.sha256.toStdString();
    out["job"] = file.job.toStdString();
    out["role"] = file.role.toStdString();
    out["loudnessFrom"] = file.loudnessFrom.toStdString();
    out["loudness"] = loudnessOrNull(file.loudness);
    return out;
}

// The manifest file itself: read only when it is a regular file of the
// folder (a pipe would block, a link could lead anywhere).
Result<std::map<QString, Json>> readManifest(const QString& folder)
{
    using R = Result<std::map<QString, Json>>;
    const QString path = QDir(folder).filePath(manifestJsonName());
    // No manifest yet counts as an empty one, so a first delivery starts from nothing. Every other
    // failure is returned as an error, which keeps updateManifest from writing over entries it
    // could not read.
    if (fileKindAt(path) == FileKind::Missing)
        return std::map<QString, Json> {};
    const auto bytes = readOpened(openBeneath(folder, manifestJsonName()), outsidejson::kMaxBytes);
    if (!bytes)
        return R::failure(QStringLiteral("The manifest %1 cannot be read: %2.")
                              .arg(QDir::toNativeSeparators(path), bytes.error()));
    auto entries = parseManifest(*bytes);
    if (!entries)
        return R::failure(
            QStringLiteral("The manifest %1 %2").arg(QDir::toNativeSeparators(path), entries.error()));
    return entries;
}

// What Tonvale writes into a delivery folder besides the deliveries.
bool isBookkeeping(const QString& name)
{
    // The names tested are relative to the folder and the pattern is anchored at the start, so
    // sub/DeliverReport.txt does not match it, while the shards' DeliverReport.part-1-of-4.json
    // does.
    static const QRegularExpression own(QStringLiteral(
        "^(DeliverManifest\\.(json|sha256)|\\.DeliverManifest\\.lock|DeliverReport.*\\.(txt|json)|\\."
        "TonvaleWatch\\.lock)$"));
    return own.match(name).hasMatch() || name == WatchJournal::fileName();
}

} // namespace

std::optional<QString> manifestName(const QString& name)
{
    return nameBeneath(name);
}

// All or nothing: the first bad entry fails the whole manifest, so callers never work with a
// partial list. The failures are sentence fragments because readManifest puts the path in front.
Result<std::map<QString, Json>> parseManifest(const QByteArray& bytes)
{
    using R = Result<std::map<QString, Json>>;
    const auto data = outsidejson::parse(bytes);
    if (!data)
        return R::failure(QStringLiteral("cannot be read: %1.").arg(data.error()));
    const Json* files = outsidejson::array(*data, "files");
    if (!files)
        return R::failure(QStringLiteral("is not one Tonvale wrote."));
    std::map<QString, Json> entries;
    for (const Json& entry : *files) {
        const QString given = manifestText(entry, "name");
        if (given.isEmpty())
            return R::failure(QStringLiteral("holds an entry without a name."));
        // A received manifest may not point a check at files outside its folder.
        const auto name = manifestName(given);
        if (!name)
            return R::failure(QStringLiteral("names a file outside its folder: %1").arg(given));
        // Either letter case is accepted here and lowered below, because digestSized produces
        // lower-case hex and checkManifest compares the two as plain strings.
        static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{64}$"));
        const QString sha256 = manifestText(entry, "sha256");
        if (!digest.match(sha256).hasMatch())
            return R::failure(QStringLiteral("holds no SHA-256 digest for %1.").arg(given));
        if (!outsidejson::integer(entry, "size", 0, std::numeric_limits<qint64>::max()))
            return R::failure(QStringLiteral("holds no size for %1.").arg(given));
        // The last of two entries would win unseen: a wrong one could hide behind a right one.
        if (entries.count(*name))
            return R::failure(QStringLiteral("names %1 twice.").arg(*name));
        // The entry is copied whole and only its name and digest are respelled, so job, role and
        // loudness of files delivered earlier survive when updateManifest writes the entry back.
        Json kept = entry;
        kept["name"] = name->toStdString();
        kept["sha256"] = sha256.toLower().toStdString();
        entries.emplace(*name, std::move(kept));
    }
    return entries;
}

QString manifestJsonName()
{
    return QStringLiteral("DeliverManifest.json");
}

QString manifestSumsName()
{
    return QStringLiteral("DeliverManifest.sha256");
}

std::vector<ManifestFile> manifestFilesOf(const ClipInfo& entry, const QString& folder)
{
    std::vector<ManifestFile> files;
    const QDir base(folder);
    for (const QString& path : entry.delivered) {
        ManifestFile file;
        // A file that lies outside the folder gets a name starting with "../" here; updateManifest
        // skips names that manifestName refuses.
        file.name = base.relativeFilePath(path);
        file.job = entry.jobPath();
        file.role = roleText(entry.isStemMaster);
        // Measured values win over computed ones, and loudnessFrom records which were taken.
        // Without either, the field stays empty and the entry's loudness is null.
        file.loudness = entry.deliveredLoudness ? entry.deliveredLoudness : entry.computedLoudness;
        if (file.loudness)
            file.loudnessFrom
                = entry.deliveredLoudness ? QStringLiteral("measured") : QStringLiteral("computed");
        files.push_back(file);
    }
    return files;
}

namespace {

// The digest, unless the file is not of the size expected: then it is not read.
Status digestSized(ManifestFile& file, const QString& folder, const std::atomic<bool>* cancel,
    std::optional<qint64> expected)
{
    // Cleared before anything can fail, so each failing return leaves an empty digest, which
    // updateManifest takes as the order to drop the entry.
    file.sha256.clear();
    const QString path = QDir(folder).filePath(file.name);
    const auto unreadable = [&path](const QString& why) {
        return Status::failure(QStringLiteral("%1 cannot be read for the manifest: %2")
                                   .arg(QDir::toNativeSeparators(path), why));
    };
    // A pipe or a device would never end; a link could lead out of the folder.
    const Result<int> opened = openBeneath(folder, file.name);
    if (!opened)
        return unreadable(opened.error());
    QFile in;
    // With AutoCloseHandle the QFile owns the descriptor once it is open, so the later returns
    // need no close of their own.
    if (!in.open(*opened, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return unreadable(in.errorString());
    // The size comes from the opened file rather than from its path, so size and digest describe
    // the same file even if the name is replaced meanwhile.
    file.size = in.size();
    if (expected && *expected != file.size)
        return unreadable(QStringLiteral("its size differs"));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block;
    while (!in.atEnd()) {
        // Looked at once per block, so a stop takes effect after at most one more read of 1 MiB (1
        // << 20 bytes) and leaves the digest empty.
        if (cancel && *cancel)
            return unreadable(QStringLiteral("stopped"));
        block = in.read(1 << 20);
        // An empty block counts as a failure only together with an error; otherwise the loop
        // condition decides whether the end is reached.
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return unreadable(in.errorString());
        hash.addData(block);
    }
    file.sha256 = QString::fromLatin1(hash.result().toHex());
    return success();
}

} // namespace

Status digestFile(ManifestFile& file, const QString& folder, const std::atomic<bool>* cancel)
{
    // Without an expected size any size is accepted and recorded; only checkManifest has one to
    // compare with.
    return digestSized(file, folder, cancel, std::nullopt);
}

Status updateManifest(const QString& folder, const std::vector<ManifestFile>& files)
{
    const QDir dir(folder);
    // Held until the function returns, so reading, merging and writing form one step. Without it,
    // two shards could read the same entries and the later write would drop what the earlier one
    // added.
    QLockFile lock(dir.filePath(QStringLiteral(".DeliverManifest.lock")));
    if (!lock.tryLock(120000)) {
        const QString where = QDir::toNativeSeparators(folder);
        // LockFailedError means someone else still holds the lock after the 120000 ms; other
        // errors mean the lock file could not be made at all.
        return Status::failure(lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("The manifest in %1 stayed held by another delivery for two minutes.")
                      .arg(where)
                : QStringLiteral("The manifest in %1 cannot be locked: no permission to write there?")
                      .arg(where));
    }
    auto entries = readManifest(folder);
    if (!entries)
        return Status::failure(entries.error() + QStringLiteral(" It is left as it is and was not updated."));
    for (ManifestFile file : files) {
        const auto name = manifestName(file.name);
        if (!name)
            continue;
        file.name = *name;
        if (file.retire) {
            // The conditions run left to right, so the file is removed only after role and job
            // have matched. A file already gone also loses its entry, but one that cannot be
            // removed keeps it, since it still stands in the folder.
            const auto entry = entries->find(file.name);
            if (entry != entries->end() && manifestText(entry->second, "role") == file.role
                && manifestText(entry->second, "job") == file.job
                && (QFile::remove(dir.filePath(file.name)) || !QFile::exists(dir.filePath(file.name))))
                entries->erase(entry);
            continue;
        }
        if (file.sha256.isEmpty())
            entries->erase(file.name);
        else
            (*entries)[file.name] = fileJson(file);
    }

    Json list = Json::array();
    QString sums;
    // The map's order makes both files come out sorted by name, whatever order the deliveries
    // arrived in. Kept and new entries pass through the same loop, so the checksum list covers
    // both.
    for (const auto& [name, entry] : *entries) {
        list.push_back(entry);
        ManifestFile line;
        line.name = name;
        line.sha256 = manifestText(entry, "sha256");
        sums += sumsLine(line);
    }
    const Json data {{"program", appinfo::nameAndVersion().toStdString()}, {"files", list}};
    // The JSON goes last because it is what the next update reads: if either write fails, the old
    // entries are still there and the next successful update writes both files anew from them.
    if (const Status written = savefile(dir.filePath(manifestSumsName()), sums); !written)
        return written;
    return savefile(
        dir.filePath(manifestJsonName()), QString::fromStdString(data.dump(4)) + QLatin1Char('\n'));
}

ManifestCheck checkManifest(const QString& given)
{
    ManifestCheck check;
    const QString folder = QFileInfo(given).absoluteFilePath();
    const QDir dir(folder);
    // Asked here first because readManifest returns an empty map for a missing manifest, and the
    // folder would then be judged as if it had a manifest without entries.
    if (fileKindAt(dir.filePath(manifestJsonName())) == FileKind::Missing) {
        check.problem
            = QStringLiteral("%1 holds no %2.").arg(QDir::toNativeSeparators(folder), manifestJsonName());
        return check;
    }
    const auto entries = readManifest(folder);
    if (!entries) {
        check.problem = entries.error();
        return check;
    }
    for (const auto& [name, entry] : *entries) {
        ++check.files;
        const FileKind kind = fileKindBeneath(folder, name);
        if (kind == FileKind::Missing) {
            check.missing << name;
            continue;
        }
        // Noted in addition to the check below, not instead of it: the kind tells the reader why
        // the name turns up among the changed files.
        if (kind != FileKind::Regular)
            check.kinds[name] = fileKindText(kind);
        // Compared before it is read: a file of another size needs no digest.
        ManifestFile file;
        file.name = name;
        const auto size = outsidejson::integer(entry, "size", 0, std::numeric_limits<qint64>::max());
        // A file that cannot be read, has another size or has another digest ends up in the same
        // list. Nothing can cancel this check, hence the null pointer.
        if (!digestSized(file, folder, nullptr, size) || file.sha256 != manifestText(entry, "sha256"))
            check.changed << name;
    }
    // Everything the folder holds, links and pipes included, none followed.
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = dir.relativeFilePath(it.next());
        const FileKind kind = fileKindAt(it.filePath());
        // Folders are not reported themselves, but the iterator descends into them, so an unnamed
        // file in a subfolder is still found. The lookup needs the exact spelling, which is why
        // parseManifest brings names into one form.
        if (kind == FileKind::Folder || entries->count(name) || isBookkeeping(name))
            continue;
        check.extra << name;
        if (kind != FileKind::Regular)
            check.kinds[name] = fileKindText(kind);
    }
    // The iterator promises no order; missing and changed need no sorting because they were filled
    // in the map's order.
    check.extra.sort();
    return check;
}
