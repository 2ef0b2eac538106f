#pragma once

#include <QString>

class QTextStream;

// `verify-manifest DIR`: names every file missing, changed or extra against
// the folder's manifest. 0 when the folder is as it says, 1 otherwise.
int verifyManifest(const QString& folder, bool json, bool quiet, QTextStream& out, QTextStream& err);
