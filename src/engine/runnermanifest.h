#pragma once

#include "engine/manifest.h"
#include "engine/passhost.h"
#include "engine/runner.h"

#include <QThread>
#include <memory>

// The files of a render pass's deliveries, digested on a thread of their own.
struct Runner::ManifestWork {
    std::unique_ptr<QThread> thread;
    QString folder;
    std::vector<ManifestFile> files;
    QStringList problems; // written by the thread, read once it has ended
    PassEnd end = PassEnd::Done;
    QString status;
};
