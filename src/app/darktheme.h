#pragma once

#include <QPalette>
#include <QString>

// The Fusion palette of the dark theme: every group first, then the disabled
// entries that override it.
QPalette darkPalette();

// Fusion, the dark palette, the theme folder's style.css and its icons.rcc.
// A missing or unreadable file is skipped; what was applied stays.
void applyDarkTheme(const QString& themeFolder);

// Sets the text of a style sheet file as the application's sheet; false, and
// the sheet in force kept, when the file cannot be read.
bool applyStyleSheet(const QString& path);
