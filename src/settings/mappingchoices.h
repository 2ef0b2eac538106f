#pragma once

#include "settings/prefs.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

// What the channel-mapping boxes offer.
struct MappingChoices {
    // 2, 6, 8, 10 -> the names in mappingfiles whose mapping has that many
    // entries, in list order.
    std::map<int, QStringList> byCount;
    // Why a listed mapping could not be read, one reason per name.
    QStringList problems;
    // The names behind those reasons.
    QStringList unreadable;
};

MappingChoices mappingChoices(const Prefs& prefs);

// One channel of a mapping as the editor shows it: what to call the channel in
// a message, and its tag.
struct ChannelTag {
    QString channel;
    QString tag;
};
// Why these tags cannot name the mono files of one set: a tag that is empty,
// used twice (in any case: some file systems fold it), or that holds what no
// file name may (a path separator, "..", a control character, < > : " | ? *).
// nullopt when they can.
std::optional<QString> tagsProblem(const std::vector<ChannelTag>& tags);

// The names of the channel-layout table (polymapdict) whose kind, the first
// word of the name, is kind, in table order; every name when kind is empty.
QStringList layoutNames(const Json& table, const QString& kind = QString());

// The settings the channel-mapping dialog and its editor change: the four
// choice maps and the working copies the editor loads. What "Cancel" puts back;
// every other setting, and the list of mapping files, is left as it is.
Json mappingSettings(const Prefs& prefs);
void restoreMappingSettings(Prefs& prefs, const Json& saved);
