/*
 * Supplies the channel-mapping boxes with names, checks the tags typed for a mapping, and captures
 * and restores the fields a mapping dialog changes. Files are read only through
 * Prefs::readMapping(), and the capture and the restore walk the same field list, so a field added
 * there is covered by both.
 */
#include "settings/mappingchoices.h"

#include "settings/prefsfiles.h"

MappingChoices mappingChoices(const Prefs& prefs)
{
    MappingChoices choices;
    // operator[] creates the four lists up front, so each count is present even when no mapping
    // matches. The find() below then passes over a mapping of, say, 4 entries without reporting a
    // problem.
    for (const int count : {2, 6, 8, 10})
        choices.byCount[count];
    for (const QString& name : prefs.list(QStringLiteral("mappingfiles"))) {
        const Result<Json> record = prefs.readMapping(name);
        if (!record) {
            // A name listed twice in mappingfiles is reported once, which keeps problems and
            // unreadable in step, index for index.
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
        if (tag.trimmed().isEmpty())
            return QStringLiteral("the tag of \"%1\" is empty").arg(it->channel);
        // A tag is the middle of a file name: what no file name may hold, it may not.
        if (const auto problem = prefsfiles::characterProblem(tag))
            return QStringLiteral("the tag \"%1\" of \"%2\" cannot be part of a file name: %3")
                .arg(tag, it->channel, *problem);
        // Comparing only with the tags before this one reports each clash with the earlier channel
        // first: "L" followed by "l" is refused as the same tag.
        for (auto earlier = tags.begin(); earlier != it; ++earlier) {
            if (earlier->tag.compare(tag, Qt::CaseInsensitive) == 0)
                return QStringLiteral("\"%1\" and \"%2\" have the same tag \"%3\"")
                    .arg(earlier->channel, it->channel, tag);
        }
    }
    return std::nullopt;
}

namespace {

constexpr const char* kMappingFields[] = {"inputmapping", "outputmapping", "polyInputName", "polyOutputName",
    "inputmappingDict", "outputmappingDict"};

} // namespace

Json mappingSettings(const Prefs& prefs)
{
    Json saved = Json::object();
    for (const char* field : kMappingFields) {
        // A field that is absent is left out instead of saved as null; restoreMappingSettings()
        // relies on this to tell which fields to remove.
        if (prefs.has(QLatin1String(field)))
            saved[field] = prefs.get(QLatin1String(field));
    }
    return saved;
}

void restoreMappingSettings(Prefs& prefs, const Json& saved)
{
    for (const char* field : kMappingFields) {
        const auto it = saved.find(field);
        if (it != saved.end())
            prefs.set(QLatin1String(field), *it);
        else
            prefs.remove(QLatin1String(field));
    }
}
