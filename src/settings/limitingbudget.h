#pragma once

#include <QString>
#include <optional>

class Prefs;

// How much a true-peak limiter may take from a delivery: at most so much gain
// reduction anywhere, and more than 1 dB for at most so much of the programme.
// A job that would need more is refused. Two template texts, held by a
// template only once set; absent, the defaults stand; empty, no bound.
struct LimitingBudget {
    std::optional<double> mostReduction = 6.0; // dB
    std::optional<double> mostShare = 10.0; // % of the programme with more than 1 dB
    bool operator==(const LimitingBudget&) const = default;
};

namespace limitingbudget {

inline const QString kReductionKey = QStringLiteral("limitmaxreduction");
inline const QString kShareKey = QStringLiteral("limitmaxshare");
inline constexpr double kDefaultReduction = 6.0;
inline constexpr double kDefaultShare = 10.0;
// Past 40 dB a limiter makes a square wave of anything.
inline constexpr double kMostReduction = 40.0;

// The bound a text stands for: empty is none (nullopt inside), a number in
// range its value; nullopt outside for a text that is neither.
std::optional<std::optional<double>> reductionOf(const QString& text);
std::optional<std::optional<double>> shareOf(const QString& text);

// The budget of the settings as they stand; a text that is no bound counts as
// the default (a template load says so).
LimitingBudget of(const Prefs& prefs);

// Why a text cannot be stored under the key; nullopt when it can.
std::optional<QString> problem(const QString& key, const QString& text);

// "at most 6 dB, more than 1 dB for at most 5 % of the programme".
QString text(const LimitingBudget& budget);

} // namespace limitingbudget
