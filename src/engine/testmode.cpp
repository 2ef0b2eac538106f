/*
 * Follows a clip's expected loudness through analysis, render and re-analysis in a JSON sidecar.
 * testModeCheck writes a fresh record beside each analysed source; sidecarAtRender adds gain,
 * expected loudness and target, and saving then moves the record beside the delivery. When that
 * delivery is analysed in turn, testModeCheck compares it with the record and deletes the sidecar
 * on a match, or keeps it with the measured value. With testmodus false nothing is read or
 * written.
 */
#include "engine/testmode.h"

#include "settings/prefs.h"
#include "util/numtext.h"

#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace {

const QString kNA = QStringLiteral("NA");

// Strips the extension of the file name only; a dot in a folder name is no extension.
QString withoutExtension(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // The + 1 keeps names that begin with their only dot: in "/a/.wav" the slash is at 2 and the
    // dot at 3, so the path stays whole.
    return dot > slash + 1 ? path.left(dot) : path;
}

// A missing key and a value of another type both read as empty; the false that newSidecar stores
// for "groupname" therefore means no group.
QString textOf(const Sidecar& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The "NA" placeholder is a string, so it gives nullopt here, just like a missing key.
std::optional<double> numberOf(const Sidecar& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

Sidecar valueOrNA(const std::optional<double>& value)
{
    return value ? Sidecar(*value) : Sidecar(kNA.toStdString());
}

Status writeSidecar(const QString& path, const Sidecar& record)
{
    if (Status allowed = writableFile(path); !allowed)
        return Status::failure(QStringLiteral("Test-mode sidecar: %1").arg(allowed.error()));
    QSaveFile file(path);
    const QByteArray text = settingsFileText(record);
    // QSaveFile replaces the old file only in commit, so a failed or short write leaves an
    // existing sidecar as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return Status::failure(QStringLiteral("The test-mode sidecar %1 could not be written: %2")
                .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return success();
}

void note(TestModeOutcome& outcome, const Status& status)
{
    if (!status)
        outcome.problems << status.error();
}

} // namespace

// The "NA" target marks a record that has not been rendered yet: it makes saveSidecar write to the
// source path.
Sidecar newSidecar(const ClipInfo& entry)
{
    Sidecar record = Sidecar::object();
    record["fullpath"] = entry.fullpath.toStdString();
    record["target"] = kNA.toStdString();
    if (entry.groupname)
        record["groupname"] = entry.groupname->toStdString();
    else
        record["groupname"] = false;
    record["Source_Integrated"] = valueOrNA(entry.I);
    record["GainChange"] = kNA.toStdString();
    record["Measured"] = kNA.toStdString();
    record["Expected"] = kNA.toStdString();
    return record;
}

SidecarPaths getSidecarPathnames(const Sidecar& record)
{
    const QString fullpath = textOf(record, "fullpath");
    const QString target = textOf(record, "target");
    const QString group = textOf(record, "groupname");
    SidecarPaths paths;
    // "/in/Mix.wav" gives "/in/Mix.json"; with the group name "Set" it gives "/in/Set.json", one
    // sidecar for the whole group.
    paths.source = group.isEmpty() ? withoutExtension(fullpath) + QStringLiteral(".json")
                                   : QDir(QFileInfo(fullpath).path()).filePath(group + QStringLiteral(".json"));
    // The target is already an output base without extension, and may carry a
    // layout name ("Mix_5.1 ITU (L R C LFE Ls Rs)"): the sidecar takes that
    // whole base, which every delivered file finds by name or by its last dot.
    if (target.isEmpty() || target == kNA)
        paths.target = QStringLiteral("NA.json");
    else
        paths.target = target + QStringLiteral(".json");
    return paths;
}

std::optional<Sidecar> openSidecar(const QString& path)
{
    const QString base = withoutExtension(path);
    QString candidate = base + QStringLiteral(".json");
    if (!QFileInfo::exists(candidate)) {
        // Drops a second suffix to reach a shared sidecar: "/out/Mix.L.wav" tries
        // "/out/Mix.L.json" first, then "/out/Mix.json".
        const QString group = withoutExtension(base);
        if (group == base)
            return std::nullopt;
        candidate = group + QStringLiteral(".json");
    }
    auto record = readSettingsFile(candidate);
    if (!record)
        return std::nullopt;
    return std::move(*record);
}

Status saveSidecar(const Sidecar& record, bool testmodus)
{
    if (!testmodus)
        return success();
    const SidecarPaths paths = getSidecarPathnames(record);
    if (paths.target == QLatin1String("NA.json"))
        return writeSidecar(paths.source, record);
    // The target is written before the source is removed, so a failed write leaves the source
    // record in place.
    const Status written = writeSidecar(paths.target, record);
    if (!written)
        return written;
    // When both paths are equal, removing the source would delete the record just written.
    if (paths.source != paths.target && QFileInfo::exists(paths.source) && !QFile::remove(paths.source))
        return Status::failure(QStringLiteral("The test-mode sidecar %1 could not be removed after it moved.")
                .arg(QDir::toNativeSeparators(paths.source)));
    return success();
}

Status sidecarAtRender(const ClipInfo& entry, const FfCommand& cmd, bool testmodus)
{
    if (!testmodus)
        return success();
    auto record = openSidecar(entry.fullpath);
    if (!record)
        return success();
    (*record)["GainChange"] = cmd.gain;
    (*record)["Expected"] = entry.I ? Sidecar(numtext::roundTo(*entry.I + cmd.gain, 2)) : Sidecar(kNA.toStdString());
    (*record)["target"] = cmd.outBase.toStdString();
    return saveSidecar(*record, testmodus);
}

TestModeOutcome testModeCheck(const std::vector<ClipInfo*>& shown, bool testmodus)
{
    TestModeOutcome outcome;
    if (!testmodus)
        return outcome;
    for (const ClipInfo* entry : shown) {
        // The members of a multi-mono set are behind their first file's row.
        if (!entry->display)
            continue;
        auto record = openSidecar(entry->fullpath);
        const QString target = record ? textOf(*record, "target") : QString();
        // A path containing the recorded target marks the entry as a delivery of that render, not
        // as a source.
        if (record && !target.isEmpty() && target != kNA && entry->fullpath.contains(target)) {
            const auto expected = numberOf(*record, "Expected");
            // The difference is rounded before it is compared: against an expected -23.0, a
            // measured -22.86 differs by 0.14, rounds to 0.1 and passes, while -22.84 rounds to
            // 0.2 and misses.
            const bool within = entry->I && expected
                && std::abs(numtext::roundTo(*entry->I - *expected, 1)) <= 0.1;
            if (within) {
                const QString path = getSidecarPathnames(*record).target;
                if (QFile::remove(path))
                    outcome.passed << entry->fullpath;
                else
                    outcome.problems << QStringLiteral("The test-mode sidecar %1 could not be removed.")
                                            .arg(QDir::toNativeSeparators(path));
            } else {
                (*record)["Measured"] = valueOrNA(entry->I);
                note(outcome, saveSidecar(*record, testmodus));
                outcome.missed << entry->fullpath;
            }
            continue;
        }
        // Sources, and entries whose record names no matching target, start over with a new record
        // that replaces the one at their source path.
        note(outcome, saveSidecar(newSidecar(*entry), testmodus));
    }
    return outcome;
}

// Passed entries are not mentioned, so an outcome without misses or problems gives an empty
// string.
QString testModeReport(const TestModeOutcome& outcome)
{
    QStringList lines;
    if (!outcome.missed.isEmpty()) {
        lines << QStringLiteral("Test modus: these deliveries missed their expected loudness by more than "
                                "0.1 LU; their sidecar files stay beside them with \"Measured\" filled in:");
        for (const QString& path : outcome.missed)
            lines << QDir::toNativeSeparators(path);
    }
    if (!outcome.problems.isEmpty())
        lines << outcome.problems;
    return lines.join(QLatin1Char('\n'));
}
