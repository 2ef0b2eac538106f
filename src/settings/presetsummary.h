#pragma once

#include "settings/prefs.h"

#include <QString>

// The six lines the main window shows for a delivery preset record, each value
// as stored; "No setting loaded" when one of the six keys is missing or not text.
QString presetSummary(const Json& presetDict);
