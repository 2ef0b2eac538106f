/*
 * Checks the two text steps of timecode entry: one completes any text to a full timecode, the
 * other shapes it while it is being typed.
 */
#include "joblist/tcentry.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

// Digits are filled in from the right and only the last eight count: "10:0" is 100, hence one
// second. Ranges are not checked.
TEST(FormatTc, NormalisesAnyText)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1", "00:00:00:01"},
        {"10:0", "00:00:01:00"},
        {"12:34:56:78", "12:34:56:78"},
        {"01:00:00;00", "01:00:00:00"},
        {"123456789", "23:45:67:89"},
        {"+-1:2", "00:00:00:12"},
        {"", "00:00:00:00"},
        {"99:99:99:99", "99:99:99:99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTC(c.in), c.out) << c.in;
}

// A dot or comma stands for two zeros, so "1." becomes 100, shown as "10:0". A semicolon survives
// only with drop frame.
TEST(FilterTc, ShapesTypedText)
{
    const struct {
        const char* in;
        bool drop;
        const char* out;
    } cases[] = {
        {"123", false, "12:3"},
        {"12:345", false, "12:34:5"},
        {"12:34:56:7", false, "12:34:56:7"},
        {"12:34:567", false, "12:34:56:7"},
        {"1.", false, "10:0"},
        {"1,", false, "10:0"},
        {"1a2b", false, "12"},
        {"12;", false, "12"},
        {"12;", true, "12;"},
        {"01:00:00;0", true, "01:00:00;0"},
        {"12345678", false, "12:345:678"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filterTcText(c.in, c.drop), c.out) << c.in << " drop " << c.drop;
}
