#include "util/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace numtext {

QString shortest(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Always plain decimals: a text in exponent form is misread by the settings
    // fields' live check and by readers that expect digits and a point.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

double roundTo(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // to_chars in fixed notation prints the exact binary value rounded half to
    // even, which is what "round the stored double" means; reading it back gives
    // the nearest double to that decimal.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return value;
    double out = value;
    std::from_chars(buf, res.ptr, out);
    if (out == 0.0)
        out = std::copysign(0.0, value);
    return out;
}

QString rounded(double value, int decimals)
{
    return shortest(roundTo(value, decimals));
}

std::optional<double> toNumber(const QString& text)
{
    const QByteArray raw = text.trimmed().toLatin1();
    if (raw.isEmpty())
        return std::nullopt;
    const char* first = raw.constData();
    const char* last = first + raw.size();
    if (*first == '+')
        ++first;
    double value = 0;
    auto res = std::from_chars(first, last, value);
    if (res.ec != std::errc() || res.ptr != last)
        return std::nullopt;
    return value;
}

} // namespace numtext
