// Build-time tool: draws the program's SVG icon at the PNG sizes a desktop's
// icon theme looks for, as <out>/<n>x<n>/apps/<name>.png.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Read after the application object exists, so options that Qt handles itself, such as
    // -platform, are already taken out.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: makeicons <icon.svg> <out folder> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "makeicons: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QString name = QFileInfo(args[1]).completeBaseName() + QStringLiteral(".png");
    // Sizes are checked one at a time, so a bad one ends the run but leaves the icons already
    // written for earlier sizes.
    for (const QString& sizeText : args.mid(3)) {
        bool whole = false;
        const int size = sizeText.toInt(&whole);
        if (!whole || size < 1 || size > 1024) {
            std::fprintf(stderr, "makeicons: not a size: %s\n", qPrintable(sizeText));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without this, areas the drawing leaves
        // uncovered would show garbage.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter);
        }
        // arg replaces both %1 marks, so 48 gives 48x48/apps.
        const QString folder = QDir(args[2]).filePath(QStringLiteral("%1x%1/apps").arg(size));
        if (!QDir().mkpath(folder) || !image.save(QDir(folder).filePath(name), "PNG")) {
            std::fprintf(stderr, "makeicons: could not write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
