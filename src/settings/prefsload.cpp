// The load sequence of the settings store: preferences, upgrade, factory
// files, folder listings and the current template.
#include "settings/latencytext.h"
#include "settings/limitingbudget.h"
#include "settings/prefs.h"
#include "settings/prefsfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const QString kDefault = QStringLiteral("Default");

QString defaultTool(const QString& dataFolder, const QString& name)
{
#if defined(Q_OS_MACOS)
    Q_UNUSED(dataFolder);
    return QStringLiteral("/Applications/") + name;
#elif defined(Q_OS_WIN)
    return dataFolder + QStringLiteral("/FFmpeg/") + name + QStringLiteral(".exe");
#else
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? dataFolder + QStringLiteral("/FFmpeg/") + name : found;
#endif
}

bool sameKind(const Json& factory, const Json& value)
{
    if (factory.is_number_integer())
        return value.is_number_integer();
    return factory.type() == value.type();
}

// A stored template value that readers can use the way they use the factory
// value: same JSON type, lists of the same length and element type, maps of
// texts (and booleans where the factory record has them).
bool fitsFactory(const Json& factory, const Json& value)
{
    if (!sameKind(factory, value))
        return false;
    if (factory.is_array()) {
        return value.size() == factory.size() && std::all_of(value.begin(), value.end(), [&](const Json& e) {
            return factory.empty() || sameKind(factory.front(), e);
        });
    }
    if (factory.is_object()) {
        const bool booleans
            = std::any_of(factory.begin(), factory.end(), [](const Json& e) { return e.is_boolean(); });
        return std::all_of(value.begin(), value.end(),
            [&](const Json& e) { return e.is_string() || (booleans && e.is_boolean()); });
    }
    return true;
}

bool isTextList(const Json& value)
{
    return value.is_array()
        && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
}

} // namespace

void Prefs::loadprefs(const QString& prefsFilePath)
{
    const QString stored = prefsFilePath.isEmpty() ? prefsFile() : prefsFilePath;

    makeFolder(templatesFolder());
    // The data folder may exist only now; resolve it for good.
    m_dataFolder = prefsfiles::resolvedPath(m_dataFolder);
    setText(QStringLiteral("templatepath"), templatesFolder());
    makeFolder(presetsFolder());
    setText(QStringLiteral("presetpath"), presetsFolder());

    auto preferences = readStored(stored, QStringLiteral("settings file"));
    std::optional<FactoryFiles> missingBefore;
    if (preferences) {
        m_fields = std::move(*preferences);
        repairPreferenceKeys();
    } else {
        // Missing or unreadable preferences say nothing about the version: they
        // may have been lost in a copy. The user's "Default" template is kept,
        // and only the factory files that are missing are written.
        if (isStored(stored))
            m_problems.append(preferences.error() + QStringLiteral(" Fresh preferences are used."));
        else
            missingBefore = missingFactoryFiles();
        resetPreferences(false);
    }

    makeFolder(mappingsFolder());
    setText(QStringLiteral("mappingpath"), mappingsFolder());
    setText(QStringLiteral("presetpath"), presetsFolder());

    if (text(QStringLiteral("version")) != m_version) {
        refreshprefs();
        makePresets();
    }
    if (storedNames(presetsFolder()).isEmpty())
        makePresets();
    makeMappings();

    QStringList presets = storedNames(presetsFolder());
    std::sort(presets.begin(), presets.end()); // by UTF-16 code: "AES" before "Adstream"
    setList(QStringLiteral("presetlist"), presets);
    setList(QStringLiteral("mappingfiles"), storedNames(mappingsFolder()));
    setText(QStringLiteral("prefpath"), m_dataFolder);
    setText(QStringLiteral("templatepath"), templatesFolder());

    loadtemplate(text(QStringLiteral("template")));
    set(QStringLiteral("polymapdict"), layoutTable());

    if (!presets.isEmpty() && !presets.contains(text(QStringLiteral("preset"))))
        setText(QStringLiteral("preset"), presets.first());

    if (missingBefore && !m_readOnly)
        noteFactoryWrites(*missingBefore);
}

Prefs::FactoryFiles Prefs::missingFactoryFiles() const
{
    FactoryFiles missing;
    missing.defaultTemplate = !isStored(templateFile(kDefault));
    missing.templates = templateNames().size();
    for (const auto& [folder, factory, names] :
        {std::tuple {presetsFolder(), factoryPresets(), &missing.presets},
            std::tuple {mappingsFolder(), factoryMappings(), &missing.mappings}}) {
        for (auto it = factory.begin(); it != factory.end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            if (!isStored(folder + QLatin1Char('/') + name + QStringLiteral(".json")))
                *names << name;
        }
    }
    return missing;
}

void Prefs::noteFactoryWrites(const FactoryFiles& before)
{
    // A data folder without settings of any kind is a first start, nothing to tell.
    const bool fresh = before.templates == 0
        && static_cast<std::size_t>(before.presets.size()) == factoryPresets().size()
        && static_cast<std::size_t>(before.mappings.size()) == factoryMappings().size();
    if (fresh)
        return;
    // What was missing then and is there now is what this start wrote.
    const FactoryFiles after = missingFactoryFiles();
    QStringList written;
    if (before.defaultTemplate && !after.defaultTemplate)
        written << QStringLiteral("the template \"Default\"");
    const int presets = static_cast<int>(before.presets.size() - after.presets.size());
    const int mappings = static_cast<int>(before.mappings.size() - after.mappings.size());
    if (presets > 0)
        written
            << QStringLiteral("%1 preset%2").arg(presets).arg(presets == 1 ? QString() : QStringLiteral("s"));
    if (mappings > 0)
        written << QStringLiteral("%1 mapping%2")
                       .arg(mappings)
                       .arg(mappings == 1 ? QString() : QStringLiteral("s"));
    const QString folder = QDir::toNativeSeparators(m_dataFolder);
    if (written.isEmpty()) {
        m_notices << QStringLiteral("No preferences were found in %1: new ones were written; your templates, "
                                    "presets and mappings are used as they are, the template \"%2\" loaded.")
                         .arg(folder, text(QStringLiteral("template")));
    } else {
        m_notices << QStringLiteral(
            "No preferences were found in %1: new ones were written, with the factory "
            "files that were missing (%2); the template \"%3\" loaded.")
                         .arg(folder, written.join(QStringLiteral(", ")), text(QStringLiteral("template")));
    }
}

void Prefs::refreshprefs()
{
    resetPreferences(true);
}

void Prefs::resetPreferences(bool replaceDefaultTemplate)
{
    setText(QStringLiteral("templatepath"), templatesFolder());
    const QString ffmpeg = text(QStringLiteral("FFmpeg"));
    const QString ffprobe = text(QStringLiteral("FFprobe"));
    if (!QFileInfo(ffmpeg).isFile() || !QFileInfo(ffprobe).isFile()) {
        setText(QStringLiteral("FFmpeg"), defaultTool(m_dataFolder, QStringLiteral("ffmpeg")));
        setText(QStringLiteral("FFprobe"), defaultTool(m_dataFolder, QStringLiteral("ffprobe")));
    }
    setText(QStringLiteral("template"), kDefault);
    setText(QStringLiteral("version"), m_version);
    setList(QStringLiteral("presetlist"), {});
    note(saveprefs());
    if (replaceDefaultTemplate || !isStored(templateFile(kDefault)))
        makeTemplate();
    else
        setFactoryTemplate();
}

void Prefs::repairPreferenceKeys()
{
    // The preferences file is outside input: a tool path or template name of
    // the wrong type, or a name that leaves the templates folder, is not used.
    for (const char* tool : {"FFmpeg", "FFprobe"}) {
        if (text(QLatin1String(tool)).isEmpty()) {
            setText(QLatin1String(tool), defaultTool(m_dataFolder, QString::fromLatin1(tool).toLower()));
        }
    }
    if (!prefsfiles::isValidName(text(QStringLiteral("template"))))
        setText(QStringLiteral("template"), kDefault);
}

void Prefs::makeTemplate()
{
    setFactoryTemplate();
    note(savetemplate());
}

void Prefs::setFactoryTemplate()
{
    const Json factory = factoryTemplate();
    for (auto it = factory.begin(); it != factory.end(); ++it)
        m_fields[it.key()] = it.value();
    for (const QString& key : optionalTemplateKeys())
        remove(key);
}

QStringList Prefs::optionalTemplateKeys()
{
    return {QStringLiteral("verifydeliveries"), QStringLiteral("limittruepeak"),
        QStringLiteral("certificate"), limitingbudget::kReductionKey, limitingbudget::kShareKey};
}

void Prefs::loadtemplate(const QString& name)
{
    QString wanted = name.isEmpty() ? text(QStringLiteral("template")) : name;
    if (!prefsfiles::isValidName(wanted)) {
        m_problems.append(
            QStringLiteral("\"%1\" cannot be a template name; \"Default\" was loaded.").arg(wanted));
        wanted = kDefault;
    }
    // The loaded template is the current one, so a rewrite below never lands
    // in another template's file.
    setText(QStringLiteral("template"), wanted);

    auto file = readStored(templateFile(wanted), QStringLiteral("template file"));
    if (!file) {
        // A file that cannot be read is the user's to repair: it is replaced
        // only by a template save.
        if (isStored(templateFile(wanted))) {
            m_problems.append(file.error()
                + QStringLiteral(" Factory values are used in its place; the file is left as it is until "
                                 "you save the template."));
            setFactoryTemplate();
        } else {
            makeTemplate();
        }
        settleTemplate();
        return;
    }

    Json stored = std::move(*file);
    if (!stored.contains("stereoalwayspoly"))
        stored["stereoalwayspoly"] = true; // older templates lack it
    const Json factory = factoryTemplate();
    const QStringList preferences = preferenceKeys();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (preferences.contains(QString::fromStdString(it.key())))
            continue;
        const auto known = factory.find(it.key());
        if (known != factory.end() && !fitsFactory(*known, it.value()))
            m_fields[it.key()] = *known;
        else if (it.key() != "mappingfiles" || isTextList(it.value()))
            m_fields[it.key()] = it.value();
    }
    // Fields an older template lacks take their factory value, not the
    // previous template's; options a template holds only once set are off.
    for (auto it = factory.begin(); it != factory.end(); ++it) {
        if (!stored.contains(it.key()))
            m_fields[it.key()] = it.value();
    }
    for (const QString& key : optionalTemplateKeys()) {
        const auto it = stored.find(key.toStdString());
        const bool text = key == limitingbudget::kReductionKey || key == limitingbudget::kShareKey;
        if (it == stored.end() || (text ? !it->is_string() : !it->is_boolean()))
            remove(key);
    }
    settleTemplate();
}

void Prefs::settleTemplate()
{
    // A template may come from another machine or version: the folders and
    // the layout table are always this installation's.
    setText(QStringLiteral("prefpath"), m_dataFolder);
    setText(QStringLiteral("mappingpath"), mappingsFolder());
    set(QStringLiteral("polymapdict"), layoutTable());

    // Every reader takes the latency as samples; a text that is none is not applied unseen.
    const QString latency = text(QStringLiteral("latency"));
    if (!latencytext::samples(latency)) {
        m_problems.append(
            QStringLiteral("The latency \"%1\" of the template \"%2\" is not a number of samples "
                           "from 0 to %3; 0 is used.")
                .arg(latency.left(40), text(QStringLiteral("template")),
                    QString::number(latencytext::kMaxSamples)));
        setText(QStringLiteral("latency"), QStringLiteral("0"));
    }

    for (const QString& key : {limitingbudget::kReductionKey, limitingbudget::kShareKey}) {
        if (!has(key))
            continue;
        if (const auto wrong = limitingbudget::problem(key, text(key))) {
            m_problems.append(*wrong
                + QStringLiteral(" The template \"%1\" holds it; the default is used.")
                      .arg(text(QStringLiteral("template"))));
            remove(key);
        }
    }

    // The template's list keeps its order, but offers exactly the mappings that
    // exist: one saved since the template was, too.
    QStringList existing = mappingNames();
    existing.sort(); // files the template does not know go last, in a fixed order
    QStringList offered;
    for (const QString& name : list(QStringLiteral("mappingfiles")) + existing) {
        if (existing.contains(name) && !offered.contains(name))
            offered << name;
    }
    setList(QStringLiteral("mappingfiles"), offered);
}
