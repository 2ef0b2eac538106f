/*
 * Turns the two limiter texts into numeric bounds and a budget back into a sentence. Both parsers
 * share one check and differ only in their upper limit. of() puts the default in place of a text
 * that fails the check, while problem() words the same failure as a message, so reading and
 * refusing follow one rule.
 */
#include "settings/limitingbudget.h"

#include "settings/prefs.h"
#include "util/numtext.h"

#include <cmath>

namespace limitingbudget {

namespace {

std::optional<std::optional<double>> boundOf(const QString& text, double most)
{
    if (text.trimmed().isEmpty())
        return std::optional<double>();
    const auto value = numtext::toNumber(text);
    // Zero and the limit itself pass. The finite test is needed for NaN, for which both
    // comparisons are false.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > most)
        return std::nullopt;
    return std::optional<double>(*value);
}

std::optional<double> boundIn(const Prefs& prefs, const QString& key, double fallback)
{
    if (!prefs.has(key))
        return fallback;
    const auto bound = key == kReductionKey ? reductionOf(prefs.text(key)) : shareOf(prefs.text(key));
    // The dereference strips only the outer optional, so a stored empty text stays "no bound" and
    // does not become the default. A reduction text of "50" exceeds 40 and gives the fallback, 6.
    return bound ? *bound : std::optional<double>(fallback);
}

} // namespace

std::optional<std::optional<double>> reductionOf(const QString& text)
{
    return boundOf(text, kMostReduction);
}

std::optional<std::optional<double>> shareOf(const QString& text)
{
    return boundOf(text, 100.0);
}

LimitingBudget of(const Prefs& prefs)
{
    LimitingBudget budget;
    budget.mostReduction = boundIn(prefs, kReductionKey, kDefaultReduction);
    budget.mostShare = boundIn(prefs, kShareKey, kDefaultShare);
    return budget;
}

std::optional<QString> problem(const QString& key, const QString& text)
{
    // Both strings go into one arg() call, so a "%2" typed into the quoted text is not itself
    // substituted.
    if (key == kReductionKey && !reductionOf(text))
        return QStringLiteral("The most gain reduction of the limiter is a number of dB from 0 to %1 (empty: "
                              "no bound), not \"%2\".")
            .arg(numtext::shortest(kMostReduction), text.left(40));
    if (key == kShareKey && !shareOf(text))
        return QStringLiteral("The share of the programme the limiter may take more than 1 dB from is a "
                              "percentage from 0 to 100 (empty: no bound), not \"%1\".")
            .arg(text.left(40));
    return std::nullopt;
}

QString text(const LimitingBudget& budget)
{
    const QString most = budget.mostReduction
        ? QStringLiteral("at most %1 dB").arg(numtext::shortest(*budget.mostReduction))
        : QStringLiteral("any gain reduction");
    const QString share = budget.mostShare
        ? QStringLiteral("more than 1 dB for at most %1 % of the programme")
              .arg(numtext::shortest(*budget.mostShare))
        : QStringLiteral("for any share of the programme");
    return most + QStringLiteral(", ") + share;
}

} // namespace limitingbudget
