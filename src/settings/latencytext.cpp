#include "settings/latencytext.h"

namespace latencytext {

std::optional<qint64> samples(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Eight digits hold every accepted value with leading zeros to spare and
    // keep the reading below from overflowing.
    if (text.size() > 8)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    if (value > kMaxSamples)
        return std::nullopt;
    return value;
}

} // namespace latencytext
