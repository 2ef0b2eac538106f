#pragma once

#include "joblist/joblist.h"
#include "util/result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

class Prefs;

// Reads a stored channel mapping by name (Prefs::readMapping in the program).
using MappingReader = std::function<Result<nlohmann::ordered_json>(const QString& name)>;

struct Overview {
    QString text; // what the overview panel shows
    QStringList unreadable; // the reasons of mappings that could not be read, in order
};

// The overview panel: the header lines from the settings, then per shown entry
// the mappings it is read and delivered with, each channel count once per
// direction. A mapping that cannot be read leaves its entry out. Changes nothing.
Overview overviewText(const Prefs& prefs, const JobList& todolist, const MappingReader& readMapping);
