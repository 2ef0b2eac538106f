#pragma once

#include <QString>

// What a typed seconds field keeps: ASCII digits and the first decimal point,
// a comma counting as a point ("1,5" -> "1.5", "1.2.3" -> "1.23", "a" -> "").
QString decimalFilter(const QString& text);
