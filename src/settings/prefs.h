#pragma once

#include "util/appinfo.h"
#include "util/result.h"

#include <QString>
#include <QStringList>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// Every setting of the system in one ordered object, read and set by field
// name. The field names are the keys of the settings files, so a template key
// this version does not know survives a load and a save in its place.
class Prefs {
public:
    static constexpr const char* kVersion = appinfo::kVersion;

    // dataFolder empty: the per-user data folder for "Tonvale"/"MGW".
    explicit Prefs(
        const QString& version = QString::fromLatin1(kVersion), const QString& dataFolder = QString());

    // --- fields by name ---
    // References from get() and all() hold until the fields next change.
    bool has(const QString& field) const;
    const Json& get(const QString& field) const; // null Json when absent
    void set(const QString& field, Json value);
    void remove(const QString& field);
    QString text(const QString& field) const; // "" when absent or not text
    void setText(const QString& field, const QString& value);
    bool flag(const QString& field) const; // false when absent or not boolean
    void setFlag(const QString& field, bool value);
    bool isFlag(const QString& field) const; // the field exists and is boolean
    QStringList list(const QString& field) const; // text elements only
    void setList(const QString& field, const QStringList& value);
    std::vector<int> ints(const QString& field) const;
    void setInts(const QString& field, const std::vector<int>& value);
    // One entry of a map field, e.g. mapText("inputmapping", "6") -> "5.1".
    QString mapText(const QString& field, const QString& key) const;
    // Sets one entry of a map field, keeping the others in their order.
    void setMapText(const QString& field, const QString& key, const QString& value);
    const Json& all() const { return m_fields; }

    // --- read-only use ---
    // Read-only: nothing reaches the data folder, neither files nor folders.
    // Every settings write lands in memory instead, where this object's reads
    // find it, so a load on an empty data folder still has the factory
    // template, presets and mappings. Set it before loadprefs.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // --- folders ---
    QString dataFolder() const { return m_dataFolder; }
    QString prefsFile() const;
    QString templatesFolder() const;
    QString presetsFolder() const;
    QString mappingsFolder() const;
    QString getPresetPath() const { return presetsFolder(); }

    // --- the load sequence and the files ---
    void loadprefs(const QString& prefsFile = QString());
    void loadtemplate(const QString& name = QString());
    void refreshprefs();
    void makeTemplate();
    Status saveprefs() const;
    Status savetemplate() const;

    void makePresets();
    // Writes a preset only when no file of that name exists (success either way).
    Status savePreset(const QString& name, const Json& record);
    // Writes a preset, replacing the file of that name: the editor's save.
    Status replacePreset(const QString& name, const Json& record);
    // Removes a preset's file (read-only use: the copy in memory only).
    Status deletePreset(const QString& name);
    // Writes a shipped preset's factory record over its file.
    Status restorePreset(const QString& name);
    static bool isFactoryPreset(const QString& name);
    void makeMappings();
    Status saveMapping(const QString& name, const Json& record, bool overwrite = true);

    // Reads a template, preset or mapping file: the parsed object or why it could not be read.
    Result<Json> readTemplate(const QString& name) const;
    Result<Json> readPreset(const QString& name) const;
    Result<Json> readMapping(const QString& name) const;
    // The template, preset and mapping names, in folder-listing order (those
    // held in memory last).
    QStringList templateNames() const;
    QStringList presetNames() const;
    QStringList mappingNames() const;
    // Read a mapping file into the working copy inputmappingDict / outputmappingDict
    // (the whole record replaced, entries in file order). On failure the copy stays.
    Status loadInputMapping(const QString& name);
    Status loadOutputMapping(const QString& name);

    // CRC-32 over the fields the user chooses: not the geometry (mainPos,
    // columnwidth), the last-used folders, the mapping working copies, nor the
    // folders and lists each load computes.
    quint32 crc() const;

    // What went wrong during the last loads and factory writes (folders that
    // could not be made, files replaced or not written), for the user; clears the list.
    QStringList takeProblems();
    // What a load did that the user should hear of though nothing went wrong
    // (a start without preferences and the factory files it wrote); clears the list.
    QStringList takeNotices();

    // Factory data.
    static Json factoryTemplate();
    static Json factoryPresets(); // name -> record, in table order
    static Json factoryMappings(); // name -> record
    static Json layoutTable(); // polymapdict
    static QStringList preferenceKeys();
    // Template options the factory template leaves out, so its files stay as
    // they were: written once the user sets them, off where absent.
    static QStringList optionalTemplateKeys();

private:
    // The factory files absent from the data folder, and how many templates it holds.
    struct FactoryFiles {
        bool defaultTemplate = false;
        QStringList presets;
        QStringList mappings;
        qsizetype templates = 0;
    };
    FactoryFiles missingFactoryFiles() const;
    void noteFactoryWrites(const FactoryFiles& before);
    QString templateFile(const QString& name) const;
    void resetPreferences(bool replaceDefaultTemplate);
    void setFactoryTemplate();
    // What every template load ends with: this installation's folders and
    // layouts, and the mapping list.
    void settleTemplate();
    void repairPreferenceKeys();
    void makeFolder(const QString& path);
    void note(const Status& status);
    // The settings files as this object sees them: the files held in memory
    // (read-only use) over the data folder.
    Status store(const QString& path, const Json& object) const;
    Result<Json> readStored(const QString& path, const QString& kind) const;
    bool isStored(const QString& path) const;
    QStringList storedNames(const QString& folder) const;

    QString m_dataFolder;
    Json m_fields = Json::object();
    QString m_version;
    QStringList m_problems;
    QStringList m_notices;
    bool m_readOnly = false;
    // Path -> content of the files a read-only object wrote. Mutable: the
    // writers are const, as saving does not change the settings.
    mutable std::map<QString, Json> m_memoryFiles;
};

// A JSON text value as a QString; "" for anything else.
QString jsonText(const Json& value);

// The JSON text of a settings file: four-space indent, \u escapes for
// non-ASCII, no line feed at the end.
QByteArray settingsFileText(const Json& object);
// Writes a whole settings file, replacing it.
Status writeSettingsFile(const QString& path, const Json& object);
// Reads a settings file that must hold one JSON object.
Result<Json> readSettingsFile(const QString& path);
