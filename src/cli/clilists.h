#pragma once

#include <QString>

class Prefs;
class QTextStream;

// What `tonvale-cli presets | templates | mappings | formats` prints: the names
// the settings hold, one per line, or with `json` an object of each name and
// its record (an array of names for formats). A record that cannot be read is
// null in the JSON and named on `err`. Returns the exit status.
int printListing(const QString& listing, bool json, const Prefs& prefs, QTextStream& out, QTextStream& err);
