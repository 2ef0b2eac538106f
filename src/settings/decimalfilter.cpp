#include "settings/decimalfilter.h"

QString decimalFilter(const QString& text)
{
    QString result;
    result.reserve(text.size());
    bool havePoint = false;
    for (const QChar c : text) {
        // Only ASCII digits: the text is read back as a number later.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            result.append(c);
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !havePoint) {
            result.append(QLatin1Char('.'));
            havePoint = true;
        }
    }
    return result;
}
