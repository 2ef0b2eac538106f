#pragma once

#include "settings/prefs.h"

#include <QString>
#include <QStringList>
#include <map>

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

// The names of the channel-layout table (polymapdict) whose kind, the first
// word of the name, is kind, in table order; every name when kind is empty.
QStringList layoutNames(const Json& table, const QString& kind = QString());
