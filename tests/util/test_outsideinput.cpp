// Files from outside are read whole and only as JSON, never through a link
// out of their folder, and never when something else than a regular file
// stands in their place (a FIFO would block the read for ever).
#include "util/outsidefile.h"
#include "util/outsidejson.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parent folders are made first, since opening a QFile does not create them. ASSERT_TRUE
// returns from this helper alone, so the calling test goes on after a failed open.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(OutsideJson, TakesOnlyOneWholeBoundedValueWithEachKeyOnce)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* refusal; // "" when read
    };
    // The NUL is appended as a char, because a QByteArray made from a plain literal ends at its
    // first NUL. The oversized text is kMaxBytes letters plus two quotes, two bytes over. The 5000
    // braces are no valid JSON either, yet the depth must be the reason given.
    const Case cases[] = {
        {"an object", R"({"a": [1, {"b": "c"}]})", ""},
        {"junk after a NUL", QByteArray(R"({"files": []})") + '\0' + "JUNK", "NUL byte"},
        {"a NUL alone at the end", QByteArray("{}") + '\0', "NUL byte"},
        {"junk after the value", R"({"a": 1} x)", "not valid JSON"},
        {"a key twice", R"({"a": 1, "b": {"c": 1, "c": 2}})", "\"c\" twice"},
        {"the same key in two objects", R"([{"a": 1}, {"a": 2}])", ""},
        {"64 deep", QByteArray(64, '[') + QByteArray(64, ']'), ""},
        {"65 deep", QByteArray(65, '[') + QByteArray(65, ']'), "nested more than 64"},
        {"5000 deep", QByteArray(5000, '{'), "nested more than 64"},
        {"brackets in a string", "[\"" + QByteArray(100, '[') + "\"]", ""},
        {"larger than 16 MB", "\"" + QByteArray(outsidejson::kMaxBytes, 'x') + "\"", "larger than"},
        {"invalid UTF-8", "[\"\xff\"]", "not valid JSON"},
    };
    for (const Case& c : cases) {
        const auto parsed = outsidejson::parse(c.bytes);
        if (*c.refusal == '\0') {
            EXPECT_TRUE(parsed) << c.name << ": " << parsed.error().toStdString();
        } else {
            // The refusal is matched as a part of the message, so the wording around it may
            // change.
            EXPECT_TRUE(!parsed && parsed.error().contains(QLatin1String(c.refusal)))
                << c.name << ": " << (parsed ? std::string("read") : parsed.error().toStdString());
        }
    }
}

TEST(OutsideJson, AFieldIsReadOnlyWithItsTypeAndRange)
{
    const auto value = outsidejson::parse(
        R"({"s": "text", "n": 7, "big": 4294967297, "huge": 18446744073709551615, "neg": -1, "list": [1]})");
    ASSERT_TRUE(value);
    EXPECT_EQ(outsidejson::text(*value, "s"), QStringLiteral("text"));
    EXPECT_EQ(outsidejson::text(*value, "n"), std::nullopt);
    EXPECT_EQ(outsidejson::integer(*value, "n", 1, 10), 7);
    // 4294967297 is 2^32 + 1: cut down to 32 bits it would become 1 and pass as a value between 1
    // and 10000.
    EXPECT_EQ(outsidejson::integer(*value, "big", 1, 10000), std::nullopt);
    // This is 2^64 - 1, more than a qint64 holds, so even the widest range without negatives must
    // refuse it.
    EXPECT_EQ(outsidejson::integer(*value, "huge", 0, std::numeric_limits<qint64>::max()), std::nullopt);
    EXPECT_EQ(outsidejson::integer(*value, "neg", 0, 10), std::nullopt);
    EXPECT_EQ(outsidejson::integer(*value, "s", 0, 10), std::nullopt);
    EXPECT_NE(outsidejson::array(*value, "list"), nullptr);
    EXPECT_EQ(outsidejson::array(*value, "s"), nullptr);
    // A list has no named fields; asking it for one must give an empty optional.
    EXPECT_EQ(outsidejson::text(outsidejson::Value::array({1}), "s"), std::nullopt);
}

TEST(OutsideFile, OpensNothingThroughALinkOrThatIsNoRegularFile)
{
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString folder = dir.path();
    // The link targets really exist, so the refusals below come from the links and not from a
    // missing file.
    writeBytes(elsewhere.filePath("secret.txt"), "secret");
    writeBytes(folder + "/sub/a.wav", "audio");
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder + "/outdir"));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("secret.txt"), folder + "/linked.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.json").constData(), 0600), 0);

    EXPECT_EQ(readOpened(openBeneath(folder, "sub/a.wav"), 100).value(), "audio");
    EXPECT_EQ(readOpened(openBeneath(folder, "./sub//a.wav"), 100).value(), "audio");
    // The text has five bytes. With a limit of four the read must fail as a whole, not return the
    // first four.
    EXPECT_FALSE(readOpened(openBeneath(folder, "sub/a.wav"), 4)); // larger than allowed

    struct Refused {
        const char* name;
        FileKind kind;
        const char* why;
    };
    // "sub/../../x" goes down one folder and up two, so it ends above the start. The test creates
    // nothing at either path leading out, yet the kind must be Other, not Missing.
    const Refused refused[] = {
        {"outdir/secret.txt", FileKind::Link, "outdir on its way is a link"},
        {"linked.txt", FileKind::Link, "it is a link"},
        {"fifo.json", FileKind::Pipe, "named pipe"},
        {"sub", FileKind::Folder, "a folder"},
        {"../secret.txt", FileKind::Other, "outside the folder"},
        {"sub/../../x", FileKind::Other, "outside the folder"},
        {"missing.json", FileKind::Missing, "No such file"},
    };
    for (const Refused& r : refused) {
        // The kind and the refusal to open are checked for the same name, so the two functions
        // cannot drift apart in how they judge a path.
        EXPECT_EQ(fileKindBeneath(folder, r.name), r.kind) << r.name;
        const Result<int> opened = openBeneath(folder, r.name);
        ASSERT_FALSE(opened) << r.name;
        EXPECT_TRUE(opened.error().contains(QLatin1String(r.why)))
            << r.name << ": " << opened.error().toStdString();
    }
    // A settings file may be linked, but a pipe is never opened.
    EXPECT_TRUE(readOpened(openRegularFile(folder + "/linked.txt"), 100));
    EXPECT_FALSE(openRegularFile(folder + "/fifo.json"));
    EXPECT_FALSE(openForAppending(folder + "/fifo.json"));
    // Appending is stricter than reading: openRegularFile has just followed this same link.
    EXPECT_FALSE(openForAppending(folder + "/linked.txt"));
    EXPECT_EQ(nameBeneath("./a.wav"), QStringLiteral("a.wav"));
    // This path would come back to a.wav in the folder itself, but a ".." is refused all the same,
    // while a leading "./" is merely dropped.
    EXPECT_EQ(nameBeneath("x/../a.wav"), std::nullopt);
    EXPECT_EQ(nameBeneath("/etc/passwd"), std::nullopt);
}
