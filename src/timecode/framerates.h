#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

// One frame rate the program offers as a project rate.
struct FrameRate {
    const char* text; // the settings value and rate text: "29.97d"
    const char* menuText; // its entry in the Setup menu: "29.97 drop"
    const char* markerKey; // the setting that holds its file-name marker: "fps2997d"
    int nominal; // frames counted per second of timecode: 30
    bool dropFrame;

    QString value() const { return QString::fromLatin1(text); }
    // The text without the drop-frame "d": "29.97".
    QString plainText() const;
    // The whole part of the rate's text: "29" for 29.97, "60" for 60.
    QString wholePart() const;
};

inline constexpr int kFrameRateCount = 12;

// Every project rate, by speed, each plain rate before its drop-frame twin.
const std::array<FrameRate, kFrameRateCount>& frameRates();

// The rates in the Setup menu's order: by speed, drop-frame before plain.
std::vector<const FrameRate*> menuFrameRates();

// The rates in the order their file-name markers are searched (and listed in
// the stem file-name settings): 30 comes before 29.97 there.
std::vector<const FrameRate*> markerFrameRates();

// The rate whose text is exactly `text`; nullptr for any other text, also for
// "0" (same as source), which is a setting and never a rate.
const FrameRate* findFrameRate(const QString& text);

// The texts of frameRates(), in its order.
QStringList projectFrameRates();
