/*
 * Carries a loudness expectation in a small JSON file from a measured source to its rendered
 * delivery and checks it there. testModeCheck starts a record beside a source, sidecarAtRender
 * completes it and moves it beside the delivery, and a later testModeCheck compares the measured
 * value and deletes the file or fills in "Measured". Between these steps the state lives on disk
 * alone, so each step finds the file again with openSidecarFile and asks sidecarKind whether it
 * may be touched. measureDeliveriesOnTheirOwn belongs before the measuring, since it resets
 * entries so that they get a value of their own to compare.
 */
#include "pass/testmode.h"

#include "settings/prefs.h"
#include "util/numtext.h"
#include "util/outsidefile.h"
#include "util/outsidejson.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace {

// Stands in the record wherever a value is not known. As a string it is no number to numberOf, and
// as "target" it marks a record that has not been rendered yet.
const QString kNA = QStringLiteral("NA");

// Strips the extension of the file name only; a dot in a folder name is no extension.
QString withoutExtension(const QString& path)
{
    // With no slash the index is -1, so the test still holds for a bare name. The "+ 1" keeps a
    // name that starts with its only dot whole: "/a/.wav" stays, while "/a/Mix.L.wav" becomes
    // "/a/Mix.L".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? path.left(dot) : path;
}

// A missing key and a value of another type both read as empty text, so "groupname": false comes
// out as no group.
QString textOf(const Sidecar& record, const char* key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<double> numberOf(const Sidecar& record, const char* key)
{
    // The type is checked before get, which would throw on the "NA" text that stands for an
    // unknown value.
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
    // QSaveFile replaces the old file only at commit, so a failed open, write or commit leaves an
    // earlier sidecar as it was.
    const QByteArray text = settingsFileText(record);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return Status::failure(QStringLiteral("The test-mode sidecar %1 could not be written: %2")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return success();
}

// Keeps a failure as a problem and lets the caller's loop go on to the next entry.
void note(TestModeOutcome& outcome, const Status& status)
{
    if (!status)
        outcome.problems << status.error();
}

} // namespace

Sidecar newSidecar(const ClipInfo& entry)
{
    Sidecar record = Sidecar::object();
    record["fullpath"] = entry.fullpath.toStdString();
    record["target"] = kNA.toStdString();
    if (entry.groupname)
        record["groupname"] = entry.groupname->toStdString();
    else
        record["groupname"] = false;
    // Its own measurement: a stem takes its master's, which is not its loudness.
    record["Source_Integrated"]
        = valueOrNA(entry.sourceLoudness ? entry.sourceLoudness->loudnessValue : std::nullopt);
    record["GainChange"] = kNA.toStdString();
    record["Measured"] = kNA.toStdString();
    record["Expected"] = kNA.toStdString();
    return record;
}

// Works from the record alone. "/a/Mix.L.wav" with group "Mix" gives the source path
// "/a/Mix.json", and without a group "/a/Mix.L.json".
SidecarPaths getSidecarPathnames(const Sidecar& record)
{
    const QString fullpath = textOf(record, "fullpath");
    const QString target = textOf(record, "target");
    const QString group = textOf(record, "groupname");
    SidecarPaths paths;
    paths.source = group.isEmpty()
        ? withoutExtension(fullpath) + QStringLiteral(".json")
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

// For "/a/Mix.L.wav" this tries "/a/Mix.L.json", then "/a/Mix.json". Only a missing first
// candidate leads to the second; one that is there but unreadable ends the search with nullopt.
std::optional<OpenedSidecar> openSidecarFile(const QString& path)
{
    const QString base = withoutExtension(path);
    QString candidate = base + QStringLiteral(".json");
    if (fileKindAt(candidate) == FileKind::Missing) {
        const QString group = withoutExtension(base);
        // Nothing was left to strip, as with "Mix.wav", so the second candidate would be the first
        // again.
        if (group == base)
            return std::nullopt;
        candidate = group + QStringLiteral(".json");
    }
    // Read where it stands and only there: a link or a pipe in its place is none.
    const QFileInfo where(candidate);
    const auto bytes = readOpened(openBeneath(where.path(), where.fileName()), outsidejson::kMaxBytes);
    if (!bytes)
        return std::nullopt;
    auto record = outsidejson::parse(*bytes);
    // Callers look up and assign by key, and assigning by key to a JSON array or number throws.
    if (!record || !record->is_object())
        return std::nullopt;
    return OpenedSidecar {std::move(*record), candidate};
}

std::optional<Sidecar> openSidecar(const QString& path)
{
    auto opened = openSidecarFile(path);
    if (!opened)
        return std::nullopt;
    return std::move(opened->record);
}

// sidecarKind compares this with the path openSidecarFile found, as plain text, so the entry's
// folder and full path must spell the directory the same way.
QString sidecarSourcePath(const ClipInfo& entry)
{
    return entry.groupname ? QDir(entry.folder).filePath(*entry.groupname + QStringLiteral(".json"))
                           : withoutExtension(entry.fullpath) + QStringLiteral(".json");
}

SidecarKind sidecarKind(const OpenedSidecar& sidecar, const ClipInfo& entry)
{
    // A sidecar is outside input: the paths it records are trusted only where
    // they name this entry and the file it was read from.
    const QString target = textOf(sidecar.record, "target");
    if (target == kNA) {
        const bool fits = textOf(sidecar.record, "fullpath") == entry.fullpath
            && sidecar.path == sidecarSourcePath(entry);
        return fits ? SidecarKind::OfSource : SidecarKind::Foreign;
    }
    // Both tests are needed. "/out/Mix" is also a prefix of "/out/Mixdown.wav", but that file's
    // sidecar would not be "/out/Mix.json". An empty target must be ruled out first, as every path
    // starts with empty text.
    const bool fits = !target.isEmpty() && entry.fullpath.startsWith(target)
        && sidecar.path == target + QStringLiteral(".json");
    return fits ? SidecarKind::OfDelivery : SidecarKind::Foreign;
}

QString foreignSidecarText(const OpenedSidecar& sidecar, const ClipInfo& entry)
{
    return QStringLiteral("Test modus: the sidecar %1 does not belong to %2 (it names other files); it was "
                          "left as it is.")
        .arg(QDir::toNativeSeparators(sidecar.path), QDir::toNativeSeparators(entry.fullpath));
}

Status saveSidecar(const Sidecar& record, bool testmodus)
{
    if (!testmodus)
        return success();
    const SidecarPaths paths = getSidecarPathnames(record);
    if (paths.target == QLatin1String("NA.json"))
        return writeSidecar(paths.source, record);
    // The new copy is written before the old one goes, so a failed write still leaves the source's
    // record.
    const Status written = writeSidecar(paths.target, record);
    if (!written)
        return written;
    // When the delivery's base equals the source's, both paths are one file, and removing it would
    // delete what was just written.
    if (paths.source != paths.target && QFileInfo::exists(paths.source) && !QFile::remove(paths.source))
        return Status::failure(QStringLiteral("The test-mode sidecar %1 could not be removed after it moved.")
                                   .arg(QDir::toNativeSeparators(paths.source)));
    return success();
}

Status sidecarAtRender(const ClipInfo& entry, const FfCommand& cmd, bool testmodus)
{
    if (!testmodus)
        return success();
    // An entry without a sidecar is no failure: the render simply has nothing to record.
    auto sidecar = openSidecarFile(entry.fullpath);
    if (!sidecar)
        return success();
    // Refused before the record is changed or a path is used, so the file on disk stays untouched.
    if (sidecarKind(*sidecar, entry) != SidecarKind::OfSource)
        return Status::failure(foreignSidecarText(*sidecar, entry));
    Sidecar& record = sidecar->record;
    // The loudness the delivery will have: the source's own measurement moved
    // by the gain. A stem has none of its own.
    const auto& own = entry.sourceLoudness;
    record["GainChange"] = cmd.gain;
    // A source measured at -26.5 LUFS with a gain of 3.5 dB gives an expected -23. Without an own
    // measurement "NA" is stored, and testModeCheck later lists the delivery as unchecked.
    record["Expected"] = own && own->loudnessValue
        ? Sidecar(numtext::roundTo(*own->loudnessValue + cmd.gain, 2))
        : Sidecar(kNA.toStdString());
    record["target"] = cmd.outBase.toStdString();
    const QString moved = cmd.outBase + QStringLiteral(".json");
    // Writing comes first: if it fails, the sidecar beside the source is still there, without the
    // new values.
    if (const Status written = writeSidecar(moved, record); !written)
        return written;
    if (moved != sidecar->path && !QFile::remove(sidecar->path))
        return Status::failure(QStringLiteral("The test-mode sidecar %1 could not be removed after it moved.")
                                   .arg(QDir::toNativeSeparators(sidecar->path)));
    return success();
}

bool measuresOnItsOwn(const ClipInfo& entry)
{
    const auto sidecar = openSidecarFile(entry.fullpath);
    return sidecar && sidecarKind(*sidecar, entry) == SidecarKind::OfDelivery;
}

int measureDeliveriesOnTheirOwn(JobList& todolist)
{
    int promoted = 0;
    for (auto& item : todolist) {
        ClipInfo& clip = *item;
        // Masters are passed over, so a second call does not count or reset the entries promoted
        // by the first.
        if (!clip.display || clip.incomplete || clip.isStemMaster == Role::Master || !measuresOnItsOwn(clip))
            continue;
        // The four fields change together: the entry becomes a master, drops its link to another
        // one and counts as not yet measured.
        clip.isStemMaster = Role::Master;
        clip.myStemMaster = -1;
        clip.analyze_done = false;
        clip.FatalError = verdict::NotMeasured;
        ++promoted;
    }
    return promoted;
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
        auto sidecar = openSidecarFile(entry->fullpath);
        // No sidecar counts as OfSource, so a new one is started below. The other two kinds arise
        // only from a sidecar that was read, which makes the dereferences there valid.
        const SidecarKind kind = sidecar ? sidecarKind(*sidecar, *entry) : SidecarKind::OfSource;
        if (kind == SidecarKind::OfDelivery) {
            Sidecar& record = sidecar->record;
            const auto expected = numberOf(record, "Expected");
            // The difference is rounded to one decimal before the comparison: 0.14 becomes 0.1 and
            // passes, 0.16 becomes 0.2 and misses. A missing measurement or expectation never
            // passes.
            const bool within
                = entry->I && expected && std::abs(numtext::roundTo(*entry->I - *expected, 1)) <= 0.1;
            if (within) {
                // A delivery counts as passed only once its sidecar is gone; if the removal fails
                // it is listed as a problem instead.
                if (QFile::remove(sidecar->path))
                    outcome.passed << entry->fullpath;
                else
                    outcome.problems << QStringLiteral("The test-mode sidecar %1 could not be removed.")
                                            .arg(QDir::toNativeSeparators(sidecar->path));
            } else {
                // "Expected" stays in the file, so the next analysis of the delivery compares
                // against it again.
                record["Measured"] = valueOrNA(entry->I);
                note(outcome, writeSidecar(sidecar->path, record));
                (expected ? outcome.missed : outcome.unchecked) << entry->fullpath;
            }
            continue;
        }
        if (kind == SidecarKind::Foreign) {
            outcome.problems << foreignSidecarText(*sidecar, *entry);
            continue;
        }
        // An existing source sidecar is replaced as well, so it follows the latest measurement.
        note(outcome, writeSidecar(sidecarSourcePath(*entry), newSidecar(*entry)));
    }
    return outcome;
}

// Passed deliveries are not mentioned, so a run in which all passed gives an empty text. Problems
// are already whole sentences and go in unchanged.
QString testModeReport(const TestModeOutcome& outcome)
{
    QStringList lines;
    if (!outcome.missed.isEmpty()) {
        lines << QStringLiteral("Test modus: these deliveries missed their expected loudness by more than "
                                "0.1 LU; their sidecar files stay beside them with \"Measured\" filled in:");
        for (const QString& path : outcome.missed)
            lines << QDir::toNativeSeparators(path);
    }
    if (!outcome.unchecked.isEmpty()) {
        lines << QStringLiteral(
            "Test modus: these deliveries have no expected loudness, as their source was "
            "not measured on its own (a stem takes its master's measurement); their sidecar "
            "files stay beside them with \"Measured\" filled in:");
        for (const QString& path : outcome.unchecked)
            lines << QDir::toNativeSeparators(path);
    }
    if (!outcome.problems.isEmpty())
        lines << outcome.problems;
    return lines.join(QLatin1Char('\n'));
}
