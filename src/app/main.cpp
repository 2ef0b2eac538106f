#include "app/darktheme.h"
#include "app/mywindow.h"
#include "app/startup.h"
#include "util/appinfo.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (const auto text = startInfo(raw)) {
        std::fputs(text->toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication app(argc, argv);
    appinfo::identifyApplication();
    // The application object has taken its own options out by now.
    const StartFiles start = startFiles(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (!start.error.isEmpty()) {
        std::fprintf(stderr, "tonvale: %s\n", qPrintable(start.error));
        return 2;
    }
    for (const QString& note : start.notes)
        std::fprintf(stderr, "tonvale: %s\n", qPrintable(note));

    const QDir resources(resourcesFolderFor(QCoreApplication::applicationDirPath()));
    applyDarkTheme(resources.filePath(QStringLiteral("themes/dark")));
    // Replaces the theme's sheet; without the file the theme's sheet stays.
    applyStyleSheet(resources.filePath(QStringLiteral("style.css")));
    // Compiled into the program: the window has its icon wherever it runs from.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/program/tonvale.svg")));

    MywindowOptions options;
    options.resourcesFolder = resources.path();
    Mywindow window(options);
    window.show();
    if (!start.paths.isEmpty())
        window.openPaths(start.paths);
    return app.exec();
}
