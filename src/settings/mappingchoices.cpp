#include "settings/mappingchoices.h"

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
