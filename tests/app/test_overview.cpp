/*
 * Checks the text that setIface() writes into textBrowser_overview: header lines taken from the
 * settings, an empty line, then lines describing the clips. Each test builds its own TestWindow,
 * fills the job list through addClip or addMonoGroup, and compares exact strings. clipLines does
 * the refresh itself, so settings and clips must be in place before it is called. Prompts raised
 * along the way collect in the window's prompter, where some tests count them.
 */
#include "support/testwindow.h"

#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// The list holds the clip by pointer, so the returned reference stays good while more clips are
// added. addMonoGroup relies on this when it keeps the addresses of its members.
ClipInfo& addClip(Mywindow& w, const QString& path, int numchan, const QString& inputmapping,
    const QPair<QString, QString>& outputmapping)
{
    auto clip = std::make_unique<ClipInfo>();
    fillIdentity(*clip, path);
    clip->numchan = numchan;
    clip->inputmapping = inputmapping;
    clip->outputmapping = outputmapping;
    w.todolist().push_back(std::move(clip));
    // The local pointer is empty after the move, so the clip has to be reached through the list.
    return *w.todolist().back();
}

// A multi-mono set as grouping leaves it: the parent lists every member, itself
// first, and the other members are hidden.
void addMonoGroup(
    Mywindow& w, const QString& group, const QStringList& tags, const QString& mapping, const QString& layout)
{
    std::vector<ClipInfo*> members;
    for (const QString& tag : tags) {
        ClipInfo& c = addClip(w, QStringLiteral("/mix/%1.%2.wav").arg(group, tag), 1, QString(), {});
        // Evaluated before the clip joins members, so it is true for the first tag only: with k51,
        // C is shown and the other five are hidden.
        c.display = members.empty();
        members.push_back(&c);
    }
    // tags must hold at least one entry, since front() needs a member. The children are plain
    // pointers; the job list keeps the ownership.
    members.front()->children = members;
    members.front()->inputmapping = mapping;
    members.front()->outputmapping = {mapping, layout};
}

// The clip lines: everything after the empty line.
QStringList clipLines(Mywindow& w)
{
    w.setIface();
    const QString text = w.ui().textBrowser_overview->toPlainText();
    // With the text "FPS:25\n\n" blank is 6, so reading starts at 8, the end of the text, and the
    // result is an empty list.
    const int blank = text.indexOf(QStringLiteral("\n\n"));
    return text.mid(blank + 2).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// This differs from the order L, R, C, LFE, Ls, Rs expected in the overview, so the tests would
// notice tags listed in job order.
const QStringList k51 = {"C", "L", "LFE", "Ls", "R", "Rs"}; // job order: sorted file names

} // namespace

TEST(Overview, HeaderLinesFollowTheSettings)
{
    TestWindow w;
    w->setIface();
    EXPECT_EQ(w->ui().textBrowser_overview->toPlainText(), QStringLiteral("FPS:25\n\n"));

    w->prefs().setText(QStringLiteral("latency"), QStringLiteral("480"));
    w->prefs().setFlag(QStringLiteral("applytoother"), true);
    w->prefs().setFlag(QStringLiteral("nocorrectionif"), true);
    w->prefs().setText(QStringLiteral("nocorrection_if_not"), QStringLiteral("_Mix"));
    w->prefs().setText(QStringLiteral("colorsystem"), QStringLiteral("29.97d"));
    w->setIface();
    EXPECT_EQ(w->ui().textBrowser_overview->toPlainText(),
        QStringLiteral("FPS:29.97d\n"
                       "Latency compensation: 480 samples\n"
                       "Stemmaster must contain: _PM_Nearfield\n"
                       "No correction if: _Theatrical\n"
                       "No correction if NOT: _Mix\n"
                       "Orphan policy: Measure & correct\n\n"));

    // Only a whole number above zero gives a latency line. "12a" must not be read as 12.
    for (const char* latency : {"0", "", "-5", "12a"}) {
        w->prefs().setText(QStringLiteral("latency"), QString::fromLatin1(latency));
        w->setIface();
        EXPECT_FALSE(w->ui().textBrowser_overview->toPlainText().contains(QStringLiteral("Latency")))
            << latency;
    }
    // The nocorrectionif flag is still on here, so the empty text alone has to remove the line.
    // The search is case-sensitive and does not match "No correction if:".
    w->prefs().setText(QStringLiteral("nocorrection_if_not"), QString());
    w->setIface();
    EXPECT_FALSE(w->ui().textBrowser_overview->toPlainText().contains(QStringLiteral("NOT")));
}

TEST(Overview, TwoStereoClipsGiveOnePolyLine)
{
    TestWindow w;
    const QPair<QString, QString> out {QStringLiteral("2.0"), QStringLiteral("stereo (L R)")};
    addClip(*w, QStringLiteral("/mix/A.wav"), 2, QStringLiteral("stereo (L R)"), out);
    addClip(*w, QStringLiteral("/mix/B.wav"), 2, QStringLiteral("stereo (L R)"), out);
    // Both clips share one layout, so each line appears once instead of twice.
    EXPECT_EQ(clipLines(*w), (QStringList {"Poly in: stereo (L R)", "Poly Out: stereo (L R)"}));

    w->prefs().setText(QStringLiteral("outformat"), QStringLiteral("Inbetween"));
    EXPECT_EQ(clipLines(*w), (QStringList {"Poly in: stereo (L R)", "Inbetween Out: stereo (L R)"}));
    w->prefs().setText(QStringLiteral("outformat"), QStringLiteral("24 bits Wave (multi) mono"));
    // Mono output shows the first half of the output pair, "2.0", followed by its channel tags;
    // the poly and Inbetween lines show the second half, the layout.
    EXPECT_EQ(clipLines(*w), (QStringList {"Poly in: stereo (L R)", "Mono Out: 2.0, L, R"}));
    EXPECT_TRUE(w.prompter.records().empty());
}

TEST(Overview, SixMonoFilesGiveMonoInWithSixTags)
{
    TestWindow w;
    addMonoGroup(*w, QStringLiteral("Show_DX"), k51, QStringLiteral("5.1"),
        QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    EXPECT_EQ(clipLines(*w),
        (QStringList {
            "Mono In: 5.1, L, R, C, LFE, Ls, Rs", "Poly in: 5.1", "Poly Out: 5.1 ITU (L R C LFE Ls Rs)"}));

    w->prefs().setText(QStringLiteral("outformat"), QStringLiteral("32 bits Wave (multi) mono"));
    const QStringList lines = clipLines(*w);
    // Stops the test here if the count is off, because lines[2] is read next.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("Mono Out: 5.1, L, R, C, LFE, Ls, Rs"));
    // Showing the overview reads the mappings without making them current.
    const Json before = w->prefs().all();
    clipLines(*w);
    EXPECT_EQ(w->prefs().all(), before);
}

TEST(Overview, EachCountIsReportedOnce)
{
    TestWindow w;
    addMonoGroup(
        *w, QStringLiteral("A"), k51, QStringLiteral("5.1"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    addMonoGroup(
        *w, QStringLiteral("B"), k51, QStringLiteral("5.1"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    addMonoGroup(*w, QStringLiteral("C"), {"L", "R", "C", "LFE", "Ls", "Rs", "Rsl", "Rss"},
        QStringLiteral("7.1"), QStringLiteral("7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"));
    // B repeats A and adds nothing. C brings its own Mono In and Poly Out lines but no second
    // "Poly in", its parent having numchan 1 just like A's.
    EXPECT_EQ(clipLines(*w),
        (QStringList {"Mono In: 5.1, L, R, C, LFE, Ls, Rs", "Poly in: 5.1",
            "Poly Out: 5.1 ITU (L R C LFE Ls Rs)", "Mono In: 7.1, L, R, C, LFE, Ls, Rs, Rsl, Rss",
            "Poly Out: 7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"}));
}

TEST(Overview, HiddenClipsAndUnreadableMappingsAddNothing)
{
    TestWindow w;
    ClipInfo& hidden = addClip(*w, QStringLiteral("/mix/Hidden.wav"), 2, QStringLiteral("stereo (L R)"), {});
    hidden.display = false;
    // The output layout is the usual one; the input mapping that cannot be read is enough to keep
    // the whole group out. The stereo clip added after it must still be reported.
    addMonoGroup(
        *w, QStringLiteral("Lost"), k51, QStringLiteral("gone"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    addClip(*w, QStringLiteral("/mix/Stereo.wav"), 2, QStringLiteral("stereo (L R)"),
        {QStringLiteral("2.0"), QStringLiteral("stereo (L R)")});

    EXPECT_EQ(clipLines(*w), (QStringList {"Poly in: stereo (L R)", "Poly Out: stereo (L R)"}));
    // Exactly one refresh has run by now. Another clipLines call would add a second warning and
    // break this count.
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains(QStringLiteral("gone.json")));
}

// Two sets naming the same unreadable mapping: one box per refresh, not one per clip.
TEST(Overview, AnUnreadableMappingIsToldOncePerRefresh)
{
    TestWindow w;
    addMonoGroup(*w, QStringLiteral("First"), k51, QStringLiteral("gone"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    addMonoGroup(*w, QStringLiteral("Second"), k51, QStringLiteral("gone"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));
    addMonoGroup(*w, QStringLiteral("Third"), k51, QStringLiteral("gone"), QStringLiteral("5.1 ITU (L R C LFE Ls Rs)"));

    // The three groups put 18 clips in the list, all of them under one mapping name, and still
    // raise a single warning.
    clipLines(*w);
    ASSERT_EQ(w.prompter.warnTexts().size(), 1);
    EXPECT_TRUE(w.prompter.warnTexts()[0].contains(QStringLiteral("gone.json")));
    clipLines(*w);
    // The prompter keeps earlier warnings, so 2 means one from each refresh: a name already
    // reported is reported again the next time.
    EXPECT_EQ(w.prompter.warnTexts().size(), 2);
}
