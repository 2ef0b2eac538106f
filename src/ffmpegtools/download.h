#pragma once

#include "util/result.h"

#include <QByteArray>
#include <QString>

// Where a tool archive comes from, and the SHA-256 it must have (lower-case
// hex). No digest: the publisher's "<url>.sha256" beside it is asked instead.
struct DownloadLocation {
    QString url;
    QString sha256;
};

// The progress window of a download; the window shows a dialog, tests record.
class DownloadProgress {
public:
    virtual ~DownloadProgress() = default;
    virtual void open() = 0;
    virtual void showpercentage(const QString& text) = 0;
    virtual void close() = 0;
};

struct DownloadOptions {
    QString caFile; // certificates to trust instead of the system's; empty: the system's
};

// Only "https" is fetched: a tool that will be run must not be swapped on the way.
bool isHttps(const QString& url);

// "downloading FFmpeg: " and its kin, from the file the download goes to.
QString downloadLabel(const QString& filePath);
// The label of one chunk: a whole percentage of a known size, else the bytes so far.
QString chunkText(const QString& label, qint64 chunksWritten, qint64 size, qint64 bytesWritten);

// The digest of a location: its own, else the publisher's checksum file.
Result<QString> expectedDigest(const DownloadLocation& from, const DownloadOptions& options);
// SHA-256 of a file, lower-case hex.
Result<QString> fileDigest(const QString& path);

// Streams the location into filePath in 8192-byte chunks and checks its digest.
// Every failure leaves no file behind and says what happened: the request,
// the server's status ("Download failed: status code 404\n<body>"), writing,
// or the check.
Status downloadFile(const DownloadLocation& from, const QString& filePath, DownloadProgress* progress,
    const DownloadOptions& options = {});
