/*
 * Holds the settings in one ordered JSON object and moves them to and from files. The typed
 * getters do not fail: a field that is absent or of another type reads as empty or false. The
 * preference keys go to one file and the remaining fields to the current template's file. Settings
 * writes pass through store(), and template, preset and mapping reads through readStored(), which
 * is where read-only use puts memory in front of the disk. Failed factory writes and folder
 * creations are collected and handed over once by takeProblems().
 */
#include "settings/prefs.h"

#include "settings/prefsfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {

std::string key(const QString& field)
{
    return field.toStdString();
}

// The value must already be known to hold a string, as get_ref() throws for any other type; the
// callers test is_string() first.
QString fromJson(const Json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

QString defaultDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
#if defined(Q_OS_WIN)
    return base + QLatin1Char('/') + QLatin1String(appinfo::kOrganisation) + QLatin1Char('/')
        + QLatin1String(appinfo::kName);
#else
    return base + QLatin1Char('/') + QLatin1String(appinfo::kName);
#endif
}

} // namespace

Prefs::Prefs(const QString& version, const QString& dataFolder)
    : m_version(version)
{
    m_dataFolder = prefsfiles::resolvedPath(dataFolder.isEmpty() ? defaultDataFolder() : dataFolder);
    // The version is a field like the others, so crc() covers it too.
    setText(QStringLiteral("version"), version);
}

// --- fields by name ---

bool Prefs::has(const QString& field) const
{
    return m_fields.contains(key(field));
}

const Json& Prefs::get(const QString& field) const
{
    // One shared null value gives the reference something to point to when the field is absent. A
    // field that was set to null looks the same here; has() tells the two apart.
    static const Json absent;
    const auto it = m_fields.find(key(field));
    return it == m_fields.end() ? absent : *it;
}

void Prefs::set(const QString& field, Json value)
{
    // A field that exists keeps its place in the order and a new one is appended, which is what
    // keeps the keys of a saved file in a stable order.
    m_fields[key(field)] = std::move(value);
}

void Prefs::remove(const QString& field)
{
    m_fields.erase(key(field));
}

QString Prefs::text(const QString& field) const
{
    const Json& value = get(field);
    return value.is_string() ? fromJson(value) : QString();
}

void Prefs::setText(const QString& field, const QString& value)
{
    set(field, value.toStdString());
}

bool Prefs::flag(const QString& field) const
{
    const Json& value = get(field);
    // Nothing is converted: the number 1 or the text "true" reads as false. Use isFlag() to tell a
    // stored false from an absent field.
    return value.is_boolean() && value.get<bool>();
}

void Prefs::setFlag(const QString& field, bool value)
{
    set(field, value);
}

bool Prefs::isFlag(const QString& field) const
{
    return get(field).is_boolean();
}

QStringList Prefs::list(const QString& field) const
{
    QStringList result;
    const Json& value = get(field);
    if (value.is_array()) {
        for (const Json& element : value) {
            // Elements of another type are skipped, so the result can be shorter than the stored
            // array and its positions need not match.
            if (element.is_string())
                result.append(fromJson(element));
        }
    }
    return result;
}

void Prefs::setList(const QString& field, const QStringList& value)
{
    Json array = Json::array();
    for (const QString& element : value)
        array.push_back(element.toStdString());
    set(field, std::move(array));
}

std::vector<int> Prefs::ints(const QString& field) const
{
    std::vector<int> result;
    const Json& value = get(field);
    if (!value.is_array())
        return result;
    for (const Json& element : value) {
        // The unsigned test comes first because is_number_integer() is true for unsigned values as
        // well, and one beyond the signed 64-bit range would turn negative if read as signed.
        // Values are clamped, not wrapped: 3000000000 becomes 2147483647. Fractions and
        // non-numbers are skipped.
        if (element.is_number_unsigned()) {
            const auto n = element.get<std::uint64_t>();
            result.push_back(static_cast<int>(std::min<std::uint64_t>(n, std::numeric_limits<int>::max())));
        } else if (element.is_number_integer()) {
            const auto n = element.get<std::int64_t>();
            result.push_back(static_cast<int>(std::clamp<std::int64_t>(
                n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        }
    }
    return result;
}

void Prefs::setInts(const QString& field, const std::vector<int>& value)
{
    Json array = Json::array();
    for (const int element : value)
        array.push_back(element);
    set(field, std::move(array));
}

QString Prefs::mapText(const QString& field, const QString& mapKey) const
{
    const Json& map = get(field);
    if (!map.is_object())
        return QString();
    const auto it = map.find(key(mapKey));
    return it != map.end() && it->is_string() ? fromJson(*it) : QString();
}

void Prefs::setMapText(const QString& field, const QString& mapKey, const QString& value)
{
    // operator[] creates a missing field as null, and the test below then makes it an object. A
    // value of any other type, such as a text, is discarded in favour of an empty map.
    Json& map = m_fields[key(field)];
    if (!map.is_object())
        map = Json::object();
    map[key(mapKey)] = value.toStdString();
}

// --- folders ---

QString Prefs::prefsFile() const
{
    return m_dataFolder + QStringLiteral("/preferences.json");
}

QString Prefs::templatesFolder() const
{
    return prefsfiles::resolvedPath(m_dataFolder + QStringLiteral("/templates"));
}

QString Prefs::presetsFolder() const
{
    return prefsfiles::resolvedPath(m_dataFolder + QStringLiteral("/presets"));
}

QString Prefs::mappingsFolder() const
{
    return prefsfiles::resolvedPath(m_dataFolder + QStringLiteral("/mappings"));
}

QString Prefs::templateFile(const QString& name) const
{
    // The name goes into the path as it stands, so it has to be validated first, as savetemplate()
    // and readTemplate() do.
    return templatesFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
}

// --- writing ---

Status Prefs::saveprefs() const
{
    Json out = Json::object();
    // Each preference key is written even when it has no value: an absent or null field becomes an
    // empty text, and presetlist an empty array, so the file has the full set of keys.
    for (const QString& field : preferenceKeys()) {
        const Json& value = get(field);
        if (!value.is_null())
            out[key(field)] = value;
        else
            out[key(field)] = field == QLatin1String("presetlist") ? Json::array() : Json("");
    }
    return store(prefsFile(), out);
}

Status Prefs::savetemplate() const
{
    const QString name = text(QStringLiteral("template"));
    if (!prefsfiles::isValidName(name))
        return Status::failure(QStringLiteral("\"%1\" cannot be used as a template name.").arg(name));
    // The computed fields go last, so a template reads the same after a load and a save.
    static const char* const derived[] = {"prefpath", "mappingpath", "mappingfiles", "polymapdict"};
    // Preference keys are kept out of the template because saveprefs() writes them to their own
    // file; otherwise a template would carry them along.
    const QStringList preferences = preferenceKeys();
    Json out = Json::object();
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        const bool isDerived = std::any_of(
            std::begin(derived), std::end(derived), [&](const char* d) { return it.key() == d; });
        if (!isDerived && !preferences.contains(QString::fromStdString(it.key())))
            out[it.key()] = it.value();
    }
    // These follow the order of the array above, not the order in which the fields were set, and
    // one that is absent is left out.
    for (const char* field : derived) {
        const auto it = m_fields.find(field);
        if (it != m_fields.end())
            out[field] = *it;
    }
    return store(templateFile(name), out);
}

void Prefs::makePresets()
{
    const Json presets = factoryPresets();
    // An existing file counts as success, so running this again writes only what is absent. A
    // failure is noted and the loop goes on to the next preset.
    for (auto it = presets.begin(); it != presets.end(); ++it)
        note(savePreset(QString::fromStdString(it.key()), it.value()));
}

Status Prefs::savePreset(const QString& name, const Json& record)
{
    if (!prefsfiles::isValidName(name))
        return Status::failure(QStringLiteral("\"%1\" cannot be used as a preset name.").arg(name));
    if (!record.is_object())
        return Status::failure(QStringLiteral("The preset \"%1\" is not a record.").arg(name));
    const QString path = presetsFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
    // A user's preset is never replaced by this path.
    if (isStored(path))
        return success();
    return store(path, record);
}

Status Prefs::replacePreset(const QString& name, const Json& record)
{
    if (!prefsfiles::isValidName(name))
        return Status::failure(QStringLiteral("\"%1\" cannot be used as a preset name.").arg(name));
    return store(presetsFolder() + QLatin1Char('/') + name + QStringLiteral(".json"), record);
}

Status Prefs::deletePreset(const QString& name)
{
    if (!prefsfiles::isValidName(name))
        return Status::failure(QStringLiteral("\"%1\" is not a preset name.").arg(name));
    const QString path = presetsFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
    // A preset held in memory is dropped from the map and nothing more, even if read-only use has
    // been switched off since. A file of that name on disk stays, and later reads find it again.
    if (m_readOnly || m_memoryFiles.count(path)) {
        m_memoryFiles.erase(path);
        return success();
    }
    QFile file(path);
    // A file that does not exist counts as removed, so deleting twice succeeds.
    if (file.exists() && !file.remove())
        return Status::failure(QStringLiteral("The preset file \"%1\" could not be removed: %2.")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    return success();
}

Status Prefs::restorePreset(const QString& name)
{
    const Json presets = factoryPresets();
    const auto it = presets.find(name.toStdString());
    if (it == presets.end())
        return Status::failure(QStringLiteral("\"%1\" is not a preset Tonvale ships.").arg(name));
    // This goes through replacePreset() because savePreset() would leave an existing file
    // untouched and still report success.
    return replacePreset(name, *it);
}

bool Prefs::isFactoryPreset(const QString& name)
{
    return factoryPresets().contains(name.toStdString());
}

void Prefs::makeMappings()
{
    const Json mappings = factoryMappings();
    // Passing false for overwrite leaves a mapping file that already exists as it is.
    for (auto it = mappings.begin(); it != mappings.end(); ++it)
        note(saveMapping(QString::fromStdString(it.key()), it.value(), false));
}

Status Prefs::saveMapping(const QString& name, const Json& record, bool overwrite)
{
    if (!prefsfiles::isValidName(name))
        return Status::failure(QStringLiteral("\"%1\" cannot be used as a mapping name.").arg(name));
    if (!record.is_object())
        return Status::failure(QStringLiteral("The mapping \"%1\" is not a record.").arg(name));
    const QString path = mappingsFolder() + QLatin1Char('/') + name + QStringLiteral(".json");
    // Keeping the existing file is reported as success, so a caller cannot tell from the status
    // whether the record was written.
    if (!overwrite && isStored(path))
        return success();
    return store(path, record);
}

// --- reading presets and mappings ---

Result<Json> Prefs::readTemplate(const QString& name) const
{
    if (!prefsfiles::isValidName(name))
        return Result<Json>::failure(QStringLiteral("\"%1\" is not a template name.").arg(name));
    return readStored(templateFile(name), QStringLiteral("template file"));
}

Result<Json> Prefs::readPreset(const QString& name) const
{
    if (!prefsfiles::isValidName(name))
        return Result<Json>::failure(QStringLiteral("\"%1\" is not a preset name.").arg(name));
    return readStored(
        presetsFolder() + QLatin1Char('/') + name + QStringLiteral(".json"), QStringLiteral("preset file"));
}

Result<Json> Prefs::readMapping(const QString& name) const
{
    if (!prefsfiles::isValidName(name))
        return Result<Json>::failure(QStringLiteral("\"%1\" is not a mapping name.").arg(name));
    auto record = readStored(
        mappingsFolder() + QLatin1Char('/') + name + QStringLiteral(".json"), QStringLiteral("mapping file"));
    if (!record)
        return record;
    // Every reader of a mapping takes its tags as text.
    for (const Json& tag : *record) {
        // One tag that is not text refuses the whole mapping, so callers get either a fully usable
        // record or a reason. A record with no entries passes.
        if (!tag.is_string()) {
            return Result<Json>::failure(
                QStringLiteral("The mapping file \"%1\" holds a channel tag that is not text.")
                    .arg(QDir::toNativeSeparators(
                        mappingsFolder() + QLatin1Char('/') + name + QStringLiteral(".json"))));
        }
    }
    return record;
}

Status Prefs::loadInputMapping(const QString& name)
{
    auto record = readMapping(name);
    // Returning before the set() is what leaves the previous working copy intact when the file
    // cannot be read.
    if (!record)
        return Status::failure(record.error());
    set(QStringLiteral("inputmappingDict"), std::move(*record));
    return success();
}

Status Prefs::loadOutputMapping(const QString& name)
{
    auto record = readMapping(name);
    if (!record)
        return Status::failure(record.error());
    set(QStringLiteral("outputmappingDict"), std::move(*record));
    return success();
}

QStringList Prefs::templateNames() const
{
    return storedNames(templatesFolder());
}

QStringList Prefs::presetNames() const
{
    return storedNames(presetsFolder());
}

QStringList Prefs::mappingNames() const
{
    return storedNames(mappingsFolder());
}

// --- the files as this object sees them ---

Status Prefs::store(const QString& path, const Json& object) const
{
    if (!m_readOnly)
        return writeSettingsFile(path, object);
    // The whole object is copied under its path, so a second write to that path replaces the
    // first.
    m_memoryFiles[path] = object;
    return success();
}

Result<Json> Prefs::readStored(const QString& path, const QString& kind) const
{
    // Memory is asked first, so a file written during read-only use hides the one on disk. The map
    // is searched whatever the current mode, and what it holds is returned without parsing.
    const auto held = m_memoryFiles.find(path);
    if (held != m_memoryFiles.end())
        return held->second;
    return prefsfiles::readSettingsFileOf(path, kind);
}

bool Prefs::isStored(const QString& path) const
{
    return m_memoryFiles.count(path) > 0 || QFileInfo::exists(path);
}

QStringList Prefs::storedNames(const QString& folder) const
{
    QStringList names = prefsfiles::jsonNames(folder);
    // The prefix must be spelled exactly as in the stored paths, which holds because both come
    // from the same folder functions. With the folder "/d/presets", the path "/d/presets/A.json"
    // gives "A".
    const QString prefix = folder + QLatin1Char('/');
    const QString ending = QStringLiteral(".json");
    for (const auto& [path, content] : m_memoryFiles) {
        if (!path.startsWith(prefix) || !path.endsWith(ending))
            continue;
        const QString name = path.mid(prefix.size()).chopped(ending.size());
        if (!name.contains(QLatin1Char('/')) && !names.contains(name))
            names.append(name);
    }
    return names;
}

// --- checksum and problems ---

quint32 Prefs::crc() const
{
    // Only what the user chose counts as a settings change: not the window's
    // geometry, the last-used folders, the mapping records loaded while files
    // are grouped, nor what each load computes from the folders.
    static const char* const uncounted[] = {"mainPos", "columnwidth", "lastloc", "lastinputloc",
        "inputmappingDict", "outputmappingDict", "prefpath", "mappingpath", "mappingfiles", "polymapdict",
        "templatepath", "presetpath", "presetlist"};
    Json covered = Json::object();
    for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
        if (std::none_of(
                std::begin(uncounted), std::end(uncounted), [&](const char* u) { return it.key() == u; }))
            covered[it.key()] = it.value();
    }
    // The replace handler matters because dump() throws on invalid UTF-8 by default. The fields
    // are rendered in their stored order, so the same values in another order give a different
    // checksum.
    const std::string rendered = covered.dump(-1, ' ', false, Json::error_handler_t::replace);
    uLong sum = crc32(0L, Z_NULL, 0);
    // crc32_z() takes the length as a size_t, so it needs no narrowing as crc32() would. The first
    // call, with a null buffer, only supplies the starting value.
    sum = crc32_z(sum, reinterpret_cast<const Bytef*>(rendered.data()), rendered.size());
    return static_cast<quint32>(sum);
}

QStringList Prefs::takeProblems()
{
    QStringList problems;
    // Swapping with an empty list returns the entries and clears the member in one step, so a
    // second call returns nothing until something new is noted.
    problems.swap(m_problems);
    return problems;
}

QStringList Prefs::takeNotices()
{
    QStringList notices;
    notices.swap(m_notices);
    return notices;
}

void Prefs::note(const Status& status)
{
    if (!status)
        m_problems.append(status.error());
}

void Prefs::makeFolder(const QString& path)
{
    if (m_readOnly)
        return;
    // mkpath() creates missing parent folders too. A failure is recorded instead of returned, so
    // the caller carries on and the user learns of it through takeProblems().
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        m_problems.append(
            QStringLiteral("The folder \"%1\" could not be created.").arg(QDir::toNativeSeparators(path)));
}

QString jsonText(const Json& value)
{
    // Unlike fromJson(), this may be given a value of any type, as the check is made here.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
