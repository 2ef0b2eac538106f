// A shard's report part carries a digest of what it holds: a part edited,
// doubled, cut short, misnamed or of another run is named, and the merge
// then writes nothing and removes nothing.
#include "outputs/reportparts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Plan and head are the same for every part made here, so two parts differ just in shard and
// blocks. A block pairs its position in the merged report with its text.
ReportPart partOf(int k, int n, std::vector<std::pair<size_t, QString>> blocks)
{
    ReportPart part;
    part.shard = {k, n};
    part.plan = "plan-1";
    part.head = "Preset: EBU R128\n";
    part.blocks = std::move(blocks);
    return part;
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a bare return. The file is closed when
// it goes out of scope, so the merge that follows reads the new bytes.
void replaceBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Hidden and system entries count too, so a leftover temporary file with a dot name would show.
QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(ReportParts, APartThatDoesNotMatchItsDigestOrNameIsNamedAndNothingIsMerged)
{
    const QString one = "DeliverReport.part-1-of-2.json";
    const QString two = "DeliverReport.part-2-of-2.json";
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> damage;
        const char* said;
    };
    // The inner lambda runs after edit has returned, so it holds copies of the three arguments. A
    // pattern that is not found leaves the part as it was; the merge would then succeed and the
    // case fail on ASSERT_FALSE(merged).
    const auto edit = [](const QString& file, const QByteArray& from, const QByteArray& to) {
        return [=](const QString& folder) {
            replaceBytes(folder + "/" + file, bytesOf(folder + "/" + file).replace(from, to));
        };
    };
    // Each said is a fragment of the expected error. The shard number 4294967297 is 2^32 + 1: cut
    // to 32 bits it would be 1, a valid shard of 2, so it has to be refused before any narrowing.
    const Case cases[] = {
        {"a block edited by hand", edit(one, "Gain change of 1.0", "Gain change of 99.9"),
            "part-1-of-2.json was changed after its shard wrote it"},
        {"a block dropped",
            [&](const QString& folder) {
                const QString path = folder + "/" + two;
                const QByteArray block = ",\n        {\n            \"position\": 3,\n            \"text\": "
                                         "\"\\n\\ny\"\n        }";
                // The block is matched with the writer's own indentation, so this fails first if
                // that layout changes. The count goes from 2 to 1 along with the block, so it
                // agrees with what is left and only the digest can give the edit away.
                ASSERT_TRUE(bytesOf(path).contains(block));
                replaceBytes(
                    path, bytesOf(path).replace(block, "").replace(R"("count": 2)", R"("count": 1)"));
            },
            "part-2-of-2.json was changed"},
        {"a wrong count", edit(two, R"("count": 2)", R"("count": 3)"),
            "holds 2 blocks where its shard wrote 3"},
        {"a block a number", edit(one, R"("blocks": [)", R"("blocks": [1, )"), "block without its position"},
        {"a billion shards", edit(two, R"("of": 2)", R"("of": 1000000000)"), "names no shard K of N"},
        {"a shard beyond int", edit(two, R"("shard": 2)", R"("shard": 4294967297)"), "names no shard K of N"},
        {"no plan", edit(one, R"("plan")", R"("planned")"), "lacks its plan"},
        {"junk after a NUL", edit(one, "\n}\n", QByteArray("\n}\n") + '\0' + "JUNK"), "NUL byte"},
        {"an extra key nested 5000 deep",
            edit(one, R"("shard")",
                R"("x": )" + QByteArray(5000, '[') + QByteArray(5000, ']') + R"(, "shard")"),
            "nested more than 64"},
        {"a shard's part under another shard's name",
            [&](const QString& folder) {
                QFile::rename(folder + "/" + two, folder + "/DeliverReport.part-1-of-1.json");
            },
            "says it is shard 2 of 2, but its name says shard 1 of 1"},
        {"two files for one shard",
            [&](const QString& folder) {
                QFile::copy(folder + "/" + one, folder + "/DeliverReport.part-01-of-2.json");
            },
            "DeliverReport.part-01-of-2.json is not the name of a shard's part"},
        {"another shard count",
            [&](const QString& folder) {
                // A well-formed part from the writer itself, whose different name leaves the other
                // two in place; the shard count, 3 against 2, is what is at odds.
                ReportPart other = partOf(1, 3, {{9, "\n\nProcessed: /in/d.wav"}});
                ASSERT_TRUE(writeReportPart(folder, other));
            },
            "DeliverReport.part-1-of-3.json is a part of a run of 3 shards, DeliverReport.part-1-of-2.json "
            "of a run "
            "of 2"},
        {"a block in two parts",
            [&](const QString& folder) {
                // Shard 2 of 2 is written again under the same name, so its blocks 1 and 3 give
                // way to a block 0 that shard 1 already holds.
                ASSERT_TRUE(writeReportPart(folder, partOf(2, 2, {{0, "\n\nProcessed: /in/a.wav"}})));
            },
            "Block 0 is in DeliverReport.part-1-of-2.json and again in DeliverReport.part-2-of-2.json"},
        {"a missing shard", [&](const QString& folder) { QFile::remove(folder + "/" + two); },
            "Shard 2 of 2 has not finished"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path();
        ASSERT_TRUE(writeReportPart(folder,
            partOf(
                1, 2, {{0, "\n\nProcessed: /in/a.wav\nNo problems. Gain change of 1.0 LU"}, {2, "\n\nx"}})));
        ASSERT_TRUE(writeReportPart(folder, partOf(2, 2, {{1, "\n\nProcessed: /in/b.wav"}, {3, "\n\ny"}})));
        c.damage(folder);
        // Listed after the damage, since some cases rename, copy or remove files themselves.
        const QStringList before = namesIn(folder);
        const Result<QString> merged = mergeReportParts(folder);
        ASSERT_FALSE(merged) << c.name;
        EXPECT_TRUE(merged.error().contains(QLatin1String(c.said)))
            << c.name << ": " << merged.error().toStdString();
        EXPECT_TRUE(merged.error().endsWith("Nothing was merged or removed.")) << c.name;
        EXPECT_EQ(namesIn(folder), before) << c.name;
    }
}

// The parts are written in reverse and hold alternating blocks: positions 0 and 2 in one, 1 in the
// other. The report has to come out as a, b, c under a single head, which takes ordering by
// position and not by file.
TEST(ReportParts, PartsOfOneRunMergeIntoItsReport)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeReportPart(dir.path(), partOf(2, 2, {{1, "\n\nb"}})));
    ASSERT_TRUE(writeReportPart(dir.path(), partOf(1, 2, {{0, "\n\na"}, {2, "\n\nc"}})));
    const Result<QString> merged = mergeReportParts(dir.path());
    ASSERT_TRUE(merged) << merged.error().toStdString();
    EXPECT_EQ(bytesOf(*merged), "Joblist:\nPreset: EBU R128\n\n\na\n\nb\n\nc\n");
    EXPECT_EQ(namesIn(dir.path()), QStringList {"DeliverReport.txt"});
}
