/*
 * Gives download tests a local server, a progress recorder and made-up archives and tools. The
 * first call to Server::shared() creates the certificates with openssl, starts a Python script on
 * the served folder and reads the port from its first output line. A test then stores bytes with
 * put() and hands url() and options() to the download. If a setup step fails the port stays 0, so
 * running() should be checked first.
 */
#pragma once

// A loopback HTTPS server for the download tests, with a certificate from a
// test authority made at test time, and ZIP archives built with libzip.

#include "ffmpegtools/download.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include <zip.h>

namespace httpstest {

// Shows the program's output only on failure. A program that cannot be started also ends up as
// false, because waitForFinished fails.
inline bool runQuiet(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(ok) << program.toStdString() << " " << args.join(' ').toStdString() << "\n"
                    << p.readAll().toStdString();
    return ok;
}

inline QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Must return void, as the ASSERT macros return from the function. They leave only this function,
// so the caller carries on after a failure.
inline void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// An unreadable file and an empty one give the same result.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One server for a whole test program: files put into folder() are served.
class Server {
public:
    static Server& shared()
    {
        static Server server;
        return server;
    }

    QString folder() const { return m_dir.filePath("served"); }
    QString caFile() const { return m_dir.filePath("ca.pem"); }
    QString url(const QString& name, bool withLength = true) const
    {
        // The flag picks the first path segment: "files/a.zip" or "nolen/a.zip". The two strings
        // go in with one arg call, so a percent sign in the name is not taken for a placeholder.
        return QStringLiteral("https://127.0.0.1:%1/%2/%3").arg(m_port).arg(withLength ? "files" : "nolen", name);
    }
    DownloadOptions options() const { return DownloadOptions {caFile()}; }
    bool running() const { return m_port > 0; }
    // Serves data under name; returns its digest.
    QString put(const QString& name, const QByteArray& data) const
    {
        // Replaces an earlier file of that name. A subfolder in the name must already exist.
        writeFile(QDir(folder()).filePath(name), data);
        return sha256(data);
    }

    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            // The wait lets the process end before the members are destroyed.
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    Server()
    {
        const QDir d(m_dir.path());
        QDir().mkpath(folder());
        // The address must be listed here because url() uses it as the host, and the certificate
        // is matched against it.
        writeFile(d.filePath("ext.cnf"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        const QString openssl = QStringLiteral("openssl");
        // Three steps that build on each other: the authority, the server's key and request, then
        // the signed certificate. The first failure skips the rest.
        if (!runQuiet(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d.filePath("ca.key"),
                "-out", caFile(), "-days", "2", "-subj", "/CN=Tonvale test authority", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"})
            || !runQuiet(openssl, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d.filePath("server.key"),
                "-out", d.filePath("server.csr"), "-subj", "/CN=127.0.0.1"})
            || !runQuiet(openssl, {"x509", "-req", "-in", d.filePath("server.csr"), "-CA", caFile(), "-CAkey",
                d.filePath("ca.key"), "-CAcreateserial", "-out", d.filePath("server.pem"), "-days", "2",
                "-extfile", d.filePath("ext.cnf")}))
            return;
        m_process.start(QStringLiteral("python3"),
            {QStringLiteral(TONVALE_SOURCE_DIR "/tests/ffmpegtools/httpsserver.py"), folder(),
                d.filePath("server.pem"), d.filePath("server.key")});
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(20000)) {
            ADD_FAILURE() << "the test server did not start: " << m_process.readAllStandardError().toStdString();
            return;
        }
        // Text that is not a number gives 0, which reads as not running.
        m_port = m_process.readLine().trimmed().toInt();
    }

    // Declared before the process so that it is destroyed after it, and the folder outlives the
    // server.
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// Records what a download shows.
struct RecordingProgress : DownloadProgress {
    QStringList labels;
    // Counters, not flags, so that a second open or a missing close shows up.
    int opened = 0;
    int closed = 0;
    void open() override { ++opened; }
    void showpercentage(const QString& text) override { labels << text; }
    void close() override { ++closed; }
};

struct ZipMember {
    QString name;
    QByteArray data;
    // Includes the file type bits: 0100644 is a regular file, and 0120777 would make a symbolic
    // link.
    quint32 mode = 0100644; // 0: no Unix attributes at all
};

// Builds a ZIP with libzip; each member's Unix mode in the upper 16 bits.
inline QByteArray makeZip(const std::vector<ZipMember>& members)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("made.zip");
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (!archive)
        return {};
    std::vector<QByteArray> keep; // libzip reads the buffers at close
    keep.reserve(members.size());
    for (const ZipMember& m : members) {
        keep.push_back(m.data);
        // The final 0 tells libzip not to free the buffer, which belongs to keep.
        zip_source_t* source = zip_source_buffer(archive, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t index = zip_file_add(archive, m.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << m.name.toStdString();
        // 0100644 is 0x81A4, stored as 0x81A40000.
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0,
            m.mode ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS, m.mode << 16);
    }
    // The archive is written here, so it can be read back only afterwards, and before dir removes
    // it.
    EXPECT_EQ(zip_close(archive), 0);
    return readFile(path);
}

// A stand-in tool: prints a version line on standard error, as ffmpeg does.
inline QByteArray fakeTool(const QString& name)
{
    return QStringLiteral("#!/bin/sh\necho \"%1 version test\" >&2\n").arg(name).toUtf8();
}

} // namespace httpstest
