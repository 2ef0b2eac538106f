/*
 * Checks how loaded audio and video files become rows of the job list: single-channel files with
 * channel tags merge into one set, and records are given a role and, in stem mode, a master where
 * one fits. Tests fill the shared list either by writing media and running collector and intake,
 * or by pushing records and calling the grouping pass directly. Results are read from the records,
 * from the display list built over them, and from a row's text and colour. Preferences have to be
 * set before the load or pass that should see them; a later change reaches the records once the
 * pass runs again.
 */
#include "jobfixture.h"
#include "joblist/collector.h"
#include "joblist/grouping.h"
#include "joblist/intake.h"
#include "joblist/jobrow.h"
#include "joblist/jobtable.h"

namespace {

class Grouping : public PrefsFixture {
protected:
    // Loads a folder through the real collector and intake.
    IntakeResult load(const QString& folder)
    {
        const Collection c = collectFiles({folder}, prefs.flag("sourceSub"));
        return runIntake(c.paths, context(), prefs, todolist);
    }
    IntakeResult load() { return load(media.path()); }

    // Writes the six files of a 5.1 set, one channel each. The tags are in name order, so at equal
    // start times the order here is also the job order, and the C file comes first and becomes the
    // set's parent.
    void surroundSet(const QString& group, double start = 0)
    {
        for (const char* tag : {"C", "L", "LFE", "Ls", "R", "Rs"})
            wav(group + "." + tag + ".wav", 1, start);
    }

    // Builds the display list afresh on each call, with stem mode read at that moment. The
    // pointers lead into records held by the list, so they must not be used after the list is
    // cleared.
    std::vector<ClipInfo*> rows() { return rowClips(displayList(todolist, prefs.flag("applytoother"))); }
    QStringList rowNames()
    {
        QStringList out;
        for (ClipInfo* c : rows())
            out << c->displayName();
        return out;
    }

    JobList todolist;
};

} // namespace

TEST(PartList, EveryPartMustOccur)
{
    // Parts may occur in any order: A and B are both found in xBxA, while xA fails for want of B.
    // With no parts there is nothing to miss, so "anything" matches.
    const struct {
        QStringList parts;
        const char* name;
        bool match;
    } cases[] = {
        {{"Show", ""}, "Show_DX", true},
        {{"Show", ""}, "Film_DX", false},
        {{}, "anything", true},
        {{""}, "", true},
        {{"A", "B"}, "xBxA", true},
        {{"A", "B"}, "xA", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkpartlistInName(c.parts, c.name), c.match) << c.name;
}

TEST(LayoutChannels, FirstWordNamesTheCount)
{
    // The word before the bracket decides, in upper or lower case. Dotted numbers agree with their
    // sum: 5.1 gives 6, and 7.1.2 gives 7 + 1 + 2 = 10. Quad is not a known word and gives 0.
    EXPECT_EQ(layoutChannels("Stereo (L R)"), 2);
    EXPECT_EQ(layoutChannels("stereo (L R)"), 2);
    EXPECT_EQ(layoutChannels("Mono"), 1);
    EXPECT_EQ(layoutChannels("5.1 ITU (L R C LFE Ls Rs)"), 6);
    EXPECT_EQ(layoutChannels("7.1 DTS1 (L C R Ls Rs Lr Rr LFE)"), 8);
    EXPECT_EQ(layoutChannels("7.1.2 PT (L C R Ls Rs Lsr Rsr LFE Lts Rts)"), 10);
    EXPECT_EQ(layoutChannels("Quad"), 0);
}

TEST_F(Grouping, KnownTagsComeFromTheInputMappings)
{
    const QStringList tags = knownChannelTags(prefs);
    QStringList unique = tags;
    unique.removeDuplicates();
    EXPECT_EQ(unique, (QStringList {"L", "R", "C", "LFE", "Ls", "Rs", "Rsl", "Rss", "Lts", "Rts"}));
    // The last mapping loaded stays in the working copy.
    EXPECT_EQ(prefs.get("inputmappingDict").size(), 10u);
}

TEST_F(Grouping, SixMonoFilesAreOneSurroundRow)
{
    surroundSet("Show_DX");
    const IntakeResult r = load();
    EXPECT_EQ(r.added, 6);
    EXPECT_TRUE(r.failures.empty());
    ASSERT_EQ(todolist.size(), 6u);
    ClipInfo& parent = *todolist[0];
    EXPECT_EQ(parent.fn, "Show_DX.C.wav");
    // The parent is a member of its own set and stands first, so children holds six entries rather
    // than five. The other five follow in list order with display switched off.
    ASSERT_EQ(parent.children.size(), 6u);
    EXPECT_EQ(parent.children.front(), &parent);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_FALSE(todolist[i]->display);
        EXPECT_EQ(parent.children[i], todolist[i].get());
    }
    ASSERT_EQ(rows().size(), 1u);
    const auto cells = rowTexts(parent, prefs);
    EXPECT_EQ(cells[ColFilename], "Show_DX");
    EXPECT_EQ(cells[ColChan], "6");
    EXPECT_EQ(cells[ColInputMapping], "5.1");
    EXPECT_EQ(cells[ColOutputMapping], "5.1 ITU (L R C LFE Ls Rs)");
    EXPECT_EQ(cells[ColKind], "Master");
    EXPECT_EQ(parent.outputmapping, (QPair<QString, QString>("5.1", "5.1 ITU (L R C LFE Ls Rs)")));
}

TEST_F(Grouping, AnIncompleteSetIsOneJobThatSaysWhatItLacks)
{
    // The layout told is the smallest one that has room for the tags. L, R and C would also fit
    // 7.1 and 7.1.2 but are told as 5.1, with 6 - 3 = 3 missing. Adding Lts moves the set to
    // 7.1.2, where four files leave 10 - 4 = 6 missing.
    const struct {
        QStringList tags; // file tags, written in this order
        QStringList inJobOrder;
        const char* layout;
        QStringList missing;
    } cases[] = {
        {{"L", "R", "C"}, {"C", "L", "R"}, "5.1", {"LFE", "Ls", "Rs"}},
        {{"L", "R", "C", "LFE", "Ls"}, {"C", "L", "LFE", "Ls", "R"}, "5.1", {"Rs"}},
        {{"L", "R", "C", "Lts"}, {"C", "L", "Lts", "R"}, "7.1.2", {"LFE", "Ls", "Rs", "Rsl", "Rss", "Rts"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString folder = QStringLiteral("case%1").arg(n++);
        todolist.clear();
        for (const QString& tag : c.tags)
            wav(folder + "/Mix." + tag + ".wav");
        const IntakeResult r = load(media.filePath(folder));
        ASSERT_EQ(todolist.size(), size_t(c.tags.size()));
        // One row for the set, holding every file; never measured, never delivered.
        ASSERT_EQ(rows().size(), 1u) << c.tags.join(" ").toStdString();
        const ClipInfo& set = *rows().front();
        EXPECT_EQ(set.memberCount(), c.tags.size());
        EXPECT_EQ(set.SourceError, verdict::IncompleteSet);
        EXPECT_TRUE(set.analyze_done);
        const auto cells = rowTexts(set, prefs);
        EXPECT_EQ(cells[ColFilename], "Mix");
        EXPECT_EQ(cells[ColChan], QString::number(c.tags.size()));
        EXPECT_EQ(cells[ColDeliver], "Not delivered");
        EXPECT_TRUE(jobRow(set, prefs).fatal);
        EXPECT_TRUE(jobRow(set, prefs).notDelivered.endsWith(incompleteSetText(*set.incomplete)));
        ASSERT_EQ(r.grouping.incompleteSets.size(), 1u);
        const IncompleteSet& told = r.grouping.incompleteSets.front();
        EXPECT_EQ(told.groupname, "Mix");
        EXPECT_EQ(told.tags, c.inJobOrder);
        EXPECT_EQ(told.layout, c.layout);
        EXPECT_EQ(told.missing, c.missing);
    }
}

TEST_F(Grouping, CompleteSetsAreNotTold)
{
    surroundSet("Show_DX");
    // L and R also belong to larger layouts, but the pair fills the stereo one exactly, so it
    // counts as complete and is not reported as a 5.1 set lacking four files.
    wav("Stereo.L.wav");
    wav("Stereo.R.wav");
    EXPECT_TRUE(load().grouping.incompleteSets.empty());
}

TEST_F(Grouping, IncompleteSetsAreToldInOneBox)
{
    IncompleteSet five {"/m", "Mix", {"C", "L", "LFE", "Ls", "R"}, "5.1", {"Rs"}};
    EXPECT_EQ(incompleteSetsMessage({five}),
        "This multi-mono set is incomplete, so none of its files is measured or delivered:\n"
        "\n" + QDir::toNativeSeparators("/m/Mix")
            + ": 5 files (C, L, LFE, Ls, R); lacks Rs for 5.1.\n"
              "\nTo deliver a set, add its missing files and load the folder again.");
    IncompleteSet odd {"/m", "Odd", {"L", "L2"}, "", {}};
    const QString two = incompleteSetsMessage({five, odd});
    EXPECT_TRUE(two.startsWith("These 2 multi-mono sets are incomplete, so none of their files"))
        << two.toStdString();
    EXPECT_TRUE(two.contains("Odd: 2 files (L, L2); no channel mapping takes these tags as one set."))
        << two.toStdString();
}

TEST_F(Grouping, AnIncompleteStemSetIsNeitherMatchedNorHidden)
{
    // In stem mode an incomplete set follows no master, and the orphan policy
    // "Ignore" does not hide it: it is shown, refused.
    prefs.setFlag("applytoother", true);
    prefs.setText("orphanpolicy", "Ignore");
    wav("Show_PM_Nearfield.wav");
    wav("Show_DX.L.wav");
    wav("Show_DX.R.wav");
    wav("Show_DX.C.wav");
    load();
    QStringList kinds;
    for (ClipInfo* row : rows())
        kinds << row->displayName() + "=" + roleText(row->isStemMaster) + "/"
                + rowTexts(*row, prefs)[ColDeliver];
    // Both are masters and so stand in job order, DX before PM. A stem would be listed below its
    // master, which would put Show_DX second.
    EXPECT_EQ(kinds, (QStringList {"Show_DX=Master/Not delivered", "Show_PM_Nearfield=Master/ToDo"}));
}

TEST_F(Grouping, GroupsBreakOnFolderAndName)
{
    wav("a/M.L.wav");
    wav("a/M.R.wav");
    wav("b/M.L.wav");
    wav("b/M.R.wav");
    // "alt" is no channel tag, so this file joins no set and has no children, yet the displayed
    // name still stops at the dot before it.
    wav("b/Show.alt.wav");
    load();
    EXPECT_EQ(rowNames(), (QStringList {"M", "M", "Show"}));
    for (ClipInfo* row : rows())
        EXPECT_EQ(row->children.size(), row->fn.contains("alt") ? 0u : 2u);
    EXPECT_EQ(rows()[0]->inputmapping, "2.0");
}

TEST_F(Grouping, StemModeRolesAndOrphans)
{
    prefs.setFlag("applytoother", true);
    surroundSet("Show_PM_Nearfield");
    surroundSet("Show_DX");
    wav("Show_MX.wav", 2);
    EXPECT_EQ(load().grouping.ignoredOrphans, 0);

    // Job order by name at equal starts: DX set, MX, PM set.
    ASSERT_EQ(todolist.size(), 13u);
    // The six DX files and the one MX file come first, so the master's parent sits at 6 + 1 = 7.
    // myStemMaster stores this position, so reordering the list after the pass would leave it
    // pointing at another record.
    const int master = 7;
    EXPECT_EQ(todolist[master]->fn, "Show_PM_Nearfield.C.wav");
    EXPECT_EQ(todolist[0]->isStemMaster, Role::Stem);
    EXPECT_EQ(todolist[0]->myStemMaster, master);
    EXPECT_TRUE(todolist[0]->analyze_done);
    // MX is one two-channel file and the master a set of six, so the shared name part Show is not
    // enough to make it a stem.
    EXPECT_EQ(todolist[6]->isStemMaster, Role::Orphan);
    EXPECT_EQ(todolist[6]->FatalError, 99);
    EXPECT_EQ(rowNames(), (QStringList {"Show_PM_Nearfield", "Show_DX", "Show_MX"}));
    QStringList kinds;
    for (ClipInfo* c : rows())
        kinds << rowTexts(*c, prefs)[ColKind];
    EXPECT_EQ(kinds, (QStringList {"Master", "Stem", "Orphan"}));
    EXPECT_EQ(rowTexts(*todolist[0], prefs)[ColDeliver], "Follow Master");
    EXPECT_EQ(rowColour(*todolist[master]), (Rgb {0, 0, 60}));
    EXPECT_EQ(rowColour(*todolist[0]), (Rgb {0, 60, 0}));
    EXPECT_EQ(rowColour(*todolist[6]), (Rgb {100, 40, 40}));

    // The hidden members of the stem set are orphans too; "Ignore" hides and counts them.
    prefs.setText("orphanpolicy", "Ignore");
    const GroupOutcome ignored = checkforgroup(todolist, prefs);
    // One MX file plus the five hidden members of the DX set; the set's parent is a stem and is
    // not counted.
    EXPECT_EQ(ignored.ignoredOrphans, 6);
    EXPECT_EQ(orphanMessage(ignored.ignoredOrphans),
        "6 Orphan files were found,\nbut ignored due to Orphan policy in Stem settings.");
    EXPECT_EQ(rowNames(), (QStringList {"Show_PM_Nearfield", "Show_DX"}));
    EXPECT_EQ(todolist[6]->FatalError, 101);
    EXPECT_TRUE(todolist[6]->analyze_done);

    prefs.setText("orphanpolicy", "Pass trough");
    EXPECT_EQ(checkforgroup(todolist, prefs).ignoredOrphans, 0);
    // Ignore and Pass trough leave the same code, 101, so the code alone does not tell whether an
    // orphan is hidden. Under the policy in force at the load it was 99.
    EXPECT_EQ(todolist[6]->FatalError, 101);
    EXPECT_EQ(rowTexts(*todolist[6], prefs)[ColDeliver], "Pass trough");
    EXPECT_EQ(rowTexts(*todolist[6], prefs)[ColStatus], "NA");
}

// Ep1 occurs in Ep10_DX too: the stem goes with the master it matches most
// specifically, not with the last one in job order.
TEST_F(Grouping, StemsFollowTheMostSpecificMaster)
{
    prefs.setFlag("applytoother", true);
    // Twelve episodes make the short name ambiguous: Ep1 is contained in Ep10, Ep11 and Ep12.
    // Ep10_DX matches the masters of both Ep1 and Ep10 and has to go to Ep10, whose part is
    // longer.
    for (int ep = 1; ep <= 12; ++ep) {
        const QString show = QStringLiteral("Ep%1").arg(ep);
        wav(show + "_PM_Nearfield.wav", 2);
        for (const char* stem : {"_DX", "_MX", "_FX"})
            wav(show + stem + ".wav", 2);
    }
    // A true tie (parts of equal length) keeps the job order: the last wins.
    wav("AB_PM_Nearfield.wav", 2);
    wav("XY_PM_Nearfield.wav", 2);
    // Holds both AB and XY, two characters each, so length cannot decide and the later master, XY,
    // is taken.
    wav("AB_XY_DX.wav", 2);
    load();
    int stems = 0;
    for (const auto& c : todolist) {
        if (c->isStemMaster != Role::Stem)
            continue;
        ++stems;
        ASSERT_GE(c->myStemMaster, 0) << c->fn.toStdString();
        const QString master = todolist[size_t(c->myStemMaster)]->basename;
        if (c->basename == "AB_XY_DX") {
            EXPECT_EQ(master, "XY_PM_Nearfield");
        } else {
            EXPECT_EQ(master, c->basename.section('_', 0, 0) + "_PM_Nearfield") << c->fn.toStdString();
        }
    }
    // Three stems for each of 12 episodes, plus AB_XY_DX: 12 * 3 + 1 = 37. The total also catches
    // stems that ended as orphans, which the loop skips.
    EXPECT_EQ(stems, 37);
}

TEST_F(Grouping, OneIgnoredOrphanIsSingular)
{
    prefs.setFlag("applytoother", true);
    prefs.setText("orphanpolicy", "Ignore");
    surroundSet("Show_PM_Nearfield");
    wav("Show_MX.wav", 2);
    EXPECT_EQ(load().grouping.ignoredOrphans, 1);
    EXPECT_EQ(
        orphanMessage(1), "1 Orphan file was found,\nbut ignored due to Orphan policy in Stem settings.");
}

TEST_F(Grouping, ExceptionRule)
{
    prefs.setFlag("applytoother", true);
    prefs.setFlag("nocorrectionif", true);
    wav("Show_Theatrical_PM_Nearfield.wav", 2);
    wav("Show_PM_Nearfield.wav", 2);
    wav("Show_Theatrical_DX.wav", 2);
    load();
    ASSERT_EQ(todolist.size(), 3u);
    const ClipInfo& master = *todolist[0];
    const ClipInfo& stemException = *todolist[1];
    const ClipInfo& exception = *todolist[2];
    EXPECT_EQ(master.fn, "Show_PM_Nearfield.wav");
    EXPECT_EQ(master.isStemMaster, Role::Master);
    EXPECT_EQ(exception.isStemMaster, Role::Exception);
    EXPECT_EQ(exception.FatalError, 100);
    EXPECT_TRUE(exception.analyze_done);
    // An exception matched to a master keeps its role but is listed under it.
    EXPECT_EQ(stemException.isStemMaster, Role::Exception);
    // Show_Theatrical_PM_Nearfield would be the closer match by name, but as an exception it is no
    // candidate, so this file is listed under the master at position 0.
    EXPECT_EQ(stemException.myStemMaster, 0);
    EXPECT_EQ(rowColour(exception), (Rgb {110, 90, 0}));
    EXPECT_EQ(rowTexts(exception, prefs)[ColDeliver], "Pass trough");

    // Without stem mode everyone is a master, exceptions keep their code.
    prefs.setFlag("applytoother", false);
    checkforgroup(todolist, prefs);
    EXPECT_EQ(roles(todolist), (QStringList {"Master", "Master", "Master"}));
    EXPECT_EQ(exception.FatalError, 100);

    // The "does NOT contain" rule.
    prefs.setText("nocorrection", "");
    prefs.setText("nocorrection_if_not", "_PM_");
    checkforgroup(todolist, prefs);
    // The two PM files contain the text and get 99; the DX file lacks it and gets 100. For the
    // Theatrical PM file this reverses the code it had before.
    EXPECT_EQ(master.FatalError, 99);
    EXPECT_EQ(stemException.FatalError, 100);
    EXPECT_EQ(exception.FatalError, 99);
}

TEST_F(Grouping, FrameRatesFromNames)
{
    // Drop-frame and plain markers are told apart: 29.97dffps gives 29.97d, 29.97fps gives 29.97.
    // With two rates in a name one is still returned, 24 for 24fps_25fps.
    const struct {
        const char* name;
        const char* rate;
    } cases[] = {
        {"Clip_29.97dffps", "29.97d"},
        {"Clip_59.94fps", "59.94"},
        {"Clip_23.976fps", "23.976"},
        {"Clip_25fps", "25"},
        {"Clip", "unknown"},
        {"Clip_24fps_25fps", "24"},
        {"Clip_29.97fps", "29.97"},
        {"Clip_60fps", "60"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameRateFromName(c.name, prefs), c.rate) << c.name;
    EXPECT_EQ(frameRateFromName("Clip" + prefs.text("fps5994d"), prefs), "59.94d");

    // An emptied marker names no rate instead of every rate.
    prefs.setText("fps23976", "");
    EXPECT_EQ(frameRateFromName("Clip", prefs), "unknown");

    wav("Clip_29.97dffps.wav");
    wav("Clip_59.94fps.wav");
    load();
    EXPECT_EQ(todolist[0]->fnfps, "29.97d");
    EXPECT_EQ(todolist[1]->fnfps, "59.94");
}

TEST_F(Grouping, JobOrderFollowsStartTime)
{
    // Start time comes before name: a.wav starts at 10 and goes last, while b.wav and c.wav tie at
    // 5 and fall back to name order.
    wav("a.wav", 2, 10);
    wav("b.wav", 2, 5);
    wav("c.wav", 2, 5);
    load();
    ASSERT_EQ(todolist.size(), 3u);
    EXPECT_EQ(todolist[0]->fn, "b.wav");
    EXPECT_EQ(todolist[1]->fn, "c.wav");
    EXPECT_EQ(todolist[2]->fn, "a.wav");
    EXPECT_DOUBLE_EQ(todolist[2]->startSecs, 10.0);
}

TEST_F(Grouping, MatchingNeedsEqualChannelAndMemberCounts)
{
    prefs.setFlag("applytoother", true);
    // Pushed records keep this order, since groupClips does not sort them; the positions checked
    // below rely on it.
    todolist.push_back(record("/m/Film_PM_Nearfield.wav", 2));
    todolist.push_back(record("/m/Film_DX.wav", 2));
    todolist.push_back(record("/m/Film_FX.wav", 1));
    todolist.push_back(record("/m/Other_DX.wav", 2));
    todolist.push_back(record("/m/Film_MX.mov", 2));
    groupClips(todolist, prefs, knownChannelTags(prefs));
    // Film_FX has one channel against the master's two, and Other_DX lacks the name part Film, so
    // both end as orphans. Film_DX fits in name and in channel count.
    EXPECT_EQ(roles(todolist), (QStringList {"Master", "Stem", "Orphan", "Orphan", "Master"}));
    EXPECT_EQ(todolist[1]->myStemMaster, 0);
    // A video whose name holds the master's parts is matched, then made a master
    // that keeps the position: it is listed under the master and on its own.
    EXPECT_EQ(todolist[4]->myStemMaster, 0);
    EXPECT_TRUE(todolist[4]->analyze_done);
    const auto list = displayList(todolist, true);
    EXPECT_EQ(std::count(list.begin(), list.end(), todolist[4].get()), 2);
    EXPECT_EQ(list[0], todolist[0].get());
    EXPECT_EQ(list[1], todolist[1].get());
    EXPECT_EQ(list[2], todolist[4].get());

    // An empty master marker makes everyone a master and matches nothing.
    prefs.setText("measureonly", "");
    groupClips(todolist, prefs, {});
    EXPECT_EQ(roles(todolist), (QStringList {"Master", "Master", "Master", "Master", "Master"}));
    // -1 means no master. Positions 1 and 4 held 0 after the pass before, so this also checks that
    // old links are cleared.
    for (const auto& c : todolist)
        EXPECT_EQ(c->myStemMaster, -1);
}

TEST_F(Grouping, LastMatchingMasterWins)
{
    prefs.setFlag("applytoother", true);
    prefs.setText("measureonly", "_PM");
    todolist.push_back(record("/m/A_PM.wav", 2));
    todolist.push_back(record("/m/A_PM_alt.wav", 2));
    todolist.push_back(record("/m/A_DX.wav", 2));
    groupClips(todolist, prefs, {});
    // Parts of "A_PM": ["A", ""], of "A_PM_alt": ["A", "_alt"]; only the first matches A_DX.
    EXPECT_EQ(todolist[2]->myStemMaster, 0);
    // A_alt_DX contains the parts of both masters. The second is later in the list and has the
    // longer parts, so it is chosen on either count.
    todolist.push_back(record("/m/A_alt_DX.wav", 2));
    groupClips(todolist, prefs, {});
    EXPECT_EQ(todolist[3]->myStemMaster, 1);
}

TEST_F(Grouping, PassResetsStateButKeepsMeasurements)
{
    todolist.push_back(record("/m/a.wav", 2));
    ClipInfo& c = *todolist[0];
    // Values as an earlier analysis, delivery or grouping could leave them. The pass has to clear
    // those that describe progress or refusal, or a regrouped job would still look finished.
    c.I = -23.0;
    c.FatalError = 3;
    c.analyze_done = true;
    c.render_done = RenderState::Done;
    c.SourceError = 11;
    c.inputmapping = "5.1";
    c.outputmapping = {"5.1", "5.1"};
    groupClips(todolist, prefs, {});
    EXPECT_EQ(c.FatalError, 99);
    EXPECT_FALSE(c.analyze_done);
    EXPECT_EQ(c.render_done, RenderState::ToDo);
    EXPECT_EQ(c.SourceError, 0);
    EXPECT_EQ(c.I, -23.0);
    EXPECT_EQ(c.inputmapping, "stereo (L R)");
    EXPECT_EQ(c.outputmapping, (QPair<QString, QString>("2.0", "stereo (L R)")));
    todolist[0]->numchan = 1;
    groupClips(todolist, prefs, {});
    // One channel gets no input mapping: the field becomes empty, and the table cell supplies the
    // word Mono.
    EXPECT_EQ(c.inputmapping, "");
    EXPECT_EQ(rowTexts(c, prefs)[ColInputMapping], "Mono");
}

TEST_F(Grouping, VideoMappings)
{
    // Both videos meet a stereo mapping. One channel does not fill it, so the .mov is refused with
    // code 11 and marked as analysed; two channels do, so the .mp4 stays a normal master.
    todolist.push_back(record("/m/film.mov", 1));
    todolist.push_back(record("/m/film.mp4", 2));
    groupClips(todolist, prefs, {});
    const ClipInfo& mono = *todolist[0];
    const ClipInfo& stereo = *todolist[1];
    EXPECT_EQ(mono.SourceError, 11);
    EXPECT_TRUE(mono.analyze_done);
    EXPECT_EQ(
        rowTexts(mono, prefs)[ColDeliver], "Not delivered"); // refused, with its reason, by a delivery pass
    EXPECT_EQ(rowColour(mono), (Rgb {200, 20, 20}));
    EXPECT_EQ(stereo.SourceError, 0);
    EXPECT_EQ(stereo.inputmapping, "Stereo (L R)");
    EXPECT_EQ(stereo.outputmapping, (QPair<QString, QString>("Stereo", "Stereo (L R)")));
    EXPECT_EQ(stereo.isStemMaster, Role::Master);
}

TEST_F(Grouping, RunsOfTaggedFiles)
{
    const QStringList tags = knownChannelTags(prefs);
    // Returns one entry per row as file name and number of children, in display order. A set
    // counts its parent, so a pair reads A.L.wav:2, while a file on its own reads 0. The list is
    // cleared on each call, so the cases do not mix.
    const auto rowsOf = [&](std::initializer_list<const char*> paths) {
        todolist.clear();
        for (const char* p : paths)
            todolist.push_back(record(p));
        groupClips(todolist, prefs, tags);
        QStringList out;
        for (ClipInfo* c : rows())
            out << QString("%1:%2").arg(c->fn).arg(c->children.size());
        return out;
    };
    // Untagged WAV files and videos neither join nor break a run.
    EXPECT_EQ(rowsOf({"/m/A.L.wav", "/m/B.wav", "/m/clip.mov", "/m/A.R.wav"}),
        (QStringList {"A.L.wav:2", "B.wav:0", "clip.mov:0"}));
    // Another tagged group in between starts a new run each time (rows in name order).
    EXPECT_EQ(rowsOf({"/m/A.L.wav", "/m/Z.L.wav", "/m/A.R.wav"}),
        (QStringList {"A.L.wav:0", "A.R.wav:0", "Z.L.wav:0"}));
    // Tags are compared as written.
    EXPECT_EQ(rowsOf({"/m/A.l.wav", "/m/A.r.wav"}), (QStringList {"A.l.wav:0", "A.r.wav:0"}));
    // The same names in two folders are two groups.
    EXPECT_EQ(rowsOf({"/m/A.L.wav", "/m/A.R.wav", "/n/A.L.wav", "/n/A.R.wav"}),
        (QStringList {"A.L.wav:2", "A.L.wav:2"}));
    // 7.1 with the factory tags.
    EXPECT_EQ(rowsOf({"/m/S.C.wav", "/m/S.L.wav", "/m/S.LFE.wav", "/m/S.Ls.wav", "/m/S.R.wav", "/m/S.Rs.wav",
                  "/m/S.Rsl.wav", "/m/S.Rss.wav"}),
        (QStringList {"S.C.wav:8"}));
    EXPECT_EQ(todolist[0]->inputmapping, "7.1");
    EXPECT_EQ(rowTexts(*todolist[0], prefs)[ColChan], "8");
}

TEST_F(Grouping, StemMembersMustMatchTheMastersShape)
{
    prefs.setFlag("applytoother", true);
    const QStringList tags = knownChannelTags(prefs);
    // Positions used below: 0 and 1 are the master pair, 2 to 7 the DX set, 8 and 9 the MX pair,
    // 10 the single FX file.
    for (const char* p : {"/m/F_PM_Nearfield.L.wav", "/m/F_PM_Nearfield.R.wav", "/m/F_DX.C.wav",
             "/m/F_DX.L.wav", "/m/F_DX.LFE.wav", "/m/F_DX.Ls.wav", "/m/F_DX.R.wav", "/m/F_DX.Rs.wav",
             "/m/F_MX.L.wav", "/m/F_MX.R.wav", "/m/F_FX.wav"})
        todolist.push_back(record(p));
    groupClips(todolist, prefs, tags);
    // Stereo master: the stereo pair of mono files follows it, the 5.1 set and the single file do not.
    EXPECT_EQ(todolist[0]->isStemMaster, Role::Master);
    EXPECT_EQ(todolist[1]->isStemMaster, Role::Master); // a hidden member of the master set
    EXPECT_EQ(todolist[8]->isStemMaster, Role::Stem);
    EXPECT_EQ(todolist[8]->myStemMaster, 0);
    EXPECT_EQ(todolist[2]->isStemMaster, Role::Orphan);
    EXPECT_EQ(todolist[10]->isStemMaster, Role::Orphan);
    // Hidden members of a stem set are left without a master and end as orphans.
    EXPECT_EQ(todolist[9]->isStemMaster, Role::Orphan);
    EXPECT_FALSE(todolist[9]->display);
    // The master comes first, then its stem, then the orphans in list order; hidden members get no
    // row of their own.
    EXPECT_EQ(rowNames(), (QStringList {"F_PM_Nearfield", "F_MX", "F_DX", "F_FX"}));
}
