/*
 * Drives the walk over a job list that picks the next entry for an analysis or a render pass.
 * walkJobs changes the list in place and returns the selected index, or -1 when nothing is left,
 * with report blocks, visited mappings and a redraw flag. No audio is processed here: a test
 * builds a list with makeList, walks it, sets by hand what a finished run would have left on the
 * selected entry, and walks again. That hand-set state is what moves the next walk on, so the
 * order of the steps matters. The remaining tests call the helpers for report text, loading
 * mappings and ordering runs by cost.
 */
#include "engine/deliverreport.h"
#include "engine/passwalk.h"
#include "settings/prefs.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The defaults describe a shown entry that is still to be measured and rendered, so a case spells
// out only what differs: {"A"} is enough for a plain one. The arguments are positional, so
// reaching a late one such as source means repeating the defaults before it.
struct Entry {
    Entry(const char* n, int c = 99, std::optional<double> i = {}, bool a = false, RenderState r = RenderState::ToDo,
        Role ro = Role::None, int m = -1, bool d = true, int s = 0)
        : name(n)
        , code(c)
        , I(i)
        , analysed(a)
        , render(r)
        , role(ro)
        , master(m)
        , display(d)
        , source(s)
    {
    }
    const char* name;
    int code;
    std::optional<double> I;
    bool analysed;
    RenderState render;
    Role role;
    // Index of the master within the same list, -1 for none; it has to be adjusted when a case
    // gains or loses entries before that master.
    int master;
    bool display;
    int source;
};

// Keeps the order of the entries, so an index in a case is also the index in the list. Each clip
// is allocated on its own, and pointers taken with get() stay good when the list is moved.
JobList makeList(const std::vector<Entry>& entries)
{
    JobList list;
    for (const Entry& e : entries) {
        auto clip = std::make_unique<ClipInfo>();
        // A name may hold a folder: "ep1/Final" becomes /src/ep1/Final.wav.
        fillIdentity(*clip, QStringLiteral("/src/") + QString::fromUtf8(e.name) + QStringLiteral(".wav"));
        clip->FatalError = e.code;
        clip->I = e.I;
        clip->analyze_done = e.analysed;
        clip->render_done = e.render;
        clip->isStemMaster = e.role;
        clip->myStemMaster = e.master;
        clip->display = e.display;
        clip->SourceError = e.source;
        list.push_back(std::move(clip));
    }
    return list;
}

} // namespace

TEST(PassWalk, AnalysisSelectsTheFirstEntryThatNeedsMeasuring)
{
    // Entries that must be passed over stand before the one expected, so a walk that wrongly
    // accepts them returns 0 instead of 1.
    const struct {
        std::vector<Entry> entries;
        int selected;
    } cases[] = {
        {{{"A"}, {"B"}}, 0}, {{{"A", 0, -23.0, true}, {"B"}}, 1},
        {{{"Hidden", 99, {}, false, RenderState::ToDo, Role::None, -1, false}, {"B"}}, 1},
        {{{"Bad", 99, {}, false, RenderState::Done, Role::None, -1, true, 11}, {"B"}}, 1},
        {{{"Exc", 100, {}, false, RenderState::ToDo, Role::Exception}, {"B"}}, 1},
        // a list that ends in an exception, a source error and a stem is over
        {{{"A", 0, -23.0, true}, {"Exc", 100, {}, false, RenderState::ToDo, Role::Exception},
             {"Bad", 99, {}, false, RenderState::Done, Role::None, -1, true, 11},
             {"Stem", 99, {}, false, RenderState::ToDo, Role::Stem, 0}},
            -1},
        {{{"A", 99, {}, false, RenderState::Done}}, -1}, // rendered entries are not measured again
    };
    for (const auto& c : cases) {
        JobList list = makeList(c.entries);
        const WalkResult walk = walkJobs(list, PassJob::Analyze, -24);
        EXPECT_EQ(walk.selected, c.selected) << c.entries.front().name;
        EXPECT_TRUE(walk.reportBlocks.isEmpty());
        for (const auto& clip : list) {
            // makeList left analyze_done false on these entries, so the walk itself must have set
            // it. The check may cover the whole list because in each case they stand before the
            // selected entry, or the walk runs to the end with -1.
            if (!clip->display || clip->SourceError != 0 || clip->isStemMaster == Role::Exception) {
                EXPECT_TRUE(clip->analyze_done) << clip->basename.toStdString();
            }
        }
    }
}

TEST(PassWalk, StemListedBeforeItsMasterTakesItsMeasurementLater)
{
    JobList list = makeList(
        {{"Stem", 99, {}, false, RenderState::ToDo, Role::Stem, 1}, {"Master", 99, {}, false, RenderState::ToDo, Role::Master}});
    WalkResult walk = walkJobs(list, PassJob::Analyze, -24);
    // The master has no value yet, so the stem at 0 is marked as analysed but stays empty, and
    // nothing visible has changed that would need a redraw.
    EXPECT_EQ(walk.selected, 1);
    EXPECT_TRUE(list[0]->analyze_done);
    EXPECT_FALSE(list[0]->I);
    EXPECT_FALSE(walk.redraw);

    // Plays the part of the analyser for the master. The stem already counts as analysed, so the
    // second walk must still visit it and copy both value and code.
    list[1]->I = -30.0;
    list[1]->FatalError = 1;
    list[1]->analyze_done = true;
    walk = walkJobs(list, PassJob::Analyze, -24);
    EXPECT_EQ(walk.selected, -1);
    EXPECT_EQ(list[0]->I, -30.0);
    EXPECT_EQ(list[0]->FatalError, 1);
    EXPECT_TRUE(walk.redraw);
}

// After a regroup the stem is "not measured" again but keeps its old I, the
// same as its master's: the differing verdict alone makes it copy again.
TEST(PassWalk, StemTakesItsMastersVerdictAgainAfterARegroup)
{
    JobList list = makeList(
        {{"Master", 1, -30.0, true, RenderState::ToDo, Role::Master}, {"Stem", 99, -30.0, false, RenderState::ToDo, Role::Stem, 0}});
    const WalkResult walk = walkJobs(list, PassJob::Analyze, -24);
    EXPECT_EQ(walk.selected, -1);
    EXPECT_EQ(list[1]->FatalError, 1);
    EXPECT_EQ(list[1]->I, -30.0);
    // The value stays at -30.0 and only the code goes from 99 to 1, which is enough to ask for a
    // redraw.
    EXPECT_TRUE(walk.redraw);
}

// Code 11: the source does not match its mapping. However it was measured or
// faked ("No" to "Analyze first?" gives code 0), it is reported, never rendered.
TEST(PassWalk, MismatchedSourceIsNeverRendered)
{
    // The source error has to win over each of these codes, including 0, which would otherwise let
    // the entry through.
    for (const int code : {0, 1, 99, 100}) {
        // The good entry behind the bad one gives the walk somewhere to go: a result of 1 shows
        // that the bad one was passed, not that the walk gave up.
        JobList list = makeList({{"Bad", code, -30.0, true, RenderState::ToDo, Role::None, -1, true, 11}, {"Good", 0, -24.0, true}});
        const WalkResult walk = walkJobs(list, PassJob::Render, -24);
        EXPECT_EQ(walk.selected, 1) << code;
        EXPECT_EQ(list[0]->render_done, RenderState::Done) << code;
        // Stops the test here if there is no block, since the next line reads element 0.
        ASSERT_FALSE(walk.reportBlocks.isEmpty());
        EXPECT_TRUE(walk.reportBlocks[0].startsWith(QStringLiteral("\n\nNOT processed: /src/Bad.wav"))) << code;
    }
}

TEST(PassWalk, RenderWritesBlocksAndAppliesTheCodeRules)
{
    // One entry for each code under test, against a target of -24. Codes 0, 100 and 101 are
    // selected with their value set to the target, code 1 is selected with its own value, and
    // codes 3 and 4 are reported and closed without being selected.
    JobList list = makeList({
        {"Conform", 0, -23.9, true},
        {"Loud", 3, -14.0, true},
        {"Mono", 4, -24.0, true},
        {"Exception", 100, {}, true},
        {"Orphan", 101, {}, true},
        {"Quiet", 1, -30.0, true},
    });
    const WalkResult walk = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(walk.selected, 0);
    ASSERT_EQ(walk.reportBlocks.size(), 1);
    EXPECT_EQ(walk.reportBlocks[0], QStringLiteral("\n\nProcessed: /src/Conform.wav\nNo problems."));
    // The measured -23.9 is replaced by the target, so the remaining 0.1 is not corrected.
    EXPECT_EQ(list[0]->I, -24.0); // gain 0

    // Once the first is rendered the next steps pass the refused ones.
    list[0]->render_done = RenderState::Done;
    const WalkResult next = walkJobs(list, PassJob::Render, -24);
    // One walk passes Loud and Mono and stops at Exception. It therefore returns three blocks in
    // list order: two for the entries it closed and one for the entry it selected.
    EXPECT_EQ(next.selected, 3);
    ASSERT_EQ(next.reportBlocks.size(), 3);
    EXPECT_EQ(next.reportBlocks[0],
        QStringLiteral("\n\nNOT processed: /src/Loud.wav\nFatal error! File contains M, S or TP errors, "
                       "please fix your mix. "));
    EXPECT_EQ(next.reportBlocks[1],
        QStringLiteral("\n\nProcessed: /src/Mono.wav\nFatal error! TP would be too high after correction. "));
    EXPECT_EQ(next.reportBlocks[2],
        QStringLiteral(
            "\n\nProcessed: /src/Exception.wav\nNo change due to exception rule in Stem settings. "));
    EXPECT_EQ(list[1]->render_done, RenderState::Done);
    EXPECT_EQ(list[2]->render_done, RenderState::Done);
    // The block checked above still gives the exception rule as the reason, although the walk
    // leaves the entry with code 0. The text must therefore reflect code 100, not the code that is
    // left afterwards.
    EXPECT_EQ(list[3]->FatalError, 0);
    EXPECT_EQ(list[3]->I, -24.0);

    list[3]->render_done = RenderState::Done;
    const WalkResult orphan = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(orphan.selected, 4);
    EXPECT_EQ(list[4]->I, -24.0);
    list[4]->render_done = RenderState::Done;
    const WalkResult quiet = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(quiet.selected, 5);
    // Code 1 keeps its measurement, which leaves the distance of 6 from -30 to -24 for the render
    // to make up.
    EXPECT_EQ(list[5]->I, -30.0); // corrected by the render
    list[5]->render_done = RenderState::Done;
    const WalkResult over = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(over.selected, -1);
    // Loud and Mono were closed by an earlier walk, so passing them again adds no second block.
    EXPECT_TRUE(over.reportBlocks.isEmpty());
}

TEST(PassWalk, EachEntryIsReportedOncePerPass)
{
    // First was skipped at the first step: its block, with the "Skipped" line,
    // was written then, and later steps do not repeat it.
    JobList list = makeList(
        {{"First", 0, -24.0, true, RenderState::Skipped}, {"Second", 0, -24.0, true}, {"Third", 0, -24.0, true}});
    WalkResult walk = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(walk.selected, 1);
    // Comparing the whole list also shows that Third, which is behind the selected entry, has no
    // block yet.
    EXPECT_EQ(walk.reportBlocks, QStringList({QStringLiteral("\n\nProcessed: /src/Second.wav\nNo problems.")}));
    list[1]->render_done = RenderState::Done;
    walk = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(walk.selected, 2);
    EXPECT_EQ(walk.reportBlocks, QStringList({QStringLiteral("\n\nProcessed: /src/Third.wav\nNo problems.")}));
}

TEST(PassWalk, ClashingEntryIsReportedAndNotDelivered)
{
    JobList list = makeList({{"ep1/Final", 0, -24.0, true}, {"ep2/Final", 0, -24.0, true}});
    // Both sources would end up as Final.wav. The clash is entered by hand, so this test covers
    // only how the walk acts on it.
    list[1]->clash = OutputClash {"/out/Final.wav", "/src/ep1/Final.wav", false};
    list[0]->render_done = RenderState::Done; // delivered at the first step
    const WalkResult walk = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(walk.selected, -1);
    // Closed although nothing was delivered; otherwise the entry would come up again at the next
    // step.
    EXPECT_EQ(list[1]->render_done, RenderState::Done);
    ASSERT_EQ(walk.reportBlocks.size(), 1);
    // Code 0 still yields "No problems.", so the label and the last line alone tell of the clash.
    // The two paths in that line use the platform's separators, while the source path after the
    // label stays as it is.
    EXPECT_EQ(walk.reportBlocks[0],
        "\n\nNOT processed: /src/ep2/Final.wav\nNo problems.\nNot delivered: its output "
            + QDir::toNativeSeparators("/out/Final.wav") + " is also the output of "
            + QDir::toNativeSeparators("/src/ep1/Final.wav")
            + ". Turn on \"Retain subfolders on output\" and load the folder that holds both, or rename one "
              "of them.");
}

TEST(PassWalk, SourceErrorBlockAndNotProcessedLabels)
{
    // The label follows the code and the source error, not whether a render took place: code 4
    // reads "Processed" here, yet the render walk closes such an entry without selecting it.
    const struct {
        int code;
        int source;
        const char* label;
    } cases[] = {
        {10, 0, "NOT processed: "},
        {2, 0, "NOT processed: "},
        {3, 0, "NOT processed: "},
        {0, 11, "NOT processed: "},
        {1, 0, "Processed: "},
        {4, 0, "Processed: "},
        {99, 0, "Processed: "},
    };
    for (const auto& c : cases) {
        ClipInfo clip;
        fillIdentity(clip, QStringLiteral("/src/Mix.mov"));
        clip.FatalError = c.code;
        clip.SourceError = c.source;
        const QString block = reportBlock(clip);
        EXPECT_TRUE(
            block.startsWith(QStringLiteral("\n\n") + QString::fromUtf8(c.label) + clip.fullpath + "\n"))
            << c.code;
        // Works in both directions: the line must be there for source error 11 and absent in the
        // other cases.
        EXPECT_EQ(block.contains(QStringLiteral("Source error: Fatal error! Mismatch")), c.source == 11);
    }
}

TEST(PassWalk, GroupMembersAreDeliveredThroughTheirFirstFile)
{
    // Mix.L heads the set; its members are hidden and never run on their own,
    // not even after "deliver without analysis" gave them code 0.
    JobList list
        = makeList({{"Mix.L", 0, -24.0, true}, {"Mix.R", 0, -24.0, true, RenderState::ToDo, Role::None, -1, false}});
    // The head is listed among its own children. The pointers refer to clips owned by the list, so
    // the list must outlive their use.
    list[0]->children = {list[0].get(), list[1].get()};
    WalkResult walk = walkJobs(list, PassJob::Render, -24);
    EXPECT_EQ(walk.selected, 0);
    list[0]->render_done = RenderState::Done;
    walk = walkJobs(list, PassJob::Render, -24);
    // Mix.R has code 0 and was never marked as rendered by the test; being hidden is what keeps it
    // from being selected.
    EXPECT_EQ(walk.selected, -1);
    EXPECT_TRUE(walk.reportBlocks.isEmpty());
    EXPECT_FALSE(anyShownToDo(list));
}

TEST(PassWalk, MappingsOfEveryVisitedEntryInOrder)
{
    JobList list = makeList({{"A", 0, -24.0, true, RenderState::Done}, {"B", 0, -24.0, true, RenderState::Done}, {"C"}, {"D"}});
    list[0]->inputmapping = QStringLiteral("5.1");
    // Only the first of the two strings goes into the pair that the walk returns.
    list[0]->outputmapping = {QStringLiteral("5.1"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)")};
    list[2]->inputmapping = QStringLiteral("2.0");
    list[2]->outputmapping = {QStringLiteral("2.0"), QStringLiteral("Stereo (L R)")};
    list[3]->inputmapping = QStringLiteral("7.1");
    const WalkResult walk = walkJobs(list, PassJob::Analyze, -24);
    EXPECT_EQ(walk.selected, 2);
    using Pair = std::pair<QString, QString>;
    // A counts although it is already rendered, and so does C, the selected entry. B has no
    // mappings and adds no pair, and D lies behind the selection and is not visited.
    EXPECT_EQ(walk.mappings, (std::vector<Pair> {{"5.1", "5.1"}, {"2.0", "2.0"}}));
}

TEST(PassWalk, WorkingMappingsAreTheLastThatLoad)
{
    QTemporaryDir dir;
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), dir.path());
    prefs.loadprefs();
    // Each saved mapping gives channel 1 a different tag, so the tag found later tells which one
    // was loaded.
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("in A"), Json {{"1", "L"}}));
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("in B"), Json {{"1", "R"}}));
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("out A"), Json {{"1", "C"}}));
    using Pair = std::pair<QString, QString>;
    // Input and output are settled separately: after "in A"/"out A" and "in B"/"no such", the
    // input is R from the second pair and the output is still C from the first.
    const struct {
        std::vector<Pair> visited;
        const char* input; // the tag of channel 1, "" when nothing loaded
        const char* output;
    } cases[] = {
        {{}, "", ""},
        {{{"in A", "out A"}}, "L", "C"},
        {{{"in A", "out A"}, {"in B", "no such"}}, "R", "C"},
        // Names that are no file, however often they repeat, leave the last that loads.
        {{{"in B", "out A"}, {"Stereo (L R)", "Stereo"}, {"Stereo (L R)", "Stereo"}, {"Stereo (L R)", "Stereo"}},
            "R", "C"},
        {{{"in B", "no such"}, {"in A", "out A"}, {"in B", "no such"}, {"no such", "no such"}}, "R", "C"},
    };
    for (const auto& c : cases) {
        // Empties both dictionaries so that a mapping from the previous case cannot pass for one
        // loaded in this case.
        prefs.set(QStringLiteral("inputmappingDict"), Json::object());
        prefs.set(QStringLiteral("outputmappingDict"), Json::object());
        WalkResult walk;
        walk.mappings = c.visited;
        loadWalkMappings(prefs, walk);
        EXPECT_EQ(prefs.get(QStringLiteral("inputmappingDict")).value("1", ""), c.input);
        EXPECT_EQ(prefs.get(QStringLiteral("outputmappingDict")).value("1", ""), c.output);
    }
}

TEST(PassWalk, CostliestRunsStartFirst)
{
    using Order = std::vector<size_t>;
    // The second argument caps the number of indices returned; 0 gives none, and a cap above the
    // number of runs gives them all.
    EXPECT_EQ(costliestFirst({}, 3), Order {});
    EXPECT_EQ(costliestFirst({1, 5, 3}, 0), Order {});
    EXPECT_EQ(costliestFirst({1, 5, 3}, 2), (Order {1, 2}));
    // Equal costs keep their list order: both sevens come first as 1, 3, then both twos as 0, 2.
    EXPECT_EQ(costliestFirst({2, 7, 2, 7}, 4), (Order {1, 3, 0, 2}));
    EXPECT_EQ(costliestFirst({2, 7}, 5), (Order {1, 0}));

    JobList list = makeList({{"stereo"}, {"surround"}, {"set"}, {"unknown"}});
    list[0]->numchan = 2;
    list[0]->dur = 300.0;
    list[1]->numchan = 6;
    list[1]->dur = 60.0;
    list[2]->numchan = 1; // one mono file of six, carrying the set
    list[2]->dur = 100.0;
    // The same clip six times is enough, as only the channels of the children matter: 6 x 1
    // channel x 100.0 gives 600.0, level with the stereo file's 2 x 300.0.
    for (int i = 0; i < 6; ++i)
        list[2]->children.push_back(list[2].get());
    // No duration is set, so even eight channels cost 0.0.
    list[3]->numchan = 8;
    EXPECT_EQ(runCost(*list[0]), 600.0);
    EXPECT_EQ(runCost(*list[1]), 360.0);
    EXPECT_EQ(runCost(*list[2]), 600.0);
    EXPECT_EQ(runCost(*list[3]), 0.0);
}

TEST(PassWalk, NoneMeasured)
{
    JobList list = makeList({{"A"}, {"B"}});
    EXPECT_TRUE(noneMeasured(list));
    // A single value is enough to end the "none measured" state, with the code and the analysed
    // flag untouched.
    list[1]->I = -23.0;
    EXPECT_FALSE(noneMeasured(list));
}
