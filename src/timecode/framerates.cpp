/*
 * Keeps the project rates in one constant table and hands out pointers into it, which stay valid
 * for the whole run. The menu and marker orders are lists of table positions, so moving or
 * inserting a row in kRates means renumbering both lists.
 */
#include "timecode/framerates.h"

namespace {

constexpr std::array<FrameRate, kFrameRateCount> kRates {{
    {"23.976", "23.976", "fps23976", 24, false},
    {"24", "24", "fps24", 24, false},
    {"25", "25", "fps25", 25, false},
    {"29.97", "29.97 non-drop", "fps2997", 30, false},
    {"29.97d", "29.97 drop", "fps2997d", 30, true},
    {"30", "30", "fps30", 30, false},
    {"47.952", "47.952", "fps47952", 48, false},
    {"48", "48", "fps48", 48, false},
    {"50", "50", "fps50", 50, false},
    {"59.94", "59.94 non-drop", "fps5994", 60, false},
    {"59.94d", "59.94 drop", "fps5994d", 60, true},
    {"60", "60", "fps60", 60, false},
}};

std::vector<const FrameRate*> inOrder(std::initializer_list<int> indexes)
{
    std::vector<const FrameRate*> rates;
    // Indexes must lie between 0 and 11, since operator[] does not check them.
    for (const int i : indexes)
        rates.push_back(&kRates[static_cast<std::size_t>(i)]);
    return rates;
}

} // namespace

QString FrameRate::plainText() const
{
    return value().remove(QLatin1Char('d'));
}

QString FrameRate::wholePart() const
{
    // This is the text cut at the point, not the nominal rate: "23.976" gives "23" while nominal
    // is 24.
    return value().section(QLatin1Char('.'), 0, 0);
}

const std::array<FrameRate, kFrameRateCount>& frameRates()
{
    return kRates;
}

std::vector<const FrameRate*> menuFrameRates()
{
    return inOrder({0, 1, 2, 4, 3, 5, 6, 7, 8, 10, 9, 11});
}

std::vector<const FrameRate*> markerFrameRates()
{
    return inOrder({0, 1, 2, 5, 3, 4, 6, 7, 8, 9, 10, 11});
}

const FrameRate* findFrameRate(const QString& text)
{
    // The match is case-sensitive: "29.97D" finds nothing.
    for (const FrameRate& rate : kRates) {
        if (text == QLatin1String(rate.text))
            return &rate;
    }
    return nullptr;
}

QStringList projectFrameRates()
{
    QStringList texts;
    for (const FrameRate& rate : kRates)
        texts << rate.value();
    return texts;
}
