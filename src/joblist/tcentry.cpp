/*
 * Shapes timecode text while it is typed and when it is taken over. filterTcText may leave a
 * partial entry, which formatTC fills up to four fields: "1:23" becomes 00:00:01:23.
 */
#include "joblist/tcentry.h"

QString formatTC(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char(';'))
        .remove(QLatin1Char(':'))
        .remove(QLatin1Char('+'))
        .remove(QLatin1Char('-'));
    if (digits.size() > 8)
        digits = digits.right(8);
    digits = digits.rightJustified(8, QLatin1Char('0'));
    return digits.left(2) + QLatin1Char(':') + digits.mid(2, 2) + QLatin1Char(':') + digits.mid(4, 2)
        + QLatin1Char(':') + digits.mid(6, 2);
}

QString filterTcText(const QString& text, bool dropFrame)
{
    QString expanded = text;
    expanded.replace(QLatin1Char(','), QLatin1String("00")).replace(QLatin1Char('.'), QLatin1String("00"));
    QString kept;
    for (const QChar c : qAsConst(expanded)) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (digit || c == QLatin1Char(':') || (dropFrame && c == QLatin1Char(';')))
            kept += c;
    }
    QString out;
    for (int i = 0; i < kept.size(); ++i) {
        const QChar c = kept.at(i);
        // Positions count the separators already in the text, which suits typing one character at
        // a time: "10:000" becomes "10:00:0".
        if ((i == 2 || i == 5 || i == 8) && c != QLatin1Char(':') && c != QLatin1Char(';'))
            out += QLatin1Char(':');
        out += c;
    }
    return out;
}
