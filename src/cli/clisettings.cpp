/*
 * Puts the choices of one command line into the loaded settings. applyChoices works through them
 * in a fixed order and returns the first failure; names pass through matchName and template values
 * through templateValueProblem before they are stored. Both give back the text to store, which can
 * differ from the text typed, or a message that can go straight to the user.
 */
#include "cli/clisettings.h"

#include "cli/templateflags.h"
#include "joblist/grouping.h"
#include "settings/decimalfilter.h"
#include "settings/latencytext.h"
#include "settings/limitingbudget.h"
#include "settings/prefs.h"
#include "settings/presetchoice.h"
#include "timecode/framerates.h"
#include "util/numtext.h"

namespace {

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return quoted.join(QStringLiteral(", "));
}

Status unknown(const QString& kind, const QString& name, const QStringList& valid)
{
    return Status::failure(
        QStringLiteral("Unknown %1 \"%2\". Use one of: %3.").arg(kind, name, quotedList(valid)));
}

// A value for a template key as the window would store it, or why it cannot be.
Result<QString> templateValueProblem(const QString& key, const QString& value)
{
    // Messages name the option as it stands in the template table rather than the settings key; a
    // key the table does not hold stands for itself.
    auto flagOf = [&key] {
        for (const TemplateValue& v : templateValues()) {
            if (key == QLatin1String(v.key))
                return QString::fromLatin1(v.flag);
        }
        return key;
    };
    if (key == QLatin1String("orphanpolicy")) {
        const Result<QString> policy = matchName(QStringLiteral("orphan policy"), value, orphanPolicies());
        if (!policy)
            return Result<QString>::failure(flagOf() + QStringLiteral(": ") + policy.error());
        return policy;
    }
    if (key == QLatin1String("skipstart") || key == QLatin1String("skipend")) {
        // Stored as the window's field stores what is typed; empty: nothing left out.
        const QString stored = decimalFilter(value);
        // The number alone is not enough: were "10s" filtered to "10", it would parse, but 2
        // characters against 3 shows that something was dropped, so the value is refused instead
        // of silently changed. An empty value skips both tests.
        if (!value.isEmpty() && (!numtext::toNumber(stored) || stored.size() != value.size()))
            return Result<QString>::failure(
                QStringLiteral("%1 takes seconds (0 or more, e.g. 10 or 2.5), not \"%2\".")
                    .arg(flagOf(), value));
        return stored;
    }
    if (key == limitingbudget::kReductionKey || key == limitingbudget::kShareKey) {
        if (limitingbudget::problem(key, value))
            return Result<QString>::failure(key == limitingbudget::kReductionKey
                    ? QStringLiteral("%1 takes a number of dB from 0 to 40 (empty: no bound), not \"%2\".")
                          .arg(flagOf(), value)
                    : QStringLiteral("%1 takes a percentage from 0 to 100 (empty: no bound), not \"%2\".")
                          .arg(flagOf(), value));
        // Blanks around an accepted value are not stored.
        return value.trimmed();
    }
    if (key == QLatin1String("latency")) {
        // Only checked here: the text is stored as typed, not as the parsed sample count.
        if (!latencytext::samples(value))
            return Result<QString>::failure(
                QStringLiteral("%1 takes a whole number of samples from 0 to 1920000, not \"%2\".")
                    .arg(flagOf(), value));
        return value;
    }
    // Other keys pass unchecked.
    return value;
}

} // namespace

Result<QString> matchName(const QString& kind, const QString& given, const QStringList& names)
{
    // The exact spelling goes first, so names that differ only in case can each be reached: with
    // "Film" and "film" in the list, "film" gives itself, while "FILM" matches both and fails
    // below.
    if (names.contains(given))
        return given;
    QStringList alike;
    for (const QString& name : names) {
        if (name.compare(given, Qt::CaseInsensitive) == 0)
            alike.append(name);
    }
    if (alike.size() == 1)
        return alike.first();
    if (alike.size() > 1)
        return Result<QString>::failure(
            QStringLiteral("\"%1\" matches several %2s: %3. Write it as the one you mean is written.")
                .arg(given, kind, quotedList(alike)));
    // The failed Status is wrapped anew because this function returns a Result.
    return Result<QString>::failure(unknown(kind, given, names).error());
}

// A failure returns at once and undoes nothing: the choices made before it stay in prefs.
Status applyChoices(const CliOptions& options, Prefs& prefs, QString* replacedRate)
{
    // Loaded before the other choices, so that they are set on top of the template. One that is
    // already current is not loaded again.
    if (options.templateName) {
        const Result<QString> name
            = matchName(QStringLiteral("template"), *options.templateName, prefs.templateNames());
        if (!name)
            return Status::failure(name.error());
        // As the window's template picker: the template's own preset record comes with it.
        if (*name != prefs.text(QStringLiteral("template")))
            prefs.loadtemplate(*name);
    }
    if (options.preset) {
        const Result<QString> name
            = matchName(QStringLiteral("preset"), *options.preset, prefs.list(QStringLiteral("presetlist")));
        if (!name)
            return Status::failure(name.error());
        const Status selected = selectPreset(prefs, *name);
        if (!selected)
            return selected;
    }
    if (options.format) {
        const Result<QString> name = matchName(
            QStringLiteral("output format"), *options.format, prefs.list(QStringLiteral("outformatlist")));
        if (!name)
            return Status::failure(name.error());
        prefs.setText(QStringLiteral("outformat"), *name);
    }
    for (const auto& [key, on] : options.flags)
        prefs.setFlag(key, on);
    // Each value is checked just before it is stored, so a bad second value leaves the first one
    // set.
    for (const auto& [key, value] : options.values) {
        const Result<QString> checked = templateValueProblem(key, value);
        if (!checked)
            return Status::failure(checked.error());
        prefs.setText(key, *checked);
    }
    // Comes after the flags, so it wins over a skipexisting among them.
    if (options.overwrite)
        prefs.setFlag(QStringLiteral("skipexisting"), false);
    // "0" is accepted besides the listed rates. Both rate options are checked before either is
    // stored, and must match exactly.
    const QStringList rates = projectFrameRates() + QStringList {QStringLiteral("0")};
    for (const auto* rate : {&options.fps, &options.projectFps}) {
        if (*rate && !rates.contains(**rate))
            return unknown(QStringLiteral("frame rate"), **rate, rates);
    }
    // A fallback leaves every file that has a rate its own.
    if (options.fps) {
        // Read before it is overwritten below: a project rate of "25" is reported as replaced,
        // while "0" reports nothing and leaves the caller's string untouched.
        const QString rate = prefs.text(QStringLiteral("colorsystem"));
        if (replacedRate && rate != QLatin1String("0"))
            *replacedRate = rate;
        prefs.setText(QStringLiteral("colorsystem"), QStringLiteral("0"));
    }
    // Set last, so it stands over the "0" of the fallback.
    if (options.projectFps)
        prefs.setText(QStringLiteral("colorsystem"), *options.projectFps);
    return success();
}
