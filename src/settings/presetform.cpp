/*
 * Converts a preset between its JSON record and a form of text fields, and judges the texts in
 * them. fromRecord fills the form, and toRecord turns it back into a record. checkField corrects a
 * single text against given bounds, while saveProblem tests the whole form against the fieldRules
 * table and reports the first problem in table order. Apart from that constant table nothing is
 * kept between calls.
 */
#include "settings/presetform.h"

#include "settings/presetsummary.h"
#include "util/numtext.h"

#include <cmath>
#include <cstring>

namespace presetform {

namespace {

QString valueText(const Json& record, const char* key)
{
    // A missing key and a null both become an empty field, which toRecord writes back as an empty
    // text.
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return QString();
    // A hand-edited file may hold a number instead of its text.
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

} // namespace

// Each key listed here must also be written as text by toRecord, because saveProblem looks it up
// there without a test. The last column marks the required fields, the only ones whose range
// saveProblem enforces.
const FieldRule (&fieldRules())[7]
{
    static const FieldRule rules[7] = {
        {"M", "Maximum M", 0, 15, false},
        {"S", "Maximum S", 0, 15, false},
        {"LRA", "Maximum LRA", 0, 30, false},
        {"TP", "Maximum True Peak", -20, 0, true},
        {"DB", "Target Integrated", -60, -10, true},
        {"DIFF", "+/- (tolerance)", 0, 5, true},
        {"maxcorrection", "Maximum correction", 0, 60, true},
    };
    return rules;
}

const FieldRule* fieldRule(const char* key)
{
    for (const FieldRule& rule : fieldRules()) {
        if (std::strcmp(rule.key, key) == 0)
            return &rule;
    }
    return nullptr;
}

// An empty result means the text can stay as it is, nullopt with true means it is no number, and
// otherwise the result carries the replacement text.
FieldCheck checkField(const QString& text, double lo, double hi)
{
    const bool minus = lo < 0;
    QString t = text;
    bool changed = false;

    // Drops repeats from the end, so the first sign or point survives: "1.2.3" becomes "1.23".
    for (const QChar c : {QLatin1Char('+'), QLatin1Char('-'), QLatin1Char('.')}) {
        while (t.count(c) > 1) {
            t.remove(t.lastIndexOf(c), 1);
            changed = true;
        }
    }
    QString kept;
    for (const QChar c : t) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')
            || c == QLatin1Char('.') || (minus && c == QLatin1Char('-'));
        if (allowed)
            kept += c;
    }
    if (kept != t) {
        t = kept;
        changed = true;
    }
    // Fields with a negative lower bound take the minus as given: "23" becomes "-23". An empty
    // text stays empty.
    if (minus && !t.isEmpty() && !t.contains(QLatin1Char('-'))) {
        t.prepend(QLatin1Char('-'));
        changed = true;
    }

    std::optional<QString> number;
    // A single digit, with its minus where there is one, is not yet held to the range. Otherwise
    // "-6" in a field from -60 to -10 would turn into "-10" before it could grow into "-60".
    if (t.size() > (minus ? 2 : 1)) {
        const std::optional<double> read = numtext::toNumber(t);
        if (!read)
            return FieldCheck {std::nullopt, true};
        double v = *read;
        const bool clamped = v < lo || v > hi;
        // With bounds 0 and 15, "16" becomes "15". The cast to int below relies on whole bounds.
        if (clamped) {
            v = v < lo ? lo : hi;
            changed = true;
        }
        // A bound is shown as the whole number it is (15, -60); a zero keeps its typed form.
        if (v != 0)
            number = clamped ? QString::number(static_cast<int>(v)) : numtext::shortest(v);
    }
    // A number in range that needed no repair keeps its typed form: "7.50" is not rewritten.
    if (!changed)
        return {};
    return FieldCheck {number ? *number : t, false};
}

std::optional<QString> feedback(const QString& target, const QString& limit)
{
    const std::optional<double> a = numtext::toNumber(target);
    const std::optional<double> b = numtext::toNumber(limit);
    if (!a || !b)
        return std::nullopt;
    // The limit is relative to the target: -23 and 8 give an absolute level of -15.
    return QStringLiteral("LU (") + numtext::shortest(*a + *b) + QStringLiteral(" LUFS)");
}

Form fromRecord(const Json& record)
{
    Form form;
    if (!record.is_object())
        return form;
    form.DB = valueText(record, "DB");
    form.M = valueText(record, "M");
    form.S = valueText(record, "S");
    form.LRA = valueText(record, "LRA");
    form.TP = valueText(record, "TP");
    form.DIFF = valueText(record, "DIFF");
    // The "20" stands in only for a missing key; a null gives an empty text, which saveProblem
    // refuses.
    form.maxcorrection
        = record.contains("maxcorrection") ? valueText(record, "maxcorrection") : QStringLiteral("20");
    const auto mono = record.find("warnMono");
    // The type is tested first because get<bool> throws on anything but a boolean; such a value
    // counts as off.
    form.warnMono = mono != record.end() && mono->is_boolean() && mono->get<bool>();
    form.dialogue = presetLimits(record).dialogue;
    return form;
}

std::optional<QString> saveProblem(const Form& form)
{
    // Checking the record rather than the form tests the very texts toRecord would store.
    const Json record = toRecord(form);
    for (const FieldRule& rule : fieldRules()) {
        const QString text = QString::fromStdString(record[rule.key].get<std::string>()).trimmed();
        const QString field = QStringLiteral("\"%1\"").arg(QLatin1String(rule.label));
        if (text.isEmpty()) {
            if (rule.required)
                return field + QStringLiteral(" is empty.");
            continue;
        }
        const std::optional<double> value = numtext::toNumber(text);
        // NaN must be caught here, since both range comparisons below are false for it.
        if (!value || !std::isfinite(*value))
            return field + QStringLiteral(" holds \"%1\", which is not a number.").arg(text);
        // The limits keep what older presets hold (a short-term limit of -18 LU).
        if (rule.required && (*value < rule.lo || *value > rule.hi)) {
            return field
                + QStringLiteral(" holds %1; it must lie from %2 to %3.")
                      .arg(text, QString::number(rule.lo), QString::number(rule.hi));
        }
    }
    return std::nullopt;
}

Json toRecord(const Form& form)
{
    Json record = Json::object();
    record["DB"] = form.DB.toStdString();
    record["M"] = form.M.toStdString();
    record["S"] = form.S.toStdString();
    record["LRA"] = form.LRA.toStdString();
    record["TP"] = form.TP.toStdString();
    record["DIFF"] = form.DIFF.toStdString();
    record["maxcorrection"] = form.maxcorrection.toStdString();
    record["warnMono"] = form.warnMono;
    // With dialogue off the key is left out altogether, not written with another value.
    if (form.dialogue)
        record[kPresetMeasure] = kMeasureDialogue;
    return record;
}

} // namespace presetform
