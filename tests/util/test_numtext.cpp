/*
 * Checks the formatting, rounding and parsing of numbers against tables of literal values. Doubles
 * are compared exactly, so a result one bit off fails; only the text comparisons tell -0.0 from
 * 0.0.
 */
#include "util/numtext.h"

#include <gtest/gtest.h>

TEST(NumText, ShortestRoundTripWithPointZero)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {-23.0, "-23.0"},
        {0.5, "0.5"},
        {2.37, "2.37"},
        {12.3 - 10, "2.3000000000000007"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100000.0, "100000.0"},
        {1e16, "10000000000000000.0"},
        {0.00001, "0.00001"},
        {-1.5e-7, "-0.00000015"},
        {-120.0, "-120.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numtext::shortest(c.value).toStdString(), c.text) << c.value;
}

TEST(NumText, RoundsTheExactDoubleTiesToEven)
{
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {2.675, 2, 2.67}, // stored just below the tie
        {0.125, 2, 0.12}, // an exact tie goes to even
        {0.375, 2, 0.38},
        {12.5, 0, 12.0},
        {13.5, 0, 14.0},
        {-23.04, 1, -23.0},
        {-26.37 + 24 + 24 - 24, 2, -2.37},
        {6.0000001, 1, 6.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numtext::roundTo(c.value, c.decimals), c.expected) << c.value;
    // The difference carries the coarser binary error of 26.37 into a value near 2.37, as 12.3 -
    // 10 does above; two decimals must take it away.
    EXPECT_EQ(numtext::rounded(-24 - -26.37, 2).toStdString(), "2.37");
}

TEST(NumText, ReadsSettingsTexts)
{
    EXPECT_EQ(numtext::toNumber(QStringLiteral("-23")), -23.0);
    EXPECT_EQ(numtext::toNumber(QStringLiteral("+8")), 8.0);
    EXPECT_EQ(numtext::toNumber(QStringLiteral("0.5")), 0.5);
    // A null text, letters and a second point each give an empty optional, not zero or a partly
    // read 1.2.
    EXPECT_FALSE(numtext::toNumber(QString()).has_value());
    EXPECT_FALSE(numtext::toNumber(QStringLiteral("abc")).has_value());
    EXPECT_FALSE(numtext::toNumber(QStringLiteral("1.2.3")).has_value());
}
