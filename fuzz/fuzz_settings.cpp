// Feeds arbitrary bytes to the settings store as one of its files: the
// preferences, the current template, a preset or a mapping (chosen by the
// first byte). The store is read-only, so only this one file is ever written,
// by the target itself, and a load must leave usable settings behind.
#include "settings/prefs.h"
#include "settings/presetsummary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const QTemporaryDir& dataFolder()
{
    static const QTemporaryDir folder;
    return folder;
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

std::unique_ptr<Prefs> loaded()
{
    auto prefs = std::make_unique<Prefs>(QString::fromLatin1(Prefs::kVersion), dataFolder().path());
    prefs->setReadOnly(true);
    prefs->loadprefs();
    (void)prefs->takeProblems();
    if (!prefs->get(QStringLiteral("polymapdict")).is_object() || prefs->text(QStringLiteral("template")).isEmpty())
        std::abort();
    (void)prefs->crc();
    return prefs;
}

// The one reader of preset values: a value that reads as a number reads as text too.
void readPresetValues(const Json& record)
{
    for (const char* key : {"DB", "M", "S", "LRA", "TP", "DIFF", "maxcorrection", "SilenceThreshold"}) {
        if (presetNumber(record, key) && !presetText(record, key))
            std::abort();
    }
    (void)presetTarget(record);
    (void)presetSummary(record);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const QString root = dataFolder().path();
    static const bool madeFolders = [&] {
        for (const char* sub : {"templates", "presets", "mappings"})
            QDir(root).mkpath(QLatin1String(sub));
        return true;
    }();
    (void)madeFolders;
    static const char* const places[]
        = {"/preferences.json", "/templates/Default.json", "/presets/Fuzz.json", "/mappings/Fuzz.json"};
    const int place = data[0] % 4;
    const QString path = root + QLatin1String(places[place]);
    writeAll(path, QByteArray(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1)));

    if (place < 2) {
        // The whole load sequence reads these two.
        const auto prefs = loaded();
        readPresetValues(prefs->get(QStringLiteral("presetDict")));
        (void)prefs->mapText(QStringLiteral("polyInputName"), QStringLiteral("6"));
        (void)prefs->list(QStringLiteral("presetlist"));
    } else {
        // Presets and mappings are read when picked; one loaded store serves.
        static const auto prefs = loaded();
        const auto preset = prefs->readPreset(QStringLiteral("Fuzz"));
        if (!preset && preset.error().isEmpty())
            std::abort();
        if (preset)
            readPresetValues(*preset);
        const Status input = prefs->loadInputMapping(QStringLiteral("Fuzz"));
        const Status output = prefs->loadOutputMapping(QStringLiteral("Fuzz"));
        if ((!input && input.error().isEmpty()) || (!output && output.error().isEmpty()))
            std::abort();
        (void)prefs->mapText(QStringLiteral("inputmappingDict"), QStringLiteral("L"));
    }
    QFile::remove(path);
    return 0;
}
