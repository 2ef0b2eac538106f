/*
 * Holds the frame rate catalogue against the Timecode class and fixes its orders and lookup. The
 * orders are compared as joined strings, so a missing, extra or moved rate shows up in one
 * readable failure.
 */
#include "timecode/framerates.h"
#include "timecode/timecode.h"

#include <gtest/gtest.h>

namespace {

QStringList texts(const std::vector<const FrameRate*>& rates)
{
    QStringList out;
    for (const FrameRate* rate : rates)
        out << rate->value();
    return out;
}

} // namespace

// Each catalogue entry counts as a timecode at its own nominal rate.
TEST(FrameRates, AgreeWithTimecode)
{
    for (const FrameRate& rate : frameRates()) {
        const Timecode tc(rate.value());
        EXPECT_EQ(tc.intFramerate(), rate.nominal) << rate.text;
        EXPECT_EQ(tc.dropFrame(), rate.dropFrame) << rate.text;
        // Timecode reports its rate without the drop-frame mark, hence the comparison with the
        // plain text.
        EXPECT_EQ(tc.framerate(), rate.plainText()) << rate.text;
    }
}

// The three orders the program shows or searches the rates in.
TEST(FrameRates, Orders)
{
    EXPECT_EQ(projectFrameRates().join(' '), "23.976 24 25 29.97 29.97d 30 47.952 48 50 59.94 59.94d 60");
    EXPECT_EQ(texts(menuFrameRates()).join(' '), "23.976 24 25 29.97d 29.97 30 47.952 48 50 59.94d 59.94 60");
    // Here 30 comes before 29.97, and non-drop before drop, unlike in the menu.
    EXPECT_EQ(
        texts(markerFrameRates()).join(' '), "23.976 24 25 30 29.97 29.97d 47.952 48 50 59.94 59.94d 60");

    QStringList menu;
    for (const FrameRate* rate : menuFrameRates())
        menu << QString::fromLatin1(rate->menuText);
    EXPECT_EQ(menu.join('|'),
        "23.976|24|25|29.97 drop|29.97 non-drop|30|47.952|48|50|59.94 drop|59.94 non-drop|60");
}

TEST(FrameRates, FindsOnlyExactTexts)
{
    // Fatal on purpose: the next line dereferences the result.
    ASSERT_NE(findFrameRate("29.97d"), nullptr);
    EXPECT_STREQ(findFrameRate("29.97d")->markerKey, "fps2997d");
    EXPECT_EQ(findFrameRate("59.94")->wholePart(), "59");
    // "29.97D" and " 25" differ from an entry only in case or a space, and the lookup still
    // refuses them.
    for (const char* other : {"0", "", "29.97D", "unknown", "15", " 25"})
        EXPECT_EQ(findFrameRate(other), nullptr) << other;
}
