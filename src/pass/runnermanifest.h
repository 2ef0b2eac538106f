#pragma once

#include "outputs/certificate.h"
#include "outputs/manifest.h"
#include "pass/passhost.h"
#include "pass/runner.h"

#include <QThread>
#include <atomic>
#include <memory>

// The manifest of a render pass's deliveries, digested and written on a
// thread of its own. The thread touches only this.
struct Runner::ManifestWork {
    std::unique_ptr<QThread> thread;
    QString folder;
    std::vector<ManifestFile> files;
    // Drawn once the deliveries are digested, then digested themselves.
    std::shared_ptr<const CertificateWriter> writer;
    std::vector<CertificatePage> certificates;
    std::optional<SummaryPage> summary;
    bool drawingFailed = false;
    bool noManifest = false; // its name leads to a source: not written
    QStringList problems; // written by the thread, read once it has ended
    std::atomic<bool> cancel = false; // quitting: what is not digested yet stays out
    PassEnd end = PassEnd::Done;
    QString status;
};
