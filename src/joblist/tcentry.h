#pragma once

#include <QString>

// HH:MM:SS:FF from any text: separators and signs dropped, the last eight
// characters kept, zeros in front. No range is tested.
QString formatTC(const QString& text);

// What the timecode field holds after a change: "," and "." enter two zeros,
// only digits and ":" (";" at drop-frame rates) stay, and ":" goes in before
// the characters at positions 2, 5 and 8.
QString filterTcText(const QString& text, bool dropFrame);
