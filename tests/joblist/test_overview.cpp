/*
 * Checks the summary text built from the settings, the visible jobs and the stored channel
 * mappings. The fixture turns short clip descriptions into job records and supplies a reader that
 * answers from a map in memory and counts its calls. Each case fills the list, sets the output
 * format and compares the whole text, header included. The count shows whether a mapping was asked
 * for at all, and a name missing from the map stands for a file that cannot be read.
 */
#include "jobfixture.h"
#include "joblist/overview.h"

#include <map>

namespace {

// The path has no extension. For a set it is only a prefix: "/m/Set." with 6 members becomes
// /m/Set.0.wav to /m/Set.5.wav.
struct Clip {
    const char* path;
    int channels;
    const char* inputmapping;
    const char* monoOut; // outputmapping.first
    const char* polyOut; // outputmapping.second
    int members = 0; // > 0: a multi-mono set of this many files, the first shown
};

class OverviewText : public PrefsFixture {
protected:
    JobList todolist;
    // The mappings the reader knows; any other name cannot be read.
    std::map<QString, Json> stored = {
        {"5.1", Json {{"L", "L"}, {"R", "R"}, {"C", "C"}, {"LFE", "LFE"}, {"Ls", "Ls"}, {"Rs", "Rs"}}},
        {"2.0", Json {{"L", "L"}, {"R", "R"}}},
    };
    int reads = 0;

    MappingReader reader()
    {
        // The lambda works on the fixture's own map and counter, so it must not outlive the test.
        // Failed reads are counted as well.
        return [this](const QString& name) -> Result<Json> {
            ++reads;
            const auto found = stored.find(name);
            if (found == stored.end())
                return Result<Json>::failure(name + QStringLiteral(".json cannot be read"));
            return found->second;
        };
    }

    void add(const Clip& c)
    {
        const int files = c.members > 0 ? c.members : 1;
        std::vector<ClipInfo*> members;
        for (int i = 0; i < files; ++i) {
            // A file of a set holds one channel, whatever the description's channel count says.
            todolist.push_back(record(QString::fromLatin1(c.path) + (c.members ? QString::number(i) : QString())
                    + QStringLiteral(".wav"),
                c.members ? 1 : c.channels));
            ClipInfo& clip = *todolist.back();
            // Only the first file of a set is shown and stands for the others, so the set gives
            // one entry, not six.
            clip.display = i == 0;
            members.push_back(&clip);
        }
        ClipInfo& head = *members.front();
        // The head is itself the first of its children. A single file gets no children, which
        // tells it from a set.
        if (c.members)
            head.children = members;
        head.inputmapping = QString::fromLatin1(c.inputmapping);
        head.outputmapping = {QString::fromLatin1(c.monoOut), QString::fromLatin1(c.polyOut)};
    }
};

} // namespace

TEST_F(OverviewText, FromSettingsJobsAndMappings)
{
    const Clip stereo {"/m/A", 2, "stereo (L R)", "2.0", "stereo (L R)"};
    // This differs from the first clip in its path only, so the two must share one line in the
    // text.
    const Clip stereo2 {"/m/B", 2, "stereo (L R)", "2.0", "stereo (L R)"};
    const Clip set51 {"/m/Set.", 1, "5.1", "5.1", "5.1 ITU (L R C LFE Ls Rs)", 6};
    // The reader does not know "gone". The clip then loses its Poly Out line as well, and the
    // mapping is reported once although the set has six files.
    const Clip lost {"/m/Lost.", 1, "gone", "5.1", "5.1 ITU (L R C LFE Ls Rs)", 6};
    const Clip hidden {"/m/H", 2, "stereo (L R)", "2.0", "stereo (L R)"};
    const struct {
        const char* name;
        std::vector<Clip> clips;
        const char* outformat;
        const char* body; // after the header "FPS:25\n\n"
        int unreadable;
    } cases[] = {
        {"empty", {}, "24 bits Wave interleaved", "", 0},
        {"one poly line for two stereo clips", {stereo, stereo2}, "24 bits Wave interleaved",
            "Poly in: stereo (L R)\nPoly Out: stereo (L R)\n", 0},
        {"inbetween", {stereo}, "Inbetween", "Poly in: stereo (L R)\nInbetween Out: stereo (L R)\n", 0},
        {"mono out reads its mapping", {stereo}, "24 bits Wave (multi) mono",
            "Poly in: stereo (L R)\nMono Out: 2.0, L, R\n", 0},
        {"a set", {set51}, "32 bits Wave (multi) mono",
            "Mono In: 5.1, L, R, C, LFE, Ls, Rs\nPoly in: 5.1\nMono Out: 5.1, L, R, C, LFE, Ls, Rs\n", 0},
        {"an unreadable mapping leaves its entry out", {lost, stereo}, "24 bits Wave interleaved",
            "Poly in: stereo (L R)\nPoly Out: stereo (L R)\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so jobs of the case before would otherwise add their
        // lines.
        todolist.clear();
        for (const Clip& clip : c.clips)
            add(clip);
        prefs.setText("outformat", c.outformat);
        const Json before = prefs.all();
        const Overview overview = overviewText(prefs, todolist, reader());
        EXPECT_EQ(overview.text, QStringLiteral("FPS:25\n\n") + QString::fromLatin1(c.body));
        EXPECT_EQ(overview.unreadable.size(), c.unreadable);
        EXPECT_EQ(prefs.all(), before); // reads, never loads
    }
    // A hidden entry is not read at all.
    todolist.clear();
    add(hidden);
    todolist.back()->display = false;
    // The cases above have already raised the counter. With mono output a visible stereo clip
    // would need its 2.0 mapping read, so zero proves the hidden one was skipped.
    reads = 0;
    prefs.setText("outformat", "24 bits Wave (multi) mono");
    EXPECT_EQ(overviewText(prefs, todolist, reader()).text, QStringLiteral("FPS:25\n\n"));
    EXPECT_EQ(reads, 0);
}

// No jobs are needed for the header. Each of these settings adds a line, in a fixed order, and one
// blank line closes the block.
TEST_F(OverviewText, HeaderLines)
{
    prefs.setText("latency", "480");
    prefs.setFlag("applytoother", true);
    prefs.setFlag("nocorrectionif", true);
    prefs.setText("nocorrection_if_not", "_Mix");
    prefs.setText("colorsystem", "29.97d");
    EXPECT_EQ(overviewText(prefs, todolist, reader()).text,
        QStringLiteral("FPS:29.97d\n"
                       "Latency compensation: 480 samples\n"
                       "Stemmaster must contain: _PM_Nearfield\n"
                       "No correction if: _Theatrical\n"
                       "No correction if NOT: _Mix\n"
                       "Orphan policy: Measure & correct\n\n"));
}
