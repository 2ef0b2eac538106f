/*
 * Pins the summary text of a preset and the reading of single values from its JSON. The summary
 * copies the stored texts into six fixed lines, so "-1" and "-1.0" stay different, and falls back
 * to one fixed line when a value it needs is missing or of an unfit type. Most checks start from
 * one complete record and alter just the keys they are about.
 */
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
    // An empty text counts as present, unlike a missing key: the line for M keeps its label and
    // unit with two spaces between them.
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
        // A fresh copy for each change keeps the other keys intact, so a failure points at the one
        // key printed with it.
        Json missing = aes();
        missing.erase(key);
        EXPECT_EQ(presetSummary(missing).toStdString(), "No setting loaded") << key;
        Json other = aes();
        other[key] = true;
        EXPECT_EQ(presetSummary(other).toStdString(), "No setting loaded") << key;
    }
    // A null or an array has no keys to look up and must give the fallback line as well.
    EXPECT_EQ(presetSummary(Json()).toStdString(), "No setting loaded");
    EXPECT_EQ(presetSummary(Json::array()).toStdString(), "No setting loaded");
    Json noWarn = aes();
    noWarn.erase("warnMono"); // not shown, not needed
    EXPECT_NE(presetSummary(noWarn).toStdString(), "No setting loaded");
}

// A preset written by hand may hold JSON numbers: they read as their text.
TEST(PresetValues, NumbersReadTheSameAsTheirText)
{
    const struct {
        Json value;
        std::optional<QString> text;
        std::optional<double> number;
    } cases[] = {
        {"-16", QStringLiteral("-16"), -16.0},
        {-16, QStringLiteral("-16"), -16.0},
        {-16.5, QStringLiteral("-16.5"), -16.5},
        {2.0, QStringLiteral("2.0"), 2.0},
        {"", QString(), std::nullopt},
        {"loud", QStringLiteral("loud"), std::nullopt},
        {true, std::nullopt, std::nullopt},
        {Json(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json preset = {{"DB", c.value}};
        EXPECT_EQ(presetText(preset, "DB"), c.text) << c.value.dump();
        EXPECT_EQ(presetNumber(preset, "DB"), c.number) << c.value.dump();
        // The target needs a number: "loud" has a text but no number, so it falls back to -23,
        // just as true does with neither.
        EXPECT_EQ(presetTarget(preset), c.number.value_or(-23.0)) << c.value.dump();
    }
    EXPECT_EQ(presetTarget(Json::array()), -23.0);

    Json numbers = aes();
    numbers["DB"] = -16;
    numbers["TP"] = -1.5;
    EXPECT_EQ(presetSummary(numbers).toStdString(),
        "Target integrated: -16 LUFS, +/- 0.5 LU\n"
        "Maximum M:  LU\n"
        "Maximum S:  LU\n"
        "Maximum LRA:  LU\n"
        "Maximum TP: -1.5 dBTP\n"
        "Maximum correction: 20 LU");
}
