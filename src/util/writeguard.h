#pragma once

#include "util/result.h"

#include <QString>

// Whether Tonvale may write a file of its own at `path`: nothing is there yet,
// or it is a regular file or a link to one (users keep settings in linked
// folders). A device, pipe, socket or folder, a link to one, or a link to
// nothing is refused with a reason that names the path: writing through it
// would replace what the link points to.
Status writableFile(const QString& path);
