#include "outputs/deliverreport.h"
#include "pass/passsettings.h"
#include "pass/passwalk.h"
#include "settings/prefs.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Entry {
    Entry(const char* n, int c = 99, std::optional<double> i = {}, bool a = false,
        RenderState r = RenderState::ToDo, Role ro = Role::None, int m = -1, bool d = true, int s = 0)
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
    int master;
    bool display;
    int source;
};

JobList makeList(const std::vector<Entry>& entries)
{
    JobList list;
    for (const Entry& e : entries) {
        auto clip = std::make_unique<ClipInfo>();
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
        const WalkResult walk = walkJobs(list, PassJob::Analyze);
        EXPECT_EQ(walk.selected, c.selected) << c.entries.front().name;
        EXPECT_TRUE(walk.reportBlocks.empty());
        for (const auto& clip : list) {
            if (!clip->display || clip->SourceError != 0 || clip->isStemMaster == Role::Exception) {
                EXPECT_TRUE(clip->analyze_done) << clip->basename.toStdString();
            }
        }
    }
}

TEST(PassWalk, StemListedBeforeItsMasterTakesItsMeasurementLater)
{
    JobList list = makeList({{"Stem", 99, {}, false, RenderState::ToDo, Role::Stem, 1},
        {"Master", 99, {}, false, RenderState::ToDo, Role::Master}});
    WalkResult walk = walkJobs(list, PassJob::Analyze);
    EXPECT_EQ(walk.selected, 1);
    EXPECT_TRUE(list[0]->analyze_done);
    EXPECT_FALSE(list[0]->I);
    EXPECT_FALSE(walk.redraw);

    list[1]->I = -30.0;
    list[1]->FatalError = 1;
    list[1]->analyze_done = true;
    walk = walkJobs(list, PassJob::Analyze);
    EXPECT_EQ(walk.selected, -1);
    EXPECT_EQ(list[0]->I, -30.0);
    EXPECT_EQ(list[0]->FatalError, 1);
    EXPECT_TRUE(walk.redraw);
}

// After a regroup the stem is "not measured" again but keeps its old I, the
// same as its master's: the differing verdict alone makes it copy again.
TEST(PassWalk, StemTakesItsMastersVerdictAgainAfterARegroup)
{
    JobList list = makeList({{"Master", 1, -30.0, true, RenderState::ToDo, Role::Master},
        {"Stem", 99, -30.0, false, RenderState::ToDo, Role::Stem, 0}});
    const WalkResult walk = walkJobs(list, PassJob::Analyze);
    EXPECT_EQ(walk.selected, -1);
    EXPECT_EQ(list[1]->FatalError, 1);
    EXPECT_EQ(list[1]->I, -30.0);
    EXPECT_TRUE(walk.redraw);
}

// Code 11: the source does not match its mapping. However it was measured or
// faked ("No" to "Analyze first?" gives code 0), it is reported, never rendered.
TEST(PassWalk, MismatchedSourceIsNeverRendered)
{
    for (const int code : {0, 1, 99, 100}) {
        JobList list = makeList({{"Bad", code, -30.0, true, RenderState::ToDo, Role::None, -1, true, 11},
            {"Good", 0, -24.0, true}});
        const WalkResult walk = walkJobs(list, PassJob::Render);
        EXPECT_EQ(walk.selected, 1) << code;
        EXPECT_EQ(list[0]->render_done, RenderState::Done) << code;
        ASSERT_FALSE(walk.reportBlocks.empty());
        EXPECT_TRUE(walk.reportBlocks[0].second.startsWith(QStringLiteral("\n\nNOT processed: /src/Bad.wav")))
            << code;
    }
}

// A render walk writes the blocks of the entries it refuses; the others get
// theirs once their render has ended. Codes and measurements stay as they are:
// the gain of a conform entry, an exception or an orphan is 0 by its code.
TEST(PassWalk, RenderRefusesWhatItsCodeForbidsAndChangesNothingElse)
{
    JobList list = makeList({
        {"Conform", 0, -23.9, true},
        {"Loud", 3, -14.0, true},
        {"Mono", 4, -24.0, true},
        {"Exception", 100, {}, true},
        {"Orphan", 101, {}, true},
        {"Quiet", 1, -30.0, true},
        {"Kept", 0, -24.0, true, RenderState::Skipped},
    });
    const WalkResult walk = walkJobs(list, PassJob::Render);
    EXPECT_EQ(walk.selected, 0);
    EXPECT_TRUE(walk.reportBlocks.empty());

    list[0]->render_done = RenderState::Done;
    const WalkResult next = walkJobs(list, PassJob::Render);
    EXPECT_EQ(next.selected, 3);
    ASSERT_EQ(next.reportBlocks.size(), 2u);
    EXPECT_EQ(next.reportBlocks[0].second,
        QStringLiteral("\n\nNOT processed: /src/Loud.wav\nFatal error! File contains M, S or TP errors, "
                       "please fix your mix. "));
    EXPECT_EQ(next.reportBlocks[1].second,
        QStringLiteral(
            "\n\nNOT processed: /src/Mono.wav\nFatal error! TP would be too high after correction. "));
    EXPECT_EQ(list[1]->render_done, RenderState::Done);
    EXPECT_EQ(list[2]->render_done, RenderState::Done);

    for (size_t delivered : {3u, 4u, 5u}) {
        list[delivered]->render_done = RenderState::Done;
        const WalkResult later = walkJobs(list, PassJob::Render);
        EXPECT_EQ(later.selected, delivered == 5 ? -1 : int(delivered) + 1);
        EXPECT_TRUE(later.reportBlocks.empty()); // the skipped one is not reported again
    }
    const std::vector<std::pair<int, std::optional<double>>> kept
        = {{0, -23.9}, {3, -14.0}, {4, -24.0}, {100, {}}, {101, {}}, {1, -30.0}, {0, -24.0}};
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(list[i]->FatalError, kept[i].first) << i;
        EXPECT_EQ(list[i]->I, kept[i].second) << i;
    }
}

TEST(PassWalk, ClashingEntryIsReportedAndNotDelivered)
{
    JobList list = makeList({{"ep1/Final", 0, -24.0, true}, {"ep2/Final", 0, -24.0, true}});
    list[1]->clash = OutputClash {"/out/Final.wav", "/src/ep1/Final.wav", false};
    list[0]->render_done = RenderState::Done; // delivered at the first step
    const WalkResult walk = walkJobs(list, PassJob::Render);
    EXPECT_EQ(walk.selected, -1);
    EXPECT_EQ(list[1]->render_done, RenderState::Done);
    ASSERT_EQ(walk.reportBlocks.size(), 1u);
    EXPECT_EQ(walk.reportBlocks[0].second,
        "\n\nNOT processed: /src/ep2/Final.wav\nNo problems.\nNot delivered: its output "
            + QDir::toNativeSeparators("/out/Final.wav") + " is also the output of "
            + QDir::toNativeSeparators("/src/ep1/Final.wav")
            + ". Turn on \"Retain subfolders on output\" (command line: --retain-subfolders) and load the "
              "folder that holds both, or rename one of them.");
}

// "Processed" stands only for a delivery that exists: a refused entry is "NOT
// processed" whatever its code, and a source error is named as one.
TEST(PassWalk, RefusedBlocksAndTheHeadOfADelivery)
{
    const struct {
        int code;
        int source;
    } cases[] = {{10, 0}, {2, 0}, {3, 0}, {0, 11}, {4, 0}, {99, 0}};
    for (const auto& c : cases) {
        ClipInfo clip;
        fillIdentity(clip, QStringLiteral("/src/Mix.mov"));
        clip.FatalError = c.code;
        clip.SourceError = c.source;
        const QString block = reportBlock(clip);
        EXPECT_TRUE(block.startsWith(QStringLiteral("\n\nNOT processed: ") + clip.fullpath + "\n")) << c.code;
        EXPECT_EQ(block.contains(QStringLiteral("Source error: Fatal error! Mismatch")), c.source == 11);
        EXPECT_TRUE(
            reportHead(clip, true).startsWith(QStringLiteral("\n\nProcessed: ") + clip.fullpath + "\n"));
    }
}

TEST(PassWalk, GroupMembersAreDeliveredThroughTheirFirstFile)
{
    // Mix.L heads the set; its members are hidden and never run on their own,
    // not even after "deliver without analysis" gave them code 0.
    JobList list = makeList(
        {{"Mix.L", 0, -24.0, true}, {"Mix.R", 0, -24.0, true, RenderState::ToDo, Role::None, -1, false}});
    list[0]->children = {list[0].get(), list[1].get()};
    WalkResult walk = walkJobs(list, PassJob::Render);
    EXPECT_EQ(walk.selected, 0);
    list[0]->render_done = RenderState::Done;
    walk = walkJobs(list, PassJob::Render);
    EXPECT_EQ(walk.selected, -1);
    EXPECT_TRUE(walk.reportBlocks.empty());
    EXPECT_FALSE(anyShownToDo(list));
}

// Each entry gets the mappings the walk would leave loaded when it reaches
// it: those it names when they load, else those of the entries before it.
TEST(PassWalk, EachEntryHasTheMappingsOfTheLastThatLoad)
{
    QTemporaryDir dir;
    Prefs prefs(QString::fromLatin1(Prefs::kVersion), dir.path());
    prefs.loadprefs();
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("in A"), Json {{"1", "L"}}));
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("in B"), Json {{"1", "R"}}));
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("out A"), Json {{"1", "C"}}));
    prefs.set(QStringLiteral("inputmappingDict"), Json {{"1", "before"}});
    prefs.set(QStringLiteral("outputmappingDict"), Json::object());
    const struct {
        const char* in;
        const char* out;
        const char* input; // the tag of channel 1 the entry gets, "" for none
        const char* output;
    } cases[] = {
        {"", "", "before", ""}, // names none: what the settings hold
        {"in A", "out A", "L", "C"},
        {"in B", "no such", "R", "C"},
        // Names that are no file, however often they repeat, leave the last that loads.
        {"Stereo (L R)", "Stereo", "R", "C"},
        {"Stereo (L R)", "Stereo", "R", "C"},
        {"", "out A", "R", "C"}, // without an input mapping nothing is loaded
        {"in A", "", "L", "C"},
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < std::size(cases); ++i)
        entries.emplace_back("E");
    JobList list = makeList(entries);
    for (size_t i = 0; i < std::size(cases); ++i) {
        list[i]->inputmapping = QString::fromUtf8(cases[i].in);
        list[i]->outputmapping.first = QString::fromUtf8(cases[i].out);
    }
    const PassSettings settings = freezePassSettings(prefs, list);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const EntryMappings& m = settings.mappingsFor(*list[i]);
        EXPECT_EQ(m.in->value("1", ""), cases[i].input) << i;
        EXPECT_EQ(m.out->value("1", ""), cases[i].output) << i;
    }
    // The pass reads its own copies: a later change of the settings or the files is not seen.
    ASSERT_TRUE(prefs.saveMapping(QStringLiteral("in A"), Json {{"1", "changed"}}));
    prefs.set(QStringLiteral("inputmappingDict"), Json {{"1", "changed"}});
    EXPECT_EQ(settings.mappingsFor(*list[1]).in->value("1", ""), "L");
    EXPECT_EQ(settings.mappingsFor(*list[0]).in->value("1", ""), "before");
}

TEST(PassWalk, CostliestRunsStartFirst)
{
    using Order = std::vector<size_t>;
    EXPECT_EQ(costliestFirst({}, 3), Order {});
    EXPECT_EQ(costliestFirst({1, 5, 3}, 0), Order {});
    EXPECT_EQ(costliestFirst({1, 5, 3}, 2), (Order {1, 2}));
    EXPECT_EQ(costliestFirst({2, 7, 2, 7}, 4), (Order {1, 3, 0, 2}));
    EXPECT_EQ(costliestFirst({2, 7}, 5), (Order {1, 0}));

    JobList list = makeList({{"stereo"}, {"surround"}, {"set"}, {"unknown"}});
    list[0]->numchan = 2;
    list[0]->dur = 300.0;
    list[1]->numchan = 6;
    list[1]->dur = 60.0;
    list[2]->numchan = 1; // one mono file of six, carrying the set
    list[2]->dur = 100.0;
    for (int i = 0; i < 6; ++i)
        list[2]->children.push_back(list[2].get());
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
    list[1]->I = -23.0;
    EXPECT_FALSE(noneMeasured(list));
}

TEST(PassWalk, ShortFilesShareRunsOfAnEqualShareEach)
{
    using Runs = std::vector<std::vector<size_t>>;
    const std::vector<double> spots(12, 30.0);
    const struct {
        std::vector<double> seconds;
        double running;
        int jobs;
        Runs runs;
    } cases[] = {
        {{}, 0, 2, {}},
        // Twelve spots on two jobs: two runs of six.
        {spots, 0, 2, {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}}},
        // Six of them already being measured: the other six share one run.
        {std::vector<double>(6, 30.0), 180, 2, {{0, 1, 2, 3, 4, 5}}},
        // One job: at most kBatchSeconds of audio a run.
        {spots, 0, 1, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11}}},
        // A file that runs alone keeps its run; the short ones around it share.
        {{10, -1, 10, 10}, 0, 1, {{0, 2, 3}, {1}}},
        // Too little for more than one job each.
        {{10, 10, 10}, 0, 2, {{0, 1}, {2}}},
        {{10, 10, 10}, 0, 4, {{0}, {1}, {2}}},
        // Never more than kBatchFiles files a run.
        {std::vector<double>(40, 1.0), 0, 1,
            {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                 26, 27, 28, 29, 30, 31},
                {32, 33, 34, 35, 36, 37, 38, 39}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batchRuns(c.seconds, c.running, c.jobs), c.runs) << c.seconds.size() << " " << c.jobs;
}
