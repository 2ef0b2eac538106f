// Short files measured several to an ffmpeg run give what one run each gives,
// byte for byte: the log and marker files, the verdicts and measured values, the
// messages; a bad file in a batch fails alone, and its neighbours as they would.
#include "measure/loudnessseries.h"
#include "pass/launcher.h"
#include "passfixture.h"
#include "support/foldersnapshot.h"
#include "util/numtext.h"

namespace {

// The real ffmpeg, each argument list kept.
class RecordedLauncher : public Launcher {
public:
    // The list is kept by reference and shared by all launchers of one run, so it has to outlive
    // each start made through them.
    explicit RecordedLauncher(QStringList& starts)
        : m_starts(starts)
        , m_real(defaultLauncher())
    {
        // As a child, the real launcher is destroyed together with this wrapper. Its three signals
        // are passed on below, because the runner listens to the wrapper and would otherwise hear
        // nothing of the process.
        m_real->setParent(this);
        connect(m_real, &Launcher::readyRead, this, &Launcher::readyRead);
        connect(m_real, &Launcher::finished, this, &Launcher::finished);
        connect(m_real, &Launcher::failedToStart, this, &Launcher::failedToStart);
    }
    void start(const QString& program, const QStringList& args) override
    {
        // Noted before the start, so a process that fails to start is still on the list. Joining
        // with blanks lets the tests look for an option and its value as one piece of text, such
        // as "-map_metadata 3".
        m_starts << args.join(' ');
        m_real->start(program, args);
    }
    void write(const QByteArray& data) override { m_real->write(data); }
    QByteArray readAll() override { return m_real->readAll(); }
    void stop(const QByteArray& request, int graceMs) override { m_real->stop(request, graceMs); }
    void kill() override { m_real->kill(); }
    bool running() const override { return m_real->running(); }
    bool waitForFinished(int ms) override { return m_real->waitForFinished(ms); }

private:
    QStringList& m_starts;
    Launcher* m_real;
};

QString batchValueText(const std::optional<double>& value)
{
    return value ? numtext::shortest(*value) : QStringLiteral("NA");
}

// Everything an analysis leaves on an entry, as text.
QString batchEntryState(const ClipInfo& clip)
{
    QString text = clip.fn + (clip.analyze_done ? " done" : " not done") + " I=" + batchValueText(clip.I)
        + " LRA=" + batchValueText(clip.LRA) + " TP=" + batchValueText(clip.TP)
        + " offset=" + batchValueText(clip.offset) + " thresh=" + clip.thresh
        + " code=" + QString::number(clip.FatalError) + (clip.peakOnly ? " peakOnly" : "");
    if (const auto& l = clip.sourceLoudness)
        text += " source=" + batchValueText(l->loudnessValue) + "/" + batchValueText(l->loudnessRange) + "/"
            + batchValueText(l->maxTruePeakLevel) + "/" + batchValueText(l->maxMomentaryLoudness) + "/"
            + batchValueText(l->maxShortTermLoudness);
    if (clip.series) {
        for (const LoudnessPoint& p : clip.series->points)
            text += QString(" %1:%2:%3").arg(double(p.t)).arg(p.M).arg(p.S);
        for (const qint16 peak : clip.series->peaks)
            text += " p" + QString::number(peak);
        text += " marks=" + QString::number(clip.series->marks.size());
    }
    return text;
}

// One call of measure() copied into plain values, since the next call clears the list and replaces
// the host and the runner.
struct BatchOutcome {
    QMap<QString, QByteArray> files; // the source folder: sources, logs, markers
    QStringList entries, warnings, opened, starts;
    std::vector<PassEnd> ends;
};

// SetUp makes the sources once for a test; measure() may then run over them repeatedly, because it
// resets the list, the host, the runner and the text files but leaves the sound files alone.
class BatchPass : public PassTest {
protected:
    QString a, b, bad, over, tail, movie;

    void SetUp() override
    {
        PassTest::SetUp();
        prefs->setFlag("exportLocators", true);
        a = makeStereo("A.wav", 3.4);
        b = makeInterleaved("B.wav", {"L", "R", "C", "LFE", "Ls", "Rs"}, 1.5);
        bad = src.filePath("X.wav");
        QFile garbage(bad);
        EXPECT_TRUE(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        over = makeOver("F.wav");
        // The set in one ffmpeg run: each file's own tone level tells the channels apart.
        const QStringList tags {"L", "R", "C", "LFE", "Ls", "Rs"};
        // asplit gives six copies of one sine, [s0] to [s5]. The first arg() fills both places
        // marked %1 and the second fills %2, so for i = 0 the added piece is ";[s0]volume=" plus
        // the level of L plus "dB[c0]".
        QString graph = "asplit=6[s0][s1][s2][s3][s4][s5]";
        for (int i = 0; i < 6; ++i)
            graph += QString(";[s%1]volume=%2dB[c%1]").arg(i).arg(levels().at(tags[i]));
        QStringList args {
            "-f", "lavfi", "-i", "sine=f=500:d=1.2:sample_rate=48000", "-filter_complex", graph};
        // ffmpeg applies output options to the next output file alone, so codec, bext flag and
        // time reference are repeated for all six. 48000 samples at 48000 Hz put the start at one
        // second.
        for (int i = 0; i < 6; ++i)
            args << "-map" << QString("[c%1]").arg(i) << "-c:a"
                 << "pcm_s24le"
                 << "-write_bext"
                 << "1"
                 << "-metadata"
                 << "time_reference=48000" << src.filePath("C." + tags[i] + ".wav");
        ffmpegOut(args);
        tail = makeStereo("G.wav", 1.73, "-40dB", 0);
        movie = makeMovie("D.mov", 1, "64x48");
    }

    // The set made above, grouped under its first file as grouping does.
    void addSet()
    {
        std::vector<ClipInfo*> members;
        for (const QString tag : {"L", "R", "C", "LFE", "Ls", "Rs"})
            members.push_back(&addClip(src.filePath("C." + tag + ".wav")));
        ClipInfo& head = *members.front();
        // The head is also the first of its own children: six entries in the list, six children,
        // and one entry shown once the loop has hidden members 1 to 5.
        head.children = members;
        for (size_t i = 1; i < members.size(); ++i)
            members[i]->display = false;
        head.inputmapping = prefs->mapText("inputmapping", "6");
        head.outputmapping = {prefs->mapText("outputmapping", "6"), prefs->mapText("polyOutputName", "6")};
    }

    // The folder measured in two passes, the bad file in the middle of the
    // first batch; the second pass after it is taken off the list.
    BatchOutcome measure(bool batching, int jobs, bool all)
    {
        // Logs and markers of the call before are text files beside the sources. They go first, so
        // that the snapshot taken at the end holds what this call wrote and nothing older.
        for (const QString& name : QDir(src.path()).entryList({"*.txt"}, QDir::Files))
            QFile::remove(src.filePath(name));
        todolist.clear();
        host = ScriptedHost();
        host.folder = out.path();
        BatchOutcome outcome;
        // A new runner for each call; its factory hands each launcher the same list, so starts
        // holds the command lines in the order they were started, also with two jobs.
        runner = std::make_unique<Runner>(todolist, *prefs, host,
            [&outcome]() -> Launcher* { return new RecordedLauncher(outcome.starts); });
        runner->setJobs(jobs);
        runner->setBatching(batching);
        addClip(a);
        addUnreadable(bad, 2, 2);
        addClip(b);
        addClip(over);
        if (all)
            addSet();
        addClip(tail);
        if (all)
            addMovie(movie);

        runPass("analyze");
        const auto failing = std::find_if(
            todolist.begin(), todolist.end(), [this](const auto& clip) { return clip->fullpath == bad; });
        EXPECT_NE(failing, todolist.end());
        if (failing != todolist.end()) {
            // Its state is noted before the entry is erased, as the loop after the second pass no
            // longer meets it. So entries starts with the bad file and continues with the rest in
            // list order.
            outcome.entries << batchEntryState(**failing);
            todolist.erase(failing);
        }
        runPass("analyze");

        outcome.files = folderSnapshot(src.path());
        for (const auto& clip : todolist)
            outcome.entries << batchEntryState(*clip);
        outcome.warnings = host.warnings;
        outcome.opened = host.opened;
        outcome.ends = host.ends;
        return outcome;
    }
};

} // namespace

TEST_F(BatchPass, ShortFilesSharingRunsGiveWhatOneRunEachGives)
{
    struct Case {
        const char* skipstart;
        const char* skipend;
        int jobs;
        bool all; // the set and the video too, which run alone
    };
    for (const Case c : {Case {"0", "0", 2, true}, Case {"0.3", "0.45", 1, false}}) {
        SCOPED_TRACE(std::string("skip ") + c.skipstart + "/" + c.skipend);
        prefs->setText("skipstart", c.skipstart);
        prefs->setText("skipend", c.skipend);
        const BatchOutcome single = measure(false, c.jobs, c.all);
        const BatchOutcome batched = measure(true, c.jobs, c.all);

        // One run each really ran alone, and the batches really shared runs:
        // the bad file's batch failed and each of its files ran again alone.
        for (const QString& start : single.starts)
            EXPECT_FALSE(start.contains("ebur128@")) << start.toStdString();
        // ffmpeg lets a filter instance carry a name after an @. The name tv1 is taken as the sign
        // of a second file in the run, counted from tv0; the path tells whether this file was
        // among the inputs.
        const auto shared = [&batched](const QString& path) {
            return std::count_if(batched.starts.begin(), batched.starts.end(),
                [&path](const QString& s) { return s.contains("ebur128@tv1") && s.contains(path); });
        };
        EXPECT_GE(shared(bad), 1);
        EXPECT_GE(std::count_if(batched.starts.begin(), batched.starts.end(),
                      [](const QString& s) { return s.contains("ebur128@tv1"); }),
            2); // one batch went well
        EXPECT_TRUE(std::any_of(batched.starts.begin(), batched.starts.end(),
            [this](const QString& s) { return !s.contains("ebur128@") && s.contains(bad); }));

        // The extra parentheses keep the commas in the braces from being read as macro arguments.
        // Failed comes from the first pass, Done from the second, when the bad file is off the
        // list.
        EXPECT_EQ(batched.ends, (std::vector<PassEnd> {PassEnd::Failed, PassEnd::Done}));
        EXPECT_EQ(batched.ends, single.ends);
        ASSERT_EQ(batched.warnings.size(), 1) << batched.warnings.join('\n').toStdString();
        EXPECT_TRUE(batched.warnings.front().contains("X.wav"));
        EXPECT_EQ(batched.warnings, single.warnings);
        EXPECT_EQ(batched.opened, single.opened);
        EXPECT_EQ(batched.entries, single.entries);
        // keys() is sorted, so the comparison does not depend on the order of writing. It also
        // finds a file that batching alone produced, which the loop below, going through the names
        // of single, would pass over.
        EXPECT_EQ(batched.files.keys(), single.files.keys());
        // Two folders equally without markers would also compare equal; this rules that out.
        EXPECT_TRUE(batched.files.contains("F_Markers.txt"));
        for (const QString& name : single.files.keys())
            EXPECT_EQ(batched.files.value(name), single.files.value(name)) << name.toStdString();
    }
}

namespace {

// Filled by deliver() as BatchOutcome is by measure(), except that starts leaves out the analysis.
struct RenderOutcome {
    QMap<QString, QByteArray> files; // the output folder: deliveries, report, manifest
    QStringList entries, warnings, starts;
    std::vector<PassEnd> ends;
};

// Like BatchPass, but two folders are involved: the sources stay, while deliver() empties the
// output folder before each use.
class BatchRender : public PassTest {
protected:
    QString a, b, over, tail, movie;

    void SetUp() override
    {
        PassTest::SetUp();
        // Tags of their own: each delivery must carry its source's, not its neighbour's.
        a = src.filePath("A.wav");
        ffmpegOut({"-f", "lavfi", "-i", "sine=f=1000:d=3.4:sample_rate=48000", "-filter_complex",
            "[0:0]volume=-12dB,pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata",
            "time_reference=4800000", "-metadata", "title=Spot A", "-metadata", "description=First spot", a});
        b = makeInterleaved("B.wav", {"L", "R", "C", "LFE", "Ls", "Rs"}, 1.5);
        over = makeOver("F.wav");
        tail = src.filePath("G.wav");
        // Unlike A, G has 44100 Hz and 16 bits, and its channels differ: the factor 0.5 puts the
        // right one about 6 dB below the left.
        ffmpegOut({"-f", "lavfi", "-i", "sine=f=700:d=1.73:sample_rate=44100", "-filter_complex",
            "[0:0]volume=-40dB,pan=stereo|c0=c0|c1=0.5*c0", "-c:a", "pcm_s16le", "-metadata", "title=Spot G",
            tail});
        makeStereo("H.wav", 2.2, "-20dB", 96000);
        makeStereo("I.wav", 1.1, "-18dB", 0);
        movie = makeMovie("D.mov", 1, "64x48");
    }

    // The folder analysed, then delivered; with `failB` B's work file is taken
    // by a folder, so its render fails in the middle of a batch.
    RenderOutcome deliver(bool batching, int jobs, bool failB)
    {
        // Subfolders and hidden names count too: multi-mono sets and the blocking folders made
        // below are directories, and a work file's name starts with a dot. What stayed behind
        // would be skipped or compared as if this call had written it.
        for (const QString& name :
            QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString path = out.filePath(name);
            EXPECT_TRUE(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        }
        todolist.clear();
        host = ScriptedHost();
        host.folder = out.path();
        RenderOutcome outcome;
        runner = std::make_unique<Runner>(todolist, *prefs, host,
            [&outcome]() -> Launcher* { return new RecordedLauncher(outcome.starts); });
        runner->setJobs(jobs);
        runner->setBatching(batching);
        addClip(a);
        addClip(b);
        addClip(over);
        addClip(tail);
        addClip(src.filePath("H.wav"));
        addClip(src.filePath("I.wav"));
        addMultiMono("C", 1.2);
        addMovie(movie);
        runPass("analyze");
        // Set after the analysis, it puts a folder where B's work file belongs, so ffmpeg cannot
        // open that file for writing. Entries other than B return at once.
        host.onRender = [this, failB](const ClipInfo& entry, const QStringList& outputs) {
            if (!failB || entry.fullpath != b)
                return;
            for (const QString& output : outputs)
                EXPECT_TRUE(QDir().mkpath(partialName(output)));
        };
        // The analysis has filled this list with its own command lines; without the clearing they
        // would be searched as renders.
        outcome.starts.clear();
        runPass("render");

        outcome.files = deliveredFiles(out.path());
        for (const auto& clip : todolist) {
            // Fields are parted by one blank: name, render_done, delivery, reason, files. An empty
            // reason therefore leaves two blanks in a row, which the pattern for I.wav in the test
            // counts on.
            outcome.entries << clip->fn + " " + QString::number(int(clip->render_done)) + " "
                    + QString::number(int(clip->delivery)) + " " + clip->deliveryReason + " "
                    + clip->delivered.join(',')
                    + (clip->deliveredGain ? " gain " + numtext::shortest(*clip->deliveredGain) : QString());
            if (const auto& l = clip->deliveredLoudness)
                outcome.entries.last() += " measured " + batchValueText(l->loudnessValue) + "/"
                    + batchValueText(l->loudnessRange) + "/" + batchValueText(l->maxTruePeakLevel) + "/"
                    + batchValueText(l->maxMomentaryLoudness) + "/" + batchValueText(l->maxShortTermLoudness);
        }
        outcome.warnings = host.warnings;
        outcome.ends = host.ends;
        return outcome;
    }
};

} // namespace

TEST_F(BatchRender, ShortRendersSharingRunsDeliverWhatOneRunEachDelivers)
{
    prefs->setFlag("exportLocators", false);
    struct Case {
        const char* format;
        int jobs;
        bool failB;
        bool verify; // with skips, which the measurement of what was written keeps
    };
    for (const Case c : {Case {"24 bits Wave interleaved", 2, true, false},
             Case {"24 bits Wave (multi) mono", 1, false, true}}) {
        SCOPED_TRACE(c.format);
        prefs->setText("outformat", c.format);
        prefs->setFlag("verifydeliveries", c.verify);
        prefs->setText("skipstart", c.verify ? "0.3" : "0");
        prefs->setText("skipend", c.verify ? "0.45" : "0");
        const RenderOutcome single = deliver(false, c.jobs, c.failB);
        const RenderOutcome batched = deliver(true, c.jobs, c.failB);

        // ffmpeg copies global tags from the first input unless told otherwise, so a run with one
        // source has no need of -map_metadata; here the option marks a shared run.
        for (const QString& start : single.starts)
            EXPECT_FALSE(start.contains("-map_metadata")) << start.toStdString();
        // Inputs count from 0, so the last of four has the number 3: with members = 4 the text
        // looked for is "-map_metadata 3", together with the path of each named file.
        const auto shared = [&batched](const QStringList& paths, int members) {
            return std::any_of(batched.starts.begin(), batched.starts.end(), [&](const QString& s) {
                return s.contains("-map_metadata " + QString::number(members - 1))
                    && std::all_of(
                        paths.begin(), paths.end(), [&s](const QString& p) { return s.contains(p); });
            });
        };
        if (c.failB) {
            // B's shared run failed: it and its neighbours ran again alone.
            EXPECT_TRUE(shared({a, b}, 2)) << batched.starts.join('\n').toStdString();
            EXPECT_TRUE(std::any_of(batched.starts.begin(), batched.starts.end(),
                [this](const QString& s) { return !s.contains("-map_metadata") && s.contains(b); }));
            EXPECT_TRUE(batched.entries.join('\n').contains("B.wav 1 4"))
                << batched.entries.join('\n').toStdString();
        } else {
            // One job: every short file in sight in one run, which went well,
            // and what it wrote measured in one run too.
            EXPECT_TRUE(shared({a, b, src.filePath("H.wav"), src.filePath("I.wav")}, 4))
                << batched.starts.join('\n').toStdString();
            // tv3 stands for the fourth file measured in one run. The partial name shows that the
            // measuring is done on the work file, before it gets its final name.
            EXPECT_TRUE(std::any_of(batched.starts.begin(), batched.starts.end(), [](const QString& s) {
                return s.contains("ebur128@tv3") && s.contains(".I.tonvale-partial.wav");
            })) << batched.starts.join('\n').toStdString();
            // The first number after "measured" is the integrated loudness: -23.9 and -24.1 both
            // match -2[34].
            EXPECT_TRUE(
                batched.entries.join('\n').contains(QRegularExpression("I.wav 1 1  .* measured -2[34]")))
                << batched.entries.join('\n').toStdString();
        }

        EXPECT_EQ(batched.ends, single.ends);
        EXPECT_EQ(batched.warnings, single.warnings);
        EXPECT_EQ(batched.entries, single.entries);
        EXPECT_EQ(batched.files.keys(), single.files.keys());
        EXPECT_TRUE(batched.files.contains("DeliverReport.txt"));
        for (const QString& name : single.files.keys())
            EXPECT_EQ(batched.files.value(name), single.files.value(name)) << name.toStdString();
        // The output folder still holds the batched delivery here. The title is checked against a
        // fixed text, as a tag wrong in both modes would compare equal.
        EXPECT_EQ(probeTag(out.filePath("A.wav"), "title"), "Spot A");
    }
}
