/*
 * Checks how mapping files are sorted into choices and how layout names are read from the layout
 * table. The first test saves two good mappings and one broken file, names them in the
 * mappingfiles list beside the factory ones, and asks for the choices; the second calls
 * layoutNames with and without a kind.
 */
#include "settings/mappingchoices.h"
#include "support/tempdatafolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

TEST(MappingChoices, SortsMappingsByEntryCountAndNamesTheUnreadable)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    const QDir mappings(prefs.mappingsFolder());
    ASSERT_TRUE(prefs.saveMapping("Quad", Json::parse(R"({"L":"L","R":"R","Ls":"Ls","Rs":"Rs"})")).ok());
    ASSERT_TRUE(prefs.saveMapping("Wide", Json::parse(R"({"L":"Lw","R":"Rw"})")).ok());
    QFile broken(mappings.filePath("Broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{not json");
    broken.close();
    // Gone has no file and stands here twice, yet is reported once. The results keep the order of
    // this list.
    prefs.setList("mappingfiles", {"2.0", "Quad", "Gone", "5.1", "Broken", "Wide", "7.1", "7.1.2", "Gone"});

    const MappingChoices choices = mappingChoices(prefs);
    EXPECT_EQ(choices.byCount.at(2), (QStringList {"2.0", "Wide"}));
    EXPECT_EQ(choices.byCount.at(6), QStringList {"5.1"});
    EXPECT_EQ(choices.byCount.at(8), QStringList {"7.1"});
    EXPECT_EQ(choices.byCount.at(10), QStringList {"7.1.2"});
    EXPECT_EQ(choices.byCount.size(), 4u); // "Quad" is offered nowhere
    EXPECT_EQ(choices.unreadable, (QStringList {"Gone", "Broken"}));
    ASSERT_EQ(choices.problems.size(), 2);
    EXPECT_TRUE(choices.problems[0].contains(QDir::toNativeSeparators(mappings.filePath("Gone.json"))));
    EXPECT_TRUE(choices.problems[1].contains("not valid JSON"));
}

TEST(MappingChoices, LayoutsByKind)
{
    const Json table = Prefs::layoutTable();
    EXPECT_EQ(layoutNames(table, "5.1"),
        (QStringList {
            "5.1 DTS (L R Ls Rs C LFE)", "5.1 ITU (L R C LFE Ls Rs)", "5.1 FILM (L C R Ls Rs LFE)"}));
    EXPECT_EQ(layoutNames(table, "7.1").size(), 7);
    EXPECT_EQ(layoutNames(table, "7.1.2").size(), 3);
    const QStringList all = layoutNames(table);
    // The three kinds give 3 + 7 + 3 = 13 names; with no kind asked for, Mono and Stereo come
    // first and make 15.
    EXPECT_EQ(all.size(), 15);
    EXPECT_EQ(all.first(), QStringLiteral("Mono"));
    EXPECT_EQ(all[1], QStringLiteral("Stereo (L R)"));
}
