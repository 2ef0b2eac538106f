#include "settings/mappingchoices.h"

#include <algorithm>

MappingChoices mappingChoices(const Prefs& prefs)
{
    MappingChoices choices;
    for (const int count : {2, 6, 8, 10})
        choices.byCount[count];
    for (const QString& name : prefs.list(QStringLiteral("mappingfiles"))) {
        const Result<Json> record = prefs.readMapping(name);
        if (!record) {
            if (!choices.unreadable.contains(name)) {
                choices.unreadable << name;
                choices.problems << record.error();
            }
            continue;
        }
        const auto it = choices.byCount.find(static_cast<int>(record->size()));
        if (it != choices.byCount.end() && !it->second.contains(name))
            it->second << name;
    }
    return choices;
}

QStringList layoutNames(const Json& table, const QString& kind)
{
    QStringList names;
    if (!table.is_object())
        return names;
    for (auto it = table.begin(); it != table.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        if (kind.isEmpty() || name.section(QLatin1Char(' '), 0, 0) == kind)
            names << name;
    }
    return names;
}

std::optional<QString> tagsProblem(const std::vector<ChannelTag>& tags)
{
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        const QString& tag = it->tag;
        if (tag.isEmpty())
            return QStringLiteral("the tag of \"%1\" is empty").arg(it->channel);
        const bool control = std::any_of(
            tag.begin(), tag.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        if (tag.contains(QLatin1Char('/')) || tag.contains(QLatin1Char('\\'))
            || tag.contains(QLatin1String("..")) || control)
            return QStringLiteral(
                "the tag \"%1\" of \"%2\" holds \"/\", \"\\\", \"..\" or a control character")
                .arg(tag, it->channel);
        for (auto earlier = tags.begin(); earlier != it; ++earlier) {
            if (earlier->tag.compare(tag, Qt::CaseInsensitive) == 0)
                return QStringLiteral("\"%1\" and \"%2\" have the same tag \"%3\"")
                    .arg(earlier->channel, it->channel, tag);
        }
    }
    return std::nullopt;
}
