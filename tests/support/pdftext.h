#pragma once

// A PDF read back as a reader would: poppler's pdftotext, pdfinfo and
// pdfimages, never our own writer.
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

namespace pdftext {

inline QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text in reading order, as a reader copies it: a ligature ("ﬁ") stays one.
inline QString text(const QString& pdf, bool layout = false)
{
    QStringList args {pdf, QStringLiteral("-")};
    if (layout)
        args.prepend(QStringLiteral("-layout"));
    return run(QStringLiteral("pdftotext"), args);
}

// The text as laid out, without any white space: a row reads in its order and
// a long name the page wraps reads whole.
inline QString joined(const QString& pdf)
{
    // pdftotext marks right-to-left runs with embedding controls.
    return text(pdf, true).remove(QRegularExpression(QStringLiteral("[\\s\u200e\u200f\u202a-\u202e]")));
}

inline int pages(const QString& pdf)
{
    const auto match
        = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The pictures on the pages (pdfimages -list, less its two head lines).
inline int images(const QString& pdf)
{
    const QStringList lines
        = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split('\n', Qt::SkipEmptyParts);
    return lines.size() >= 2 ? static_cast<int>(lines.size()) - 2 : -1;
}

struct Word {
    QString text;
    QRectF box;
    QSizeF page;
};

// Every word with its box, in points from the page's top left.
inline std::vector<Word> words(const QString& pdf)
{
    const QString html
        = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    std::vector<Word> found;
    static const QRegularExpression token(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" "
        "xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\">([^<]*)</word>"));
    QSizeF page;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            page = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
            continue;
        }
        found.push_back({m.captured(7),
            QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                QPointF(m.captured(5).toDouble(), m.captured(6).toDouble())),
            page});
    }
    return found;
}

} // namespace pdftext
