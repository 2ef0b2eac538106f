#include "settings/presetsummary.h"

#include <array>

QString presetSummary(const Json& presetDict)
{
    // Every value the panel shows must be there as text; maxcorrection included,
    // so a preset from an older version does not show a made-up limit.
    static constexpr std::array<const char*, 7> keys = {"DB", "DIFF", "M", "S", "LRA", "TP", "maxcorrection"};
    const QString none = QStringLiteral("No setting loaded");
    if (!presetDict.is_object())
        return none;
    for (const char* key : keys) {
        const auto it = presetDict.find(key);
        if (it == presetDict.end() || !it->is_string())
            return none;
    }
    const auto v
        = [&](const char* key) { return QString::fromStdString(presetDict.at(key).get<std::string>()); };
    return QStringLiteral("Target integrated: ") + v("DB") + QStringLiteral(" LUFS, +/- ") + v("DIFF")
        + QStringLiteral(" LU\nMaximum M: ") + v("M") + QStringLiteral(" LU\nMaximum S: ") + v("S")
        + QStringLiteral(" LU\nMaximum LRA: ") + v("LRA") + QStringLiteral(" LU\nMaximum TP: ") + v("TP")
        + QStringLiteral(" dBTP\nMaximum correction: ") + v("maxcorrection") + QStringLiteral(" LU");
}
