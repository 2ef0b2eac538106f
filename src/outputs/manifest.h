#pragma once

#include "media/bextloudness.h"
#include "util/result.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

struct ClipInfo;

// The manifest of a delivery folder: every file delivered into it with its
// size and SHA-256, so whoever receives the folder can prove that the files
// are the ones Tonvale wrote. "DeliverManifest.sha256" is read by sha256sum -c.
struct ManifestFile {
    QString name; // below the folder, "/" between folders
    qint64 size = -1;
    QString sha256; // lower-case hex; empty until digested
    QString job; // the job's path
    QString role; // "Master", "Stem", ..., "Archive"
    std::optional<BextLoudness> loudness;
    QString loudnessFrom; // "measured" (verified) or "computed"
    // A file of an earlier delivery that no longer holds (a certificate of a
    // job delivered anew without one): removed with its entry, but only when
    // the manifest names it with this role and job, so only ours goes.
    bool retire = false;
};

QString manifestJsonName();
QString manifestSumsName();

// The files of an entry's delivery, named below `folder`, not yet digested.
std::vector<ManifestFile> manifestFilesOf(const ClipInfo& entry, const QString& folder);

// Reads the file to set its size and digest, until `cancel` is set. Touches
// nothing shared: safe on any thread. Only a regular file is read.
Status digestFile(ManifestFile& file, const QString& folder, const std::atomic<bool>* cancel = nullptr);

// Reads the folder's manifest, replaces the entries of the same names (a file
// without a digest, which could not be read, loses its entry: it would name an
// older file), keeps the others and writes both files whole. One process at a
// time: shards share a folder; waits for the others. A manifest that cannot be
// read is left as it is, with a reason. Names outside the folder are left out.
// Files to retire are retired.
Status updateManifest(const QString& folder, const std::vector<ManifestFile>& files);

// A name below the folder in one spelling: "./a.wav" and "a//b.wav" are
// "a.wav" and "a/b.wav"; nullopt for a name that leads out of the folder.
std::optional<QString> manifestName(const QString& name);

// The entries of a manifest's bytes by their names (as manifestName spells
// them, digests in lower case), each checked for its name, size and digest;
// a name given twice refuses the whole. The reason follows the manifest's path.
Result<std::map<QString, nlohmann::ordered_json>> parseManifest(const QByteArray& bytes);

// A received folder against its manifest.
struct ManifestCheck {
    QString problem; // the manifest cannot be read
    int files = 0; // entries checked
    QStringList missing;
    QStringList changed;
    QStringList extra; // files in the folder it does not name (Tonvale's reports and journals aside)
    QMap<QString, QString> kinds; // of those above that are no regular file: what they are
    bool ok() const { return problem.isEmpty() && missing.isEmpty() && changed.isEmpty() && extra.isEmpty(); }
};

ManifestCheck checkManifest(const QString& folder);
