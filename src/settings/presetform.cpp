#include "settings/presetform.h"

#include "util/numtext.h"

namespace presetform {

namespace {

QString valueText(const Json& record, const char* key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return QString();
    // A hand-edited file may hold a number instead of its text.
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

} // namespace

FieldCheck checkField(const QString& text, double lo, double hi)
{
    const bool minus = lo < 0;
    QString t = text;
    bool changed = false;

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
    if (minus && !t.isEmpty() && !t.contains(QLatin1Char('-'))) {
        t.prepend(QLatin1Char('-'));
        changed = true;
    }

    std::optional<QString> number;
    if (t.size() > (minus ? 2 : 1)) {
        const std::optional<double> read = numtext::toNumber(t);
        if (!read)
            return FieldCheck {std::nullopt, true};
        double v = *read;
        const bool clamped = v < lo || v > hi;
        if (clamped) {
            v = v < lo ? lo : hi;
            changed = true;
        }
        // A bound is shown as the whole number it is (15, -60); a zero keeps its typed form.
        if (v != 0)
            number = clamped ? QString::number(static_cast<int>(v)) : numtext::shortest(v);
    }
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
    form.maxcorrection
        = record.contains("maxcorrection") ? valueText(record, "maxcorrection") : QStringLiteral("20");
    const auto mono = record.find("warnMono");
    form.warnMono = mono != record.end() && mono->is_boolean() && mono->get<bool>();
    return form;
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
    return record;
}

} // namespace presetform
