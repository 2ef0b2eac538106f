// Build-time tool: writes a program's manual page from the text of its --help,
// so the page says what the program itself says. The help is laid out as the
// programs lay it out: paragraphs apart by empty lines, a "Usage:" paragraph,
// entries of a term and its text (continued on deeper indented lines, a term
// too long for its column alone on its line), headings ending in ":", and the
// paragraph "Exit status: ...".
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdio>

namespace {

int indentOf(const QString& line)
{
    int n = 0;
    while (n < line.size() && line[n] == QLatin1Char(' '))
        ++n;
    return n;
}

// Text for a roff body line: backslashes shown as such, and a line that
// would begin with a control character kept as text.
QString escaped(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    if (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('\'')))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// An option's dashes are minus signs, so a copied option still works.
QString minus(const QString& word)
{
    return QString(word).replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

// One word: options bold; in a term or a synopsis, commands bold too and
// placeholders (NAME, DIR, K/N) italic. Brackets, commas, dots stay plain.
QString styledWord(const QString& word, bool term)
{
    static const QRegularExpression parts(QStringLiteral("^([\\[(\"]*)(.*?)([\\]),.:;\"]*(?:\\.\\.\\.)?)$"));
    const QRegularExpressionMatch m = parts.match(word);
    const QString before = m.captured(1);
    const QString core = m.captured(2);
    const QString after = m.captured(3);
    if (core.isEmpty())
        return escaped(word);
    QStringList pieces;
    for (const QString& piece : core.split(QLatin1Char('|'))) {
        static const QRegularExpression placeholder(QStringLiteral("^[A-Z][A-Z0-9/_]*$"));
        static const QRegularExpression command(QStringLiteral("^[a-z][a-z0-9-]*$"));
        const bool option = piece.size() > 1 && piece.startsWith(QLatin1Char('-'))
            && (piece[1] == QLatin1Char('-') || piece[1].isLetter());
        // "[options]" in a synopsis stands for what the options say.
        const bool optional = before.contains(QLatin1Char('[')) && after.contains(QLatin1Char(']'));
        if (option)
            pieces << QStringLiteral("\\fB") + minus(piece) + QStringLiteral("\\fR");
        else if (term
            && (placeholder.match(piece).hasMatch() || (optional && command.match(piece).hasMatch())))
            pieces << QStringLiteral("\\fI") + piece + QStringLiteral("\\fR");
        else if (term && command.match(piece).hasMatch())
            pieces << QStringLiteral("\\fB") + minus(piece) + QStringLiteral("\\fR");
        else
            pieces << escaped(piece);
    }
    return escaped(before) + pieces.join(QLatin1Char('|')) + after;
}

QString styled(const QString& text, bool term)
{
    QStringList words;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << styledWord(word, term);
    QString line = words.join(QLatin1Char(' '));
    if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
        line.prepend(QStringLiteral("\\&"));
    return line;
}

// "term   text" or a term alone; continuation lines are deeper.
QString entries(const QStringList& lines)
{
    QString out;
    const int indent = indentOf(lines.first());
    QString term;
    QString text;
    auto flush = [&] {
        if (!term.isEmpty())
            out += QStringLiteral(".TP\n") + styled(term, true) + QLatin1Char('\n') + styled(text, false)
                + QLatin1Char('\n');
        term.clear();
        text.clear();
    };
    for (const QString& line : lines) {
        if (indentOf(line) <= indent) {
            flush();
            const QString content = line.mid(indent);
            const int gap = content.indexOf(QStringLiteral("  "));
            term = gap < 0 ? content : content.left(gap);
            text = gap < 0 ? QString() : content.mid(gap).trimmed();
        } else {
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + line.trimmed();
        }
    }
    flush();
    return out;
}

QString prose(const QStringList& lines)
{
    QStringList trimmed;
    for (const QString& line : lines)
        trimmed << line.trimmed();
    return styled(trimmed.join(QLatin1Char(' ')), false) + QLatin1Char('\n');
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\\(dq"))
        + QLatin1Char('"');
}

struct Page {
    QString name; // the program, as its page is named
    QString summary;
    QString source; // "Tonvale 3.2.8"
    QStringList seeAlso; // "tonvale(1)"
    QString manualPath;
};

QString manPage(const QString& help, const Page& page)
{
    QString out = QStringLiteral(".TH %1 1 \"\" %2 \"User Commands\"\n")
                      .arg(minus(page.name.toUpper()), quoted(page.source));
    out += QStringLiteral(".SH NAME\n") + minus(page.name) + QStringLiteral(" \\- ") + escaped(page.summary)
        + QLatin1Char('\n');

    QList<QStringList> paragraphs {QStringList()};
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            if (!paragraphs.last().isEmpty())
                paragraphs.append(QStringList());
        } else {
            paragraphs.last().append(line);
        }
    }
    bool described = false;
    for (QStringList lines : paragraphs) {
        if (lines.isEmpty())
            continue;
        const QString first = lines.first();
        if (first.startsWith(QLatin1String("Usage: "))) {
            out += QStringLiteral(".SH SYNOPSIS\n.nf\n");
            for (const QString& line : lines)
                out += styled(line.startsWith(QLatin1String("Usage: ")) ? line.mid(7) : line, true)
                    + QLatin1Char('\n');
            out += QStringLiteral(".fi\n");
            continue;
        }
        if (first.startsWith(QLatin1String("Exit status: "))) {
            lines.first() = first.mid(13);
            out += QStringLiteral(".SH \"EXIT STATUS\"\n") + prose(lines);
            continue;
        }
        if (indentOf(first) == 0 && first.endsWith(QLatin1Char(':')) && lines.size() > 1) {
            // "Options (for this run only):" heads a section of its own.
            static const QRegularExpression heading(QStringLiteral("^([^(:]*?)\\s*(?:\\((.*)\\))?:$"));
            const QRegularExpressionMatch m = heading.match(first);
            out += QStringLiteral(".SH ") + quoted(m.captured(1).toUpper()) + QLatin1Char('\n');
            if (!m.captured(2).isEmpty()) {
                QString note = m.captured(2);
                note[0] = note[0].toUpper();
                out += QStringLiteral(".PP\n") + styled(note + QLatin1Char('.'), false) + QLatin1Char('\n');
            }
            described = true;
            out += entries(lines.mid(1));
            continue;
        }
        if (!described) {
            out += QStringLiteral(".SH DESCRIPTION\n");
            described = true;
        }
        const bool list = indentOf(first) > 0
            || std::any_of(
                lines.begin(), lines.end(), [](const QString& line) { return indentOf(line) > 0; });
        out += list ? entries(lines) : QStringLiteral(".PP\n") + prose(lines);
    }

    if (!page.seeAlso.isEmpty() || !page.manualPath.isEmpty()) {
        out += QStringLiteral(".SH \"SEE ALSO\"\n");
        QStringList refs;
        for (const QString& ref : page.seeAlso) {
            const int open = ref.indexOf(QLatin1Char('('));
            refs << QStringLiteral("\\fB") + minus(ref.left(open)) + QStringLiteral("\\fR") + ref.mid(open);
        }
        if (!refs.isEmpty())
            out += refs.join(QStringLiteral(", ")) + QLatin1Char('\n');
        if (!page.manualPath.isEmpty())
            out += QStringLiteral(".PP\nThe Tonvale manual: \\fI") + escaped(page.manualPath)
                + QStringLiteral("\\fR\n");
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 7) {
        std::fprintf(stderr,
            "usage: makeman <program> <out.1> <source> <summary> <see also, comma-separated> <manual "
            "path>\n");
        return 2;
    }
    QProcess program;
    program.start(args[1], {QStringLiteral("--help")});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit
        || program.exitCode() != 0) {
        std::fprintf(stderr, "makeman: %s --help failed: %s\n", qPrintable(args[1]),
            program.readAllStandardError().constData());
        return 1;
    }
    const QString help = QString::fromUtf8(program.readAllStandardOutput());

    Page page;
    page.name = QFileInfo(args[2]).completeBaseName();
    page.source = args[3];
    page.summary = args[4];
    for (const QString& ref : args[5].split(QLatin1Char(','), Qt::SkipEmptyParts))
        page.seeAlso << ref.trimmed();
    page.manualPath = args[6];

    QFile out(args[2]);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(manPage(help, page).toUtf8()) < 0
        || !out.flush()) {
        std::fprintf(stderr, "makeman: could not write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
