/*
 * Turns a delivery preset record into text, numbers and the summary shown to the user. presetText
 * and presetNumber look up one key and accept either a stored text or a JSON number; presetLimits
 * and presetSummary are built on them. Nothing is cached, so each call reads the record again.
 */
#include "settings/presetsummary.h"

#include "util/numtext.h"

#include <array>
#include <cmath>

std::optional<QString> presetText(const Json& preset, const char* key)
{
    if (!preset.is_object())
        return std::nullopt;
    const auto it = preset.find(key);
    if (it == preset.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Whole numbers are tested before floats so that -16 comes out as "-16"; booleans, arrays and
    // null match no branch and end in nullopt.
    if (it->is_number_integer())
        return QString::fromStdString(it->dump());
    if (it->is_number_float() && std::isfinite(it->get<double>()))
        return numtext::shortest(it->get<double>());
    return std::nullopt;
}

std::optional<double> presetNumber(const Json& preset, const char* key)
{
    if (!preset.is_object())
        return std::nullopt;
    const auto it = preset.find(key);
    if (it == preset.end())
        return std::nullopt;
    if (it->is_number()) {
        const double value = it->get<double>();
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    }
    if (it->is_string())
        return numtext::toNumber(QString::fromStdString(it->get<std::string>()));
    return std::nullopt;
}

double presetTarget(const Json& preset)
{
    return presetNumber(preset, "DB").value_or(-23.0);
}

PresetLimits presetLimits(const Json& preset)
{
    // The struct starts with its defaults and value_or hands the same default back, so an empty or
    // unreadable M leaves l.m at 100.
    PresetLimits l;
    l.target = presetTarget(preset);
    l.m = presetNumber(preset, "M").value_or(l.m);
    l.s = presetNumber(preset, "S").value_or(l.s);
    l.lra = presetNumber(preset, "LRA").value_or(l.lra);
    l.tp = presetNumber(preset, "TP").value_or(l.tp);
    l.diff = presetNumber(preset, "DIFF").value_or(l.diff);
    l.silence = presetNumber(preset, "SilenceThreshold").value_or(l.silence);
    l.maxcorrection = presetNumber(preset, "maxcorrection");
    l.maxcorrectionText = presetText(preset, "maxcorrection").value_or(QString());
    const auto mono = preset.is_object() ? preset.find("warnMono") : preset.end();
    // The iterator may only be dereferenced after the checks before it. A text "true" or a number
    // 1 does not count, only a JSON true.
    l.warnMono = preset.is_object() && mono != preset.end() && mono->is_boolean() && mono->get<bool>();
    l.dialogue = presetText(preset, kPresetMeasure).value_or(QString()) == QLatin1String(kMeasureDialogue);
    return l;
}

QString presetSummary(const Json& presetDict)
{
    // Every value the panel shows must be there; maxcorrection included, so a
    // preset from an older version does not show a made-up limit.
    static constexpr std::array<const char*, 7> keys = {"DB", "DIFF", "M", "S", "LRA", "TP", "maxcorrection"};
    const QString none = QStringLiteral("No setting loaded");
    // Only presence is tested: a limit stored as an empty text passes and is shown as a blank.
    for (const char* key : keys) {
        if (!presetText(presetDict, key))
            return none;
    }
    // The dereference relies on the loop above having returned for a key without text.
    const auto v = [&](const char* key) { return *presetText(presetDict, key); };
    const bool dialogue = presetLimits(presetDict).dialogue;
    return (dialogue ? QStringLiteral("Target dialogue: ") : QStringLiteral("Target integrated: ")) + v("DB")
        + QStringLiteral(" LUFS, +/- ") + v("DIFF") + QStringLiteral(" LU\nMaximum M: ") + v("M")
        + QStringLiteral(" LU\nMaximum S: ") + v("S") + QStringLiteral(" LU\nMaximum LRA: ") + v("LRA")
        + QStringLiteral(" LU\nMaximum TP: ") + v("TP") + QStringLiteral(" dBTP\nMaximum correction: ")
        + v("maxcorrection") + QStringLiteral(" LU");
}

std::optional<double> limitOrNone(double value)
{
    // The sign is ignored, so 100 and -100 both give nullopt while 99.9 is returned.
    if (std::abs(value) >= 100)
        return std::nullopt;
    return value;
}
