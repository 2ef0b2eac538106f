// Build-time tool: turns the Markdown manual into the PDF the Help menu opens.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv)
{
    // Text layout needs Qt's font system, so the application object has to exist before the
    // document is built.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The list starts with the program's own name, so 3 entries mean two paths. Exit code 2 means
    // wrong usage, 1 a file that failed.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: makemanual <manual.md> <Manual.pdf>\n");
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makemanual: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QTextDocument doc;
    QFont font = doc.defaultFont();
    font.setPointSize(10);
    doc.setDefaultFont(font);
    doc.setMarkdown(QString::fromUtf8(source.readAll()));

    {
        // The inner block destroys the writer before the size check below, so the file is finished
        // and closed by then.
        QPdfWriter pdf(args[2]);
        pdf.setTitle(QStringLiteral("Tonvale user manual"));
        pdf.setCreator(QStringLiteral("Tonvale"));
        pdf.setPageLayout(QPageLayout(
            QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        doc.print(&pdf); // adds its own 2 cm margin
    }
    // print() returns no result, so the size is the test: QFileInfo gives 0 for a file that does
    // not exist, just as for an empty one.
    if (QFileInfo(args[2]).size() <= 0) {
        std::fprintf(stderr, "makemanual: could not write %s\n", qPrintable(args[2]));
        return 1;
    }
    return 0;
}
