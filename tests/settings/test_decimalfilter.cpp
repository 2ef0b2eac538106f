/*
 * Checks that decimalFilter keeps ASCII digits and the first point, takes a comma as a point, and
 * drops the rest, signs and exponent letters included.
 */
#include "settings/decimalfilter.h"

#include <gtest/gtest.h>

TEST(DecimalFilter, KeepsDigitsAndTheFirstPoint)
{
    // In "1.2.3" the second point goes but the digit after it stays, giving "1.23".
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"1,5", "1.5"},
        {"1.2.3", "1.23"},
        {"1.5,2", "1.52"},
        {",5", ".5"},
        {"abc", ""},
        {"1a2b", "12"},
        {"", ""},
        {"0", "0"},
        {"12.", "12."},
        {"-3", "3"},
        {"1e5", "15"},
        {" 2 ", "2"},
        {",,", "."},
        {"..5,", ".5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimalFilter(QString::fromUtf8(c.typed)).toStdString(), c.kept) << c.typed;
}

TEST(DecimalFilter, DropsDigitsOfOtherScripts)
{
    // Arabic-Indic three and a full-width five would not read back as a number.
    EXPECT_EQ(decimalFilter(QStringLiteral("1\u0663\uFF15")).toStdString(), "1");
}
