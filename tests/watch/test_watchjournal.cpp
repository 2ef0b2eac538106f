#include "watch/watchjournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

// A unit counts as finished only when every job begun under its version
// reached a final state; a line cut off by a crash is passed over, and the
// next line stands on its own.
TEST(WatchJournal, ReadsBackWhatWasFinishedPastACutOffLine)
{
    QTemporaryDir dir;
    {
        WatchJournal journal;
        ASSERT_TRUE(journal.open(dir.path()));
        for (const JournalEntry& entry : {
                 JournalEntry {"v1", "Mix", JobState::Started, {}, {"Mix.wav"}, {"Mix.L.wav", "Mix.R.wav"}},
                 JournalEntry {"v1", "Mix", JobState::Delivered, {}, {"Mix.wav"}, {}},
                 JournalEntry {"v2", "Show.wav", JobState::Started, {}, {}, {}},
                 JournalEntry {"v2", "Show_DX.wav", JobState::Started, {}, {}, {}},
                 JournalEntry {"v2", "Show.wav", JobState::NotDelivered, "too quiet", {}, {}},
                 JournalEntry {"v3", "Long.wav", JobState::Started, {}, {"Long.wav"}, {}},
                 JournalEntry {"v3", "Long.wav", JobState::Failed, "disk full", {}, {}},
             })
            ASSERT_TRUE(journal.append(entry));
        EXPECT_TRUE(journal.finished("v1"));
        EXPECT_FALSE(journal.finished("v2")); // its stem never ended
        EXPECT_FALSE(journal.finished("v3")); // failed: taken again after a restart
        EXPECT_FALSE(journal.finished("unknown"));
    }
    QFile file(dir.filePath(WatchJournal::fileName()));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(R"({"unit":"v2","job":"Show_DX.wav","state":"deliv)");
    file.close();

    WatchJournal reopened;
    ASSERT_TRUE(reopened.open(dir.path()));
    EXPECT_EQ(reopened.unreadableLines(), 1);
    EXPECT_TRUE(reopened.finished("v1"));
    EXPECT_FALSE(reopened.finished("v2"));
    EXPECT_EQ(reopened.outputsOf("Mix"), QStringList {"Mix.wav"});
    ASSERT_TRUE(reopened.append({"v2", "Show_DX.wav", JobState::Kept, {}, {}, {}}));
    EXPECT_TRUE(reopened.finished("v2"));

    WatchJournal third;
    ASSERT_TRUE(third.open(dir.path()));
    EXPECT_EQ(third.unreadableLines(), 1);
    EXPECT_TRUE(third.finished("v2"));
}

TEST(WatchJournal, AFileSettlesWhenItsStampHoldsAndAVersionHasItsOwnSignature)
{
    Arrivals arrivals;
    arrivals.observe({{"a.wav", {100, 1}}}, 0);
    arrivals.observe({{"a.wav", {200, 2}}}, 400); // still growing
    EXPECT_FALSE(arrivals.settled("a.wav", 1000, 1000));
    arrivals.observe({{"a.wav", {200, 2}}, {"b.wav", {5, 1}}}, 1400);
    EXPECT_TRUE(arrivals.settled("a.wav", 1400, 1000));
    EXPECT_EQ(arrivals.settlesAt("a.wav", 1000), 1400);
    EXPECT_FALSE(arrivals.settled("b.wav", 1400, 1000));
    arrivals.observe({{"b.wav", {5, 1}}}, 1500); // a.wav is gone
    EXPECT_EQ(arrivals.files(), QStringList {"b.wav"});

    const auto signature = [](qint64 size, qint64 modified) {
        return unitSignature({{"Mix.L.wav", {100, 1}}, {"Mix.R.wav", {size, modified}}});
    };
    EXPECT_EQ(signature(100, 1), signature(100, 1));
    EXPECT_NE(signature(100, 1), signature(101, 1));
    EXPECT_NE(signature(100, 1), signature(100, 2));
}

// A damaged or hostile line is passed over whole: deep nesting, junk behind
// a NUL, a key twice, a field of another type, outputs that lead out of the
// output folder (a later delivery would replace them).
TEST(WatchJournal, ALineIsTakenOnlyWhenAllOfItIsAJournalLine)
{
    struct Case {
        const char* name;
        QByteArray line;
        bool read;
    };
    const Case cases[] = {
        {"a line", R"({"unit":"u","job":"Mix","state":"delivered","outputs":["Mix.wav","sub/Mix.wav"]})",
            true},
        {"outputs nested 6000 deep",
            R"({"unit":"u","job":"Mix","state":"delivered","outputs":)" + QByteArray(6000, '[')
                + QByteArray(6000, ']') + "}",
            false},
        {"junk after a NUL", QByteArray(R"({"unit":"u","job":"Mix","state":"delivered"})") + '\0' + "JUNK",
            false},
        {"a key twice", R"({"unit":"u","job":"Mix","state":"failed","state":"delivered"})", false},
        {"an output above the folder",
            R"({"unit":"u","job":"Mix","state":"delivered","outputs":["../x.wav"]})", false},
        {"an absolute output", R"({"unit":"u","job":"Mix","state":"delivered","outputs":["/etc/passwd"]})",
            false},
        {"an output that is a number", R"({"unit":"u","job":"Mix","state":"delivered","outputs":[1]})",
            false},
        {"outputs that are text", R"({"unit":"u","job":"Mix","state":"delivered","outputs":"Mix.wav"})",
            false},
        {"no job", R"({"unit":"u","state":"delivered"})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bool(parseJournalLine(c.line)), c.read) << c.name;

    QTemporaryDir dir;
    QFile file(dir.filePath(WatchJournal::fileName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (const Case& c : cases)
        file.write(c.line + '\n');
    file.close();
    WatchJournal journal;
    ASSERT_TRUE(journal.open(dir.path()));
    EXPECT_EQ(journal.unreadableLines(), 8);
    EXPECT_EQ(journal.outputsOf("Mix"), (QStringList {"Mix.wav", "sub/Mix.wav"}));
}

// A pipe in the journal's place would block the watch's start for ever.
TEST(WatchJournal, APipeInItsPlaceIsRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(WatchJournal::fileName())).constData(), 0600), 0);
    WatchJournal journal;
    const Status opened = journal.open(dir.path());
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().contains("named pipe")) << opened.error().toStdString();
}
