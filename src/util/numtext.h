#pragma once

#include <QString>

#include <optional>

// Numbers that go into texts, file names, reports and ffmpeg arguments.
namespace numtext {

// Shortest decimal that reads back as the same double; ".0" on whole values
// (-23.0, 0.5, 2.37, 2.3000000000000007).
QString shortest(double value);

// Rounds to n decimals on the exact stored double, ties to even
// (2.675 -> 2.67 because the double is just below 2.675).
double roundTo(double value, int decimals);

// shortest(roundTo(value, decimals)).
QString rounded(double value, int decimals);

// Reads a settings text as a number the way the settings files store them
// ("-23", "0.5", "+8"); nullopt for empty or non-numeric text.
std::optional<double> toNumber(const QString& text);

} // namespace numtext
