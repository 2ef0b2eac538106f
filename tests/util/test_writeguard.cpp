// Tonvale's own files are never written through a link to something that is
// not a regular file: the settings file linked to a device once replaced the
// device node. A FIFO stands in for the device here.
#include "measure/ebuparser.h"
#include "media/wavstamp.h"
#include "outputs/archive.h"
#include "outputs/deliverreport.h"
#include "pass/testmode.h"
#include "settings/prefs.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each writer of a file of Tonvale's own, given the path it would write.
struct Writer {
    const char* name;
    std::function<Status(const QString&)> write;
    // The tests put the link or pipe under this name, so it must be the one the writer ends up
    // with. The sidecar and archive writers are handed Mix.wav and not the path, hence Mix.json
    // and Mix.zip.
    const char* file = "DeliverReport.txt"; // the name it writes under
};

// The list is built once and returned by reference, so iterators from separate calls belong to the
// same vector. The search by name in the last test needs that.
const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"settings file", [](const QString& p) { return writeSettingsFile(p, Json {{"a", "b"}}); }},
        {"log or marker list", [](const QString& p) { return savefile(p, QStringLiteral("text")); }},
        {"delivery report", [](const QString& p) { return startDeliverReport(p, QStringLiteral("Joblist:\n")); }},
        {"channel mask", [](const QString& p) { return clearChannelMask(p); }},
        {"test-mode sidecar",
            [](const QString& p) {
                Sidecar record = Sidecar::object();
                // Only the folder of the given path is used here; the place of the sidecar follows
                // from the fullpath field.
                record["fullpath"] = QFileInfo(p).path().append("/Mix.wav").toStdString();
                return saveSidecar(record, true);
            },
            "Mix.json"},
        {"archive",
            [](const QString& p) {
                // An empty source file is created next to the expected archive, so that a failure
                // comes from the archive's place and not from a missing source.
                const QString source = QFileInfo(p).path() + "/Mix.wav";
                QFile file(source);
                if (!file.open(QIODevice::WriteOnly))
                    return Status::failure("no source");
                file.close();
                const auto zipped = zipfolder(source);
                return zipped ? success() : Status::failure(zipped.error());
            },
            "Mix.zip"},
    };
    return all;
}

// lstat looks at the path itself and does not follow it, so a link to a FIFO gives false. A pipe
// replaced by a regular file is noticed too.
bool isFifo(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

TEST(WriteGuard, LinksToOtherThanRegularFilesAreRefused)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader keeps any write from blocking, and shows what reached the pipe.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct {
        const char* what;
        QString target; // what the link points to; empty: the path itself is the thing
    } cases[] = {
        {"link to a FIFO", fifo},
        {"the FIFO itself", QString()},
        {"link to a folder", folder},
        {"link to nothing", dir.filePath("missing")},
    };
    for (const Writer& w : writers()) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.what);
            // Each pair of writer and case gets its own folder, so nothing left by one case is in
            // the way of the next. Spaces are removed: "channel mask" with "the FIFO itself" gives
            // channelmask/theFIFOitself.
            const QString place = dir.filePath(QString("%1/%2").arg(QString::fromLatin1(w.name).remove(' ')).arg(c.what).remove(' '));
            ASSERT_TRUE(QDir().mkpath(place));
            const QString path = QDir(place).filePath(w.file);
            int ownReader = -1;
            if (c.target.isEmpty()) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                // Without O_NONBLOCK this open would wait for a writer that never comes.
                ownReader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(ownReader, 0);
            } else {
                ASSERT_TRUE(QFile::link(c.target, path));
            }
            const Status written = w.write(path);
            ASSERT_FALSE(written.ok());
            EXPECT_TRUE(written.error().contains(QDir::toNativeSeparators(path))) << written.error().toStdString();
            EXPECT_TRUE(isFifo(fifo));
            // The link or pipe must still be there afterwards. A writer that renames a finished
            // temporary file over the path would leave a regular file and fail here.
            EXPECT_TRUE(c.target.isEmpty() ? isFifo(path) : QFileInfo(path).isSymLink());
            // Writing through the dangling link would have created its target.
            EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
            char byte = 0;
            // A read gives 0 when no writer has the pipe open and -1 when one has but sent
            // nothing; 1 would mean that a byte arrived.
            EXPECT_LE(::read(reader, &byte, 1), 0); // nothing reached the pipe
            if (ownReader >= 0) {
                EXPECT_LE(::read(ownReader, &byte, 1), 0);
                ::close(ownReader);
            }
        }
    }
    ::close(reader);
}

TEST(WriteGuard, LinksToRegularFilesAreWrittenThrough)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("kept/DeliverReport.txt");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("kept")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("linked")));
    const QString link = dir.filePath("linked/DeliverReport.txt");
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(real, link));
    // The order matters: all three write through the one link, and the delivery report comes last,
    // so its text is what the check of the contents finds.
    for (const char* name : {"settings file", "log or marker list", "delivery report"}) {
        const auto w = std::find_if(writers().begin(), writers().end(), [&](const Writer& x) { return std::string(x.name) == name; });
        ASSERT_NE(w, writers().end());
        const Status written = w->write(link);
        EXPECT_TRUE(written.ok()) << name << ": " << written.error().toStdString();
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Exactly the report's opening text remains, so it replaced the earlier contents instead of
    // adding to them, and it landed in the real file behind the link.
    EXPECT_EQ(f.readAll(), QByteArray("Joblist:\n"));
    // A path with nothing at it may be written, unlike a link that points to nothing, which the
    // test above expects to be refused.
    EXPECT_TRUE(writableFile(dir.filePath("new.json")).ok());
    EXPECT_TRUE(writableFile(real).ok());
}
