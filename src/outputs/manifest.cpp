#include "outputs/manifest.h"

#include "measure/ebuparser.h"
#include "media/clipinfo.h"
#include "outputs/loudnessjson.h"
#include "util/appinfo.h"
#include "watch/watchjournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <map>

namespace {

bool insideFolder(const QString& name)
{
    return !name.isEmpty() && !QDir::isAbsolutePath(name)
        && !name.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

QString manifestText(const Json& value, const char* key)
{
    const auto found = value.find(key);
    return found != value.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                      : QString();
}

// sha256sum's form: a name holding a backslash or a line break is escaped,
// and its line starts with a backslash.
QString sumsLine(const ManifestFile& file)
{
    QString name = file.name;
    const bool escaped = name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('\n'));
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

// The entries as stored, by name; Json keeps the fields this version does not know.
Result<std::map<QString, Json>> readManifest(const QString& path)
{
    using R = Result<std::map<QString, Json>>;
    std::map<QString, Json> entries;
    QFile file(path);
    if (!file.exists())
        return entries;
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("The manifest %1 cannot be read: %2")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
    const Json data = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!data.is_object() || !data.contains("files") || !data["files"].is_array())
        return R::failure(
            QStringLiteral("The manifest %1 is not one Tonvale wrote.").arg(QDir::toNativeSeparators(path)));
    for (const Json& entry : data["files"]) {
        const QString name = entry.is_object() ? manifestText(entry, "name") : QString();
        if (name.isEmpty())
            return R::failure(QStringLiteral("The manifest %1 holds an entry without a name.")
                                  .arg(QDir::toNativeSeparators(path)));
        // A received manifest may not point a check at files outside its folder.
        if (!insideFolder(name))
            return R::failure(QStringLiteral("The manifest %1 names a file outside its folder: %2")
                                  .arg(QDir::toNativeSeparators(path), name));
        static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
        if (!digest.match(manifestText(entry, "sha256")).hasMatch())
            return R::failure(QStringLiteral("The manifest %1 holds no SHA-256 digest for %2.")
                                  .arg(QDir::toNativeSeparators(path), name));
        entries[name] = entry;
    }
    return entries;
}

// What Tonvale writes into a delivery folder besides the deliveries.
bool isBookkeeping(const QString& name)
{
    static const QRegularExpression own(QStringLiteral(
        "^(DeliverManifest\\.(json|sha256)|\\.DeliverManifest\\.lock|DeliverReport.*\\.(txt|json)|\\."
        "TonvaleWatch\\.lock)$"));
    return own.match(name).hasMatch() || name == WatchJournal::fileName();
}

} // namespace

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
        file.name = base.relativeFilePath(path);
        file.job = entry.jobPath();
        file.role = roleText(entry.isStemMaster);
        file.loudness = entry.deliveredLoudness ? entry.deliveredLoudness : entry.computedLoudness;
        if (file.loudness)
            file.loudnessFrom
                = entry.deliveredLoudness ? QStringLiteral("measured") : QStringLiteral("computed");
        files.push_back(file);
    }
    return files;
}

Status digestFile(ManifestFile& file, const QString& folder, const std::atomic<bool>* cancel)
{
    file.sha256.clear();
    const QString path = QDir(folder).filePath(file.name);
    const auto unreadable = [&path](const QString& why) {
        return Status::failure(QStringLiteral("%1 cannot be read for the manifest: %2")
                                   .arg(QDir::toNativeSeparators(path), why));
    };
    // A pipe or a link to a device would never end.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return unreadable(QStringLiteral("it is no plain file"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return unreadable(in.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray block;
    while (!in.atEnd()) {
        if (cancel && *cancel)
            return unreadable(QStringLiteral("stopped"));
        block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return unreadable(in.errorString());
        hash.addData(block);
    }
    file.size = in.size();
    file.sha256 = QString::fromLatin1(hash.result().toHex());
    return success();
}

Status updateManifest(const QString& folder, const std::vector<ManifestFile>& files)
{
    const QDir dir(folder);
    QLockFile lock(dir.filePath(QStringLiteral(".DeliverManifest.lock")));
    if (!lock.tryLock(120000)) {
        const QString where = QDir::toNativeSeparators(folder);
        return Status::failure(lock.error() == QLockFile::LockFailedError
                ? QStringLiteral("The manifest in %1 stayed held by another delivery for two minutes.")
                      .arg(where)
                : QStringLiteral("The manifest in %1 cannot be locked: no permission to write there?")
                      .arg(where));
    }
    auto entries = readManifest(dir.filePath(manifestJsonName()));
    if (!entries)
        return Status::failure(entries.error() + QStringLiteral(" It is left as it is and was not updated."));
    for (const ManifestFile& file : files) {
        if (!insideFolder(file.name))
            continue;
        if (file.retire) {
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
    for (const auto& [name, entry] : *entries) {
        list.push_back(entry);
        ManifestFile line;
        line.name = name;
        line.sha256 = manifestText(entry, "sha256");
        sums += sumsLine(line);
    }
    const Json data {{"program", appinfo::nameAndVersion().toStdString()}, {"files", list}};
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
    if (!QFile::exists(dir.filePath(manifestJsonName()))) {
        check.problem
            = QStringLiteral("%1 holds no %2.").arg(QDir::toNativeSeparators(folder), manifestJsonName());
        return check;
    }
    const auto entries = readManifest(dir.filePath(manifestJsonName()));
    if (!entries) {
        check.problem = entries.error();
        return check;
    }
    for (const auto& [name, entry] : *entries) {
        ++check.files;
        ManifestFile file;
        file.name = name;
        if (!QFileInfo::exists(dir.filePath(name)) && !QFileInfo(dir.filePath(name)).isSymLink()) {
            check.missing << name;
            continue;
        }
        const Status read = digestFile(file, folder);
        const bool sameSize = entry.contains("size") && entry["size"].is_number_integer()
            && entry["size"].get<qint64>() == file.size;
        if (!read || !sameSize || file.sha256 != manifestText(entry, "sha256"))
            check.changed << name;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = dir.relativeFilePath(it.next());
        if (!entries->count(name) && !isBookkeeping(name))
            check.extra << name;
    }
    check.extra.sort();
    return check;
}
