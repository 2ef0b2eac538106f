/*
 * Fetches a file over HTTPS with libcurl and accepts it only when its SHA-256 equals a digest
 * settled before the transfer starts. downloadFile gets that digest, then curl pushes the body
 * through onBody, which cuts it into pieces for writeChunk; the rest shorter than a piece is
 * written after the transfer. A Transfer on the caller's stack carries the state that the callback
 * and the code around the transfer share. Checksum files take the same callback but stay in
 * memory. Errors go back to the caller as text in a Result or Status.
 */
#include "ffmpegtools/download.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace {

// Both the size of a write and the unit in which chunkText counts; the percentage is right only
// while the two agree.
constexpr qint64 kChunk = 8192;
// An error page or a checksum file is small; a larger one is not read whole.
constexpr qint64 kSmallBody = 64 * 1024;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// State of one transfer. The pointers are borrowed, and libcurl holds the address of this object,
// so it has to stay in place until the transfer is over.
struct Transfer {
    CURL* handle = nullptr;
    QFile* file = nullptr;
    DownloadProgress* progress = nullptr;
    QString label;
    bool started = false;
    long status = 0;
    QByteArray small; // the body of an error status, or of a small fetch
    bool keepSmall = false;
    // Received bytes not written yet. When onBody returns after writing, fewer than kChunk are
    // left here for the next call or for the end of downloadFile.
    QByteArray pending;
    qint64 size = 0;
    qint64 chunks = 0;
    qint64 bytes = 0;
    // The last text given to the progress window, which is called again only when the text
    // changes.
    QString shown;
    QString writeError;
};

// Shows the progress, then writes one piece. The text is made before the chunk is counted: a body
// of 16384 bytes shows 0% at its first chunk and 50% at its second. With an unknown size the bytes
// include this piece, so the first text says 8192.
bool writeChunk(Transfer& t, const char* data, qint64 length)
{
    const QString text = chunkText(t.label, t.chunks, t.size, t.bytes + length);
    if (t.progress && text != t.shown)
        t.progress->showpercentage(text);
    t.shown = text;
    // The flush hands each piece to the system at once, so a full disk ends the transfer here and
    // not after the whole download.
    if (t.file->write(data, length) != length || !t.file->flush()) {
        t.writeError = t.file->errorString();
        return false;
    }
    ++t.chunks;
    t.bytes += length;
    return true;
}

// Called by libcurl for each piece of the body, whatever its size. Returning a number other than
// the length received makes curl_easy_perform stop with a write error.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Status and length are known once the headers are in, so they are asked for at the first
    // piece of the body. An unknown length arrives as -1 and is kept as 0, which chunkText takes
    // as unknown.
    if (!t.started) {
        t.started = true;
        curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &t.status);
        curl_off_t contentLength = -1;
        curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
        t.size = contentLength > 0 ? qint64(contentLength) : 0;
        // The file is opened only for a good status, so an error page does not truncate a file
        // that is already there.
        if (t.status < 400 && !t.keepSmall) {
            if (!t.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                t.writeError = t.file->errorString();
                return 0;
            }
            if (t.progress)
                t.progress->open();
        }
    }
    if (t.status >= 400 || t.keepSmall) {
        // Too large a checksum file ends the transfer. For an error page the piece is dropped but
        // reported as taken, so that the caller still gets to the status code.
        if (qint64(t.small.size()) + qint64(length) > kSmallBody)
            return t.keepSmall ? 0 : length; // an error page is shown only in part
        t.small.append(data, int(length));
        return length;
    }
    // If 10000 bytes arrive first, 8192 are written and 1808 wait; 7000 more make 8808, of which
    // 8192 are written and 616 wait.
    t.pending.append(data, int(length));
    qint64 offset = 0;
    while (t.pending.size() - offset >= kChunk) {
        if (!writeChunk(t, t.pending.constData() + offset, kChunk))
            return 0;
        offset += kChunk;
    }
    t.pending.remove(0, int(offset));
    return length;
}

// Prepares a handle, or returns an empty one when libcurl cannot make it. The handle keeps the
// addresses of t and errorBuffer, so callers declare both before it and they outlive it.
CurlHandle makeHandle(const QString& url, const DownloadOptions& options, Transfer& t, char* errorBuffer)
{
    CurlHandle handle(curl_easy_init());
    if (!handle)
        return handle;
    CURL* h = handle.get();
    t.handle = h;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, address.constData()); // copied by libcurl
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // isHttps sees only the first address. Redirects are followed inside libcurl, so the limit has
    // to be set for them as well.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, QFile::encodeName(options.caFile).constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server ends the download instead of freezing the window.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Less than 1 byte per second for 60 seconds ends the transfer. The total time has no limit,
    // so a slow line can still finish a large archive.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Tonvale");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // An HTTP error such as 404 is not a failure to libcurl with these options: its body comes to
    // onBody too, and callers must check the status besides the result code.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    return handle;
}

// Relies on the caller having zeroed the buffer: an empty one means libcurl left no details, and
// its general text for the code is used.
QString requestFailure(const QString& url, CURLcode code, const char* errorBuffer)
{
    const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
    return QStringLiteral("Something went wrong downloading...\n%1\n%2").arg(url, detail);
}

QString statusFailure(long status, const QByteArray& body)
{
    // One arg call fills both places, so a "%1" or "%2" inside the server's page is left as it is.
    return QStringLiteral("Download failed: status code %1\n%2").arg(QString::number(status), QString::fromUtf8(body));
}

QString notHttps(const QString& url)
{
    return QStringLiteral("\"%1\" is not an HTTPS address; tools are only downloaded over HTTPS.\n"
                          "Check the download locations in the settings.")
        .arg(url);
}

// A checksum file or an error page, kept in memory.
Result<QByteArray> fetchSmall(const QString& url, const DownloadOptions& options)
{
    using R = Result<QByteArray>;
    if (!isHttps(url))
        return R::failure(notHttps(url));
    QFile none;
    Transfer t;
    t.file = &none;
    t.keepSmall = true;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const CurlHandle handle = makeHandle(url, options, t, errorBuffer);
    if (!handle)
        return R::failure(QStringLiteral("Something went wrong downloading...\n%1").arg(url));
    const CURLcode code = curl_easy_perform(handle.get());
    // Asked again here, because onBody sets the status only if it was called.
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &t.status);
    if (code != CURLE_OK)
        return R::failure(requestFailure(url, code, errorBuffer));
    if (t.status >= 400)
        return R::failure(statusFailure(t.status, t.small));
    return t.small;
}

// Callers strip white space first; a space around the 64 digits makes the match fail.
bool isDigest(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

} // namespace

bool isHttps(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

QString downloadLabel(const QString& filePath)
{
    if (filePath.endsWith(QLatin1String("ffmpeg.zip")))
        return QStringLiteral("downloading FFmpeg: ");
    if (filePath.endsWith(QLatin1String("ffprobe.zip")))
        return QStringLiteral("downloading FFprobe: ");
    return QStringLiteral("downloading FFmpeg / FFprobe: ");
}

// The percentage is cut, not rounded: 20000 bytes are about 2.44 chunks, so 2 written chunks give
// 81%.
QString chunkText(const QString& label, qint64 chunksWritten, qint64 size, qint64 bytesWritten)
{
    if (size <= 0)
        return label + QString::number(bytesWritten) + QStringLiteral(" bytes");
    // The count of written chunks never reaches the whole, so the last shows 99.
    const auto percent = static_cast<qint64>(double(chunksWritten) * 100.0 / (double(size) / double(kChunk)));
    return label + QString::number(std::min<qint64>(percent, 100)) + QLatin1Char('%');
}

Result<QString> expectedDigest(const DownloadLocation& from, const DownloadOptions& options)
{
    using R = Result<QString>;
    const QString own = from.sha256.trimmed();
    if (!own.isEmpty()) {
        // A malformed digest in the settings is an error and does not fall back to the publisher's
        // file, so a typing mistake shows.
        if (!isDigest(own))
            return R::failure(QStringLiteral("The checksum held for %1 is not a SHA-256 digest: \"%2\".\n"
                                             "Check the download locations in the settings.")
                    .arg(from.url, own));
        // Lower case, because downloadFile compares it letter by letter with the lower-case text
        // from fileDigest.
        return own.toLower();
    }
    const QString sumUrl = from.url + QStringLiteral(".sha256");
    const Result<QByteArray> published = fetchSmall(sumUrl, options);
    const QString refused = QStringLiteral("%1 has no checksum to prove it, so it is not downloaded.\n"
                                           "Add its SHA-256 digest to the download locations in the settings, "
                                           "or install FFmpeg yourself.")
                                .arg(from.url);
    if (!published)
        return R::failure(refused + QStringLiteral("\n\n") + published.error());
    // "digest" or "digest  file name", as sha256sum writes it.
    const QString first = QString::fromUtf8(*published).simplified().section(QLatin1Char(' '), 0, 0);
    if (!isDigest(first))
        return R::failure(refused + QStringLiteral("\n\n%1 holds no SHA-256 digest.").arg(sumUrl));
    return first.toLower();
}

Result<QString> fileDigest(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return Result<QString>::failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return QString::fromLatin1(hash.result().toHex());
}

Status downloadFile(
    const DownloadLocation& from, const QString& filePath, DownloadProgress* progress, const DownloadOptions& options)
{
    if (!isHttps(from.url))
        return Status::failure(notHttps(from.url));
    // The digest first: an archive that cannot be proved is not fetched at all.
    const Result<QString> expected = expectedDigest(from, options);
    if (!expected)
        return Status::failure(expected.error());

    QFile file(filePath);
    Transfer t;
    t.file = &file;
    t.progress = progress;
    t.label = downloadLabel(filePath);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const CurlHandle handle = makeHandle(from.url, options, t, errorBuffer);
    if (!handle)
        return Status::failure(QStringLiteral("Something went wrong downloading...\n%1").arg(from.url));
    CURLcode code = curl_easy_perform(handle.get());
    curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &t.status);
    if (code == CURLE_OK && t.status < 400) {
        // Without body data onBody has not opened the file, so it is created here and the digest
        // check judges an empty file. Otherwise the rest in pending, shorter than a chunk, is
        // written now.
        if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            t.writeError = file.errorString();
        else if (!t.pending.isEmpty() && !writeChunk(t, t.pending.constData(), t.pending.size()))
            code = CURLE_WRITE_ERROR;
        // Once, at the end: the checksum below reads what is really on disk.
        if (t.writeError.isEmpty() && !file.flush())
            t.writeError = file.errorString();
    }
    if (progress && t.started && t.status < 400)
        progress->close();
    // Read before close() resets it: the failure branch removes the file only if this call had
    // opened it.
    const bool wasOpen = file.isOpen();
    file.close();

    QString failure;
    // The write error comes first, since a failed write also makes libcurl report an error, and
    // that text would hide the real cause.
    if (!t.writeError.isEmpty())
        failure = QStringLiteral("Cannot write %1: %2").arg(filePath, t.writeError);
    else if (code != CURLE_OK)
        failure = requestFailure(from.url, code, errorBuffer);
    else if (t.status >= 400)
        failure = statusFailure(t.status, t.small);
    if (!failure.isEmpty()) {
        if (wasOpen)
            QFile::remove(filePath); // a part of an archive is no archive
        return Status::failure(failure);
    }

    const Result<QString> got = fileDigest(filePath);
    // A file that cannot be read back counts as failed too; the read error then stands where the
    // digest would be.
    if (!got || *got != *expected) {
        QFile::remove(filePath);
        return Status::failure(QStringLiteral("The download of %1 failed its check: its SHA-256 digest is %2, "
                                              "but %3 was expected.\nThe file was deleted; nothing was installed.")
                .arg(from.url, got ? *got : got.error(), *expected));
    }
    return success();
}
