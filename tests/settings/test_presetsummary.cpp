#include "settings/presetsummary.h"

#include <gtest/gtest.h>

namespace {

Json aes()
{
    return Json {{"DB", "-24"}, {"M", ""}, {"S", ""}, {"LRA", ""}, {"TP", "-1"}, {"DIFF", "0.5"},
        {"maxcorrection", "20"}, {"warnMono", false}, {"gated", false}};
}

} // namespace

TEST(PresetSummary, SixLinesWithTheStoredTexts)
{
    EXPECT_EQ(presetSummary(aes()).toStdString(),
        "Target integrated: -24 LUFS, +/- 0.5 LU\n"
        "Maximum M:  LU\n"
        "Maximum S:  LU\n"
        "Maximum LRA:  LU\n"
        "Maximum TP: -1 dBTP\n"
        "Maximum correction: 20 LU");
    Json austria = aes();
    austria["M"] = "+8";
    austria["TP"] = "-1.0";
    EXPECT_NE(presetSummary(austria).indexOf(QStringLiteral("Maximum M: +8 LU\n")), -1);
    EXPECT_NE(presetSummary(austria).indexOf(QStringLiteral("Maximum TP: -1.0 dBTP")), -1);
}

TEST(PresetSummary, MissingOrNonTextValueShowsNoSetting)
{
    for (const char* key : {"DB", "M", "S", "LRA", "TP", "DIFF", "maxcorrection"}) {
        Json missing = aes();
        missing.erase(key);
        EXPECT_EQ(presetSummary(missing).toStdString(), "No setting loaded") << key;
        Json number = aes();
        number[key] = -23;
        EXPECT_EQ(presetSummary(number).toStdString(), "No setting loaded") << key;
    }
    EXPECT_EQ(presetSummary(Json()).toStdString(), "No setting loaded");
    EXPECT_EQ(presetSummary(Json::array()).toStdString(), "No setting loaded");
    Json noWarn = aes();
    noWarn.erase("warnMono"); // not shown, not needed
    EXPECT_NE(presetSummary(noWarn).toStdString(), "No setting loaded");
}
