// Deliveries state their own loudness in their broadcast-wave chunk: read back
// with the program's reader, the fields agree with a fresh ebur128 measurement
// of what was delivered.

#include "measure/deliveryloudness.h"
#include "measure/logreader.h"
#include "media/bextloudness.h"
#include "passfixture.h"
#include "util/numtext.h"

#include <QFile>

namespace {

// The delivered programme measured again: the files of a multi-mono delivery
// merged in delivery order, as the analysis merges a multi-mono source.
BextLoudness freshMeasurement(const QStringList& files)
{
    QStringList args {"-nostats"};
    for (const QString& file : files)
        args << "-i" << file;
    // The comma belongs to the merge text, so both cases give a valid graph: one file gives
    // "ebur128=peak=true", six give "amerge=inputs=6,ebur128=peak=true".
    const QString merge = files.size() > 1 ? QString("amerge=inputs=%1,").arg(files.size()) : QString();
    args << "-filter_complex" << merge + "ebur128=peak=true"
         << "-f"
         << "null"
         << "-";
    const QString out = ffmpegOut(args);
    // One log feeds two parsers: LogReader supplies testlist(), readSummary fills the summary from
    // the same text cut into lines, and measuredLoudness combines the two.
    LogReader reader;
    reader.feed(out.toUtf8());
    reader.finish();
    AnalysisSummary summary;
    readSummary(out.split('\n'), summary);
    return measuredLoudness(summary, reader.testlist());
}

// The assertion in here returns from this helper alone, so after a missing field the caller still
// goes on to its next file. A field unknown on both sides fails as well.
void expectAgree(const BextLoudness& file, const BextLoudness& fresh, const std::string& where)
{
    const struct {
        const char* name;
        std::optional<double> written, measured;
        // A true peak of -3.2 against -3.4 passes at 0.3, while a loudness field with the same gap
        // of 0.2 fails at 0.1.
        double tolerance;
    } fields[] = {
        {"LoudnessValue", file.loudnessValue, fresh.loudnessValue, 0.1},
        {"LoudnessRange", file.loudnessRange, fresh.loudnessRange, 0.1},
        {"MaxTruePeakLevel", file.maxTruePeakLevel, fresh.maxTruePeakLevel, 0.3},
        {"MaxMomentaryLoudness", file.maxMomentaryLoudness, fresh.maxMomentaryLoudness, 0.1},
        {"MaxShortTermLoudness", file.maxShortTermLoudness, fresh.maxShortTermLoudness, 0.1},
    };
    for (const auto& f : fields) {
        ASSERT_TRUE(f.written && f.measured) << where << " " << f.name;
        EXPECT_NEAR(*f.written, *f.measured, f.tolerance) << where << " " << f.name;
    }
}

class LoudnessPass : public PassTest {
protected:
    QString reportIn(const QString& folder) const
    {
        QFile file(QDir(folder).filePath("DeliverReport.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Quiet, then 9 dB louder: a loudness range, and maxima above the integrated loudness.
    QString makeStep(const QString& name)
    {
        const QString path = src.filePath(name);
        // The ratio 0.28 / 0.1 is 8.9 dB. The quiet half lies within 10 LU of the average, so the
        // relative gate keeps it and the integrated loudness ends about 2.5 dB below the loud
        // half. Without eval=frame the volume expression is evaluated once and the level would not
        // step at 4 s.
        ffmpegOut({"-f", "lavfi", "-i", "sine=f=1000:d=8:sample_rate=48000", "-filter_complex",
            "[0:0]volume='if(lt(t,4),0.1,0.28)':eval=frame,pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s24le",
            "-write_bext", "1", path});
        return path;
    }
};

} // namespace

// Renders the same two jobs once per output format. Each file of a multi-mono job has to carry the
// loudness of the whole job, so it is compared with a measurement of the merged files and not of
// its own channel.
TEST_F(LoudnessPass, EveryWavDeliveryCarriesItsOwnLoudness)
{
    prefs->setFlag("stereoalwayspoly", false); // a stereo job in a multi-mono format: two files
    makeStep("Step.wav");
    makeMultiMono("Set", 6);
    loadFolder();
    // Nothing has been analysed yet when the first render pass starts; this is the yes to its
    // question whether to analyse first.
    host.answers = {true};

    const struct {
        QString format;
        int files; // per job: stereo, 5.1 set
        int setFiles;
        bool chunk; // ffmpeg writes a broadcast-wave chunk
    } formats[] = {
        {"24 bits Wave interleaved", 1, 1, true},
        {"24 bits Wave (multi) mono", 2, 6, true},
        {"32 bits Wave interleaved", 1, 1, true},
        {"32 bits Wave (multi) mono", 2, 6, true},
        {"Inbetween", 1, 1, false},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format.toStdString());
        QTemporaryDir folder;
        host.folder = folder.path();
        host.renders.clear();
        prefs->setText("outformat", f.format);
        for (auto& clip : todolist)
            clip->render_done = RenderState::ToDo;

        runPass("render");

        ASSERT_EQ(host.ends.back(), PassEnd::Done);
        ASSERT_EQ(host.renders.size(), 2u);
        const QString report = reportIn(folder.path());
        for (const auto& [clip, outputs] : host.renders) {
            const std::string where = clip->fn.toStdString();
            ASSERT_EQ(outputs.size(), clip->children.empty() ? f.files : f.setFiles) << where;
            const BextLoudness fresh = freshMeasurement(outputs);
            EXPECT_NEAR(*fresh.loudnessValue, -24.0, 0.1) << where; // the gain was applied
            for (const QString& output : outputs) {
                const auto read = readBextLoudness(output);
                // The result has two layers: the outer one fails when the file cannot be read, the
                // inner one is empty when it holds no chunk, which is the expected answer for
                // Inbetween.
                ASSERT_TRUE(read) << read.error().toStdString();
                if (!f.chunk) {
                    EXPECT_FALSE(*read) << where;
                    EXPECT_TRUE(report.contains(QDir::toNativeSeparators(output)
                        + " has no broadcast-wave chunk: left as ffmpeg wrote it, without loudness fields."))
                        << report.toStdString();
                    continue;
                }
                ASSERT_TRUE(*read) << where;
                EXPECT_EQ((*read)->version, 2);
                expectAgree((*read)->loudness, fresh, where + " " + output.toStdString());
            }
            if (f.chunk) {
                // The loop has held each file of the job to one measurement, so the first file's
                // value stands for the job's line in the report.
                const auto first = readBextLoudness(outputs.front());
                const QString line = "\nLoudness in the broadcast-wave chunk: LoudnessValue "
                    + loudnessFieldText((*first)->loudness.loudnessValue, "LUFS");
                EXPECT_TRUE(report.contains(line)) << report.toStdString();
            }
        }
    }
}

// Files whose loudness was never measured say so: every field unknown, version 2.
TEST_F(LoudnessPass, UnmeasuredDeliveriesMarkEveryFieldUnknown)
{
    ClipInfo& master = addWav(makeStereo("Mix_PM_Nearfield.wav", 3), 2, 3, 4800000);
    ClipInfo& stem = addWav(makeStereo("Mix_Dialog.wav", 3, "-20dB"), 2, 3, 4800000);
    // myStemMaster is the master's index in the list, so the master is added first. The analysis
    // copies the master's result to a stem instead of measuring it, which leaves the stem's own
    // loudness unknown.
    stem.isStemMaster = Role::Stem;
    stem.myStemMaster = 0;
    runPass("analyze");
    ASSERT_EQ(master.FatalError, 1);

    runPass("render");

    const auto masterFields = readBextLoudness(QDir(out.path()).filePath("Mix_PM_Nearfield.wav"));
    ASSERT_TRUE(masterFields && *masterFields);
    EXPECT_TRUE((*masterFields)->loudness.loudnessValue);
    const auto stemFields = readBextLoudness(QDir(out.path()).filePath("Mix_Dialog.wav"));
    ASSERT_TRUE(stemFields && *stemFields);
    EXPECT_EQ((*stemFields)->version, 2);
    // A default BextLoudness has no field set, so one equality covers all five.
    EXPECT_EQ((*stemFields)->loudness, BextLoudness {});
    EXPECT_TRUE(
        report().contains("\nLoudness in the broadcast-wave chunk: LoudnessValue unknown, LoudnessRange "
                          "unknown, MaxTruePeakLevel unknown, MaxMomentaryLoudness unknown, "
                          "MaxShortTermLoudness unknown"))
        << report().toStdString();
}

// Short-term loudness needs 3 s of signal: ebur128 prints a number before
// that, which must not reach the delivery as a measurement.
TEST_F(LoudnessPass, TooShortForAWindowIsUnknown)
{
    // The momentary window is 0.4 s and the short-term window 3 s: 1 s of tone fills the first
    // alone, 3.5 s fills both.
    const struct {
        const char* name;
        double seconds;
        bool momentary, shortTerm;
    } cases[] = {
        {"Sting.wav", 1, true, false},
        {"Bumper.wav", 3.5, true, true},
    };
    for (const auto& c : cases)
        addWav(makeStereo(c.name, c.seconds), 2, c.seconds, 4800000);
    runPass("analyze");
    runPass("render");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readBextLoudness(QDir(out.path()).filePath(c.name));
        ASSERT_TRUE(read && *read);
        const BextLoudness& fields = (*read)->loudness;
        EXPECT_TRUE(fields.loudnessValue);
        EXPECT_EQ(bool(fields.maxMomentaryLoudness), c.momentary);
        EXPECT_EQ(bool(fields.maxShortTermLoudness), c.shortTerm);
        if (fields.maxShortTermLoudness) {
            EXPECT_NEAR(*fields.maxShortTermLoudness, *fields.loudnessValue, 0.5); // a steady tone
        }
    }
    // This text can come only from Sting.wav, the one without a short-term value; on a steady tone
    // the momentary maximum equals the integrated target of -24.0.
    EXPECT_TRUE(report().contains("MaxMomentaryLoudness -24.0 LUFS, MaxShortTermLoudness unknown"))
        << report().toStdString();
}
