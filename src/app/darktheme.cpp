/*
 * Gives the whole application its dark look in layers: the widget style first, then the palette,
 * then a style sheet on top. applyDarkTheme runs these steps in order and finishes by registering
 * the icon resource. applyStyleSheet also stands alone, so a caller can put another sheet in place
 * afterwards.
 */
#include "app/darktheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QResource>
#include <QStyleFactory>

QPalette darkPalette()
{
    const QColor white(Qt::white);
    const QColor grey(127, 127, 127);
    const QColor blue(42, 130, 218);
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, white);
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, white);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Text, white);
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, white);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, blue);
    p.setColor(QPalette::Highlight, blue);
    p.setColor(QPalette::HighlightedText, white);

    // setColor without a group writes the active, inactive and disabled entries alike. Moved above
    // the general entries, these lines would be overwritten and disabled text would turn white.
    p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
    p.setColor(QPalette::Disabled, QPalette::Text, grey);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, grey);
    return p;
}

void applyDarkTheme(const QString& themeFolder)
{
    // create() returns null when the style is not available; the style in use then stays. setStyle
    // takes ownership of the new one.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(darkPalette());
    const QDir dir(themeFolder);
    applyStyleSheet(dir.filePath(QStringLiteral("style.css")));
    QResource::registerResource(dir.filePath(QStringLiteral("icons.rcc")));
}

bool applyStyleSheet(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Replaces the application's sheet and does not add to it, so the last successful call wins. A
    // readable but empty file clears it and still returns true.
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
    return true;
}
