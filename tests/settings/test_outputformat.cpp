/*
 * Checks how a format text is turned into a layout and a bit depth, and that the factory template
 * offers the five known texts in a fixed order.
 */
#include "settings/outputformat.h"
#include "settings/prefs.h"

#include <gtest/gtest.h>

using Layout = OutputFormat::Layout;

// The factory list, and texts a template of its own may hold.
TEST(OutputFormat, ReadsTheFormatTexts)
{
    // Two texts do not parse as their look suggests: "Inbetween 32" gives interleaved at 32 bits,
    // not the Inbetween layout, and an empty text gives multi mono at 24.
    const struct {
        const char* text;
        Layout layout;
        int bits;
    } cases[] = {
        {"24 bits Wave interleaved", Layout::Interleaved, 24},
        {"24 bits Wave (multi) mono", Layout::MultiMono, 24},
        {"32 bits Wave interleaved", Layout::Interleaved, 32},
        {"32 bits Wave (multi) mono", Layout::MultiMono, 32},
        {"Inbetween", Layout::Inbetween, 24},
        {"Inbetween 32", Layout::Interleaved, 32},
        {"", Layout::MultiMono, 24},
    };
    for (const auto& c : cases) {
        const OutputFormat format = parseOutputFormat(c.text);
        EXPECT_EQ(format.layout, c.layout) << c.text;
        EXPECT_EQ(format.bits, c.bits) << c.text;
    }
    const QStringList factory = QStringList {"24 bits Wave interleaved", "24 bits Wave (multi) mono",
        "32 bits Wave interleaved", "32 bits Wave (multi) mono", "Inbetween"};
    const Json factoryTemplate = Prefs::factoryTemplate();
    QStringList listed;
    // Collected in stored order, so the comparison fails on a changed order too.
    for (const auto& text : factoryTemplate["outformatlist"])
        listed << QString::fromStdString(text.get<std::string>());
    EXPECT_EQ(listed, factory);
}
