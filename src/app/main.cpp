#include "app/darktheme.h"
#include "app/mywindow.h"
#include "util/appinfo.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    appinfo::identifyApplication();

    const QDir resources(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("resources")));
    applyDarkTheme(resources.filePath(QStringLiteral("themes/dark")));
    // Replaces the theme's sheet; without the file the theme's sheet stays.
    applyStyleSheet(resources.filePath(QStringLiteral("style.css")));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tonvale.svg")));

    MywindowOptions options;
    options.resourcesFolder = resources.path();
    Mywindow window(options);
    window.show();
    return app.exec();
}
