#include "measure/peaklimiting.h"
#include "passfixture.h"

#include <QFile>

namespace {

// "\," keeps a comma inside an expression from ending the filter.
QString clicks(double amplitude, double every)
{
    return QString("%1*sin(2*PI*1000*t)*lt(mod(t\\,%2)\\,0.001)").arg(amplitude).arg(every);
}

qint64 samplesOf(const QString& path)
{
    return runTool("ffprobe",
        {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=duration_ts", "-of",
            "default=nw=1:nk=1", path})
        .trimmed()
        .toLongLong();
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LimitPass : public PassTest {
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        prefs->setFlag("limittruepeak", true);
        prefs->setFlag("openreport", false);
        host.answers = {true, true, true};
    }

    // A 12-second stereo WAV from two sources mixed, with a broadcast-wave start.
    QString make(const QString& name, const QString& bed, const QString& events)
    {
        const QString path = src.filePath(name);
        ffmpegOut({"-f", "lavfi", "-i", bed, "-f", "lavfi", "-i", events, "-filter_complex",
            "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo", "-c:a", "pcm_s24le",
            "-write_bext", "1", "-metadata", "time_reference=480000", path});
        return path;
    }

    QString make(const QString& name, const QString& what)
    {
        const QString pink = "anoisesrc=color=pink:seed=5:duration=12:amplitude=";
        if (what == "dialogue") // quiet speech level, sparse 1 ms transients
            return make(name, pink + "0.12", "aevalsrc=" + clicks(0.6, 2.5) + ":s=48000:d=12");
        if (what == "square") // bursts whose true peak lies 2 dB above their samples
            return make(name, pink + "0.1",
                "aevalsrc=0.42*(2*lt(mod(t*11999/4\\,1)\\,0.5)-1)*lt(mod(t\\,3)\\,0.002):s=48000:d=12");
        // a dense mix: a kick every half second over a loud bed
        return make(name, pink + "0.2", "aevalsrc=0.6*sin(2*PI*60*t)*exp(-mod(t\\,0.5)*30):s=48000:d=12");
    }

    void usePreset(const QString& name) { prefs->set("presetDict", prefs->readPreset(name).value()); }

    // Delivered on target and under the limit, as an independent meter reads it.
    void expectLimitedDelivery(const ClipInfo& clip, double target, double limit, const QString& graph = {})
    {
        ASSERT_EQ(clip.FatalError, verdict::PeakLimited);
        ASSERT_EQ(clip.delivery, DeliveryOutcome::Delivered) << clip.deliveryReason.toStdString();
        const Meter m = meter(clip.delivered, graph);
        EXPECT_NEAR(m.I, target, 0.1 + 1e-9);
        EXPECT_LE(m.TP, limit);
        ASSERT_TRUE(clip.limiting.has_value());
        ASSERT_TRUE(clip.limiting->maxReduction.has_value());
        EXPECT_GT(*clip.limiting->maxReduction, 1.0);
        EXPECT_FALSE(clip.limiting->places.empty());
        EXPECT_LE(clip.limiting->renders, kLimitedRenders);
        // The chunk holds the delivery's own measurement.
        ASSERT_TRUE(clip.deliveredLoudness && clip.deliveredLoudness->maxTruePeakLevel);
        EXPECT_LE(*clip.deliveredLoudness->maxTruePeakLevel, limit);
        ASSERT_FALSE(clip.loudnessStamps.empty());
        EXPECT_EQ(clip.loudnessStamps.front().values, *clip.deliveredLoudness);
        EXPECT_TRUE(report().contains(limitingReportText(*clip.limiting))) << report().toStdString();
        EXPECT_TRUE(QDir(out.path())
                        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                        .filter("tonvale-partial")
                        .isEmpty());
    }
};

} // namespace

TEST_F(LimitPass, AFileHeldBackOnlyByItsTruePeakIsDeliveredOnTargetAndUnderTheLimit)
{
    struct Case {
        const char* signal;
        const char* preset;
        double target;
        double limit;
    };
    int mostRenders = 0;
    for (const Case& c : {Case {"dialogue", "AES", -24, -1}, Case {"square", "AES", -24, -1},
             Case {"dense", "Internet", -16, -1.5}}) {
        SCOPED_TRACE(c.signal);
        usePreset(c.preset);
        todolist.clear();
        QDir(src.path()).removeRecursively();
        QDir().mkpath(src.path());
        const QString source = make(QString(c.signal) + ".wav", c.signal);
        loadFolder();

        runPass("render");

        const ClipInfo& clip = listed(QString(c.signal) + ".wav");
        expectLimitedDelivery(clip, c.target, c.limit);
        // The same length, so the start it carries still meets the picture.
        EXPECT_EQ(samplesOf(clip.delivered.first()), samplesOf(source));
        EXPECT_EQ(probeTag(clip.delivered.first(), "time_reference"), "480000");
        if (clip.limiting)
            mostRenders = std::max(mostRenders, clip.limiting->renders);
    }
    // The limiter takes loudness from these: at least one is rendered again for it.
    EXPECT_GE(mostRenders, 2);
}

TEST_F(LimitPass, ChannelsOfA51FileAndOfAMonoSetAreLimitedOneByOneAndKeepTheirPlaces)
{
    // Quiet tones, one level per channel, and transients on the centre alone.
    const QStringList labels = {"L", "R", "C", "LFE", "Ls", "Rs"};
    QStringList exprs;
    for (int i = 0; i < labels.size(); ++i) {
        const double amplitude = 0.125 * std::pow(10.0, (levels().at(labels[i]) - 14) / 20);
        exprs << QString("%1*sin(2*PI*%2*t)").arg(amplitude, 0, 'f', 6).arg(300 + 100 * i)
                + (labels[i] == "C" ? "+" + clicks(0.6, 2.5) : QString());
    }
    // The interleaved file in the film order the input layout names.
    const QStringList film = {exprs[0], exprs[2], exprs[1], exprs[4], exprs[5], exprs[3]};
    ffmpegOut({"-f", "lavfi", "-i", "aevalsrc=" + film.join('|') + ":s=48000:d=12", "-c:a", "pcm_s24le",
        "-write_bext", "1", "-metadata", "time_reference=96000", src.filePath("Five.wav")});
    for (int i = 0; i < labels.size(); ++i)
        ffmpegOut({"-f", "lavfi", "-i", "aevalsrc=" + exprs[i] + ":s=48000:d=12", "-c:a", "pcm_s24le",
            "-write_bext", "1", "-metadata", "time_reference=96000",
            src.filePath("Set." + labels[i] + ".wav")});
    prefs->setText("outformat", "24 bits Wave (multi) mono");
    prefs->setFlag("stereoalwayspoly", true);
    loadFolder();

    runPass("render");

    ClipInfo& five = listed("Five.wav");
    ClipInfo& set = group("Set");
    // Files in tag order L R C LFE Ls Rs, merged by another filter than the check's join.
    const QString merge = "[0:a][1:a][2:a][3:a][4:a][5:a]amerge=inputs=6,channelmap=channel_layout=5.1";
    // Each channel keeps its own tone: the levels step down by 3 dB in delivery
    // order L R C LFE Ls Rs; the centre holds the transients.
    auto expectTones = [](const std::vector<double>& peaks) {
        ASSERT_EQ(peaks.size(), 6u);
        for (const size_t i : {size_t(0), size_t(3), size_t(4)})
            EXPECT_NEAR(peaks[i] - peaks[i + 1], 3.0, 0.3) << i;
        EXPECT_NEAR(peaks[1] - peaks[3], 6.0, 0.3);
        EXPECT_GT(peaks[2], peaks[0]);
    };
    for (ClipInfo* clip : {&five, &set}) {
        SCOPED_TRACE(clip->displayName().toStdString());
        ASSERT_EQ(clip->delivered.size(), 6) << clip->FatalError << " " << clip->deliveryReason.toStdString();
        expectLimitedDelivery(*clip, -24, -1, merge);
        std::vector<double> peaks;
        for (const QString& file : clip->delivered)
            peaks.push_back(channelPeaks(file).front());
        expectTones(peaks);
    }

    // One interleaved file: the channels merged back keep their places too.
    for (auto& clip : todolist) {
        clip->render_done = RenderState::ToDo;
        clip->delivery = DeliveryOutcome::None;
    }
    prefs->setText("outformat", "24 bits Wave interleaved");
    runPass("render");
    ASSERT_EQ(five.delivered.size(), 1);
    expectLimitedDelivery(five, -24, -1);
    expectTones(channelPeaks(five.delivered.first()));
}

TEST_F(LimitPass, OtherDeliveriesAreUnchangedAndOtherTroubleStaysRefused)
{
    makeStereo("Plain.wav"); // correctable: no limiter
    make("Clicks.wav", "dialogue");
    makeOver("Over.wav"); // clipped: trouble a limiter must not hide
    loadFolder();
    prefs->setFlag("limittruepeak", false);

    runPass("render");

    EXPECT_EQ(listed("Clicks.wav").FatalError, verdict::PeakTrouble);
    EXPECT_EQ(listed("Clicks.wav").delivery, DeliveryOutcome::Refused);
    const QByteArray plain = bytesOf(listed("Plain.wav").delivered.value(0));
    ASSERT_FALSE(plain.isEmpty());

    // Asked for now, with the measurements of before.
    for (const QString& name : QDir(out.path()).entryList(QDir::Files))
        QFile::remove(QDir(out.path()).filePath(name));
    for (auto& clip : todolist) {
        clip->render_done = RenderState::ToDo;
        clip->delivery = DeliveryOutcome::None;
    }
    prefs->setFlag("limittruepeak", true);

    runPass("render");

    EXPECT_EQ(bytesOf(listed("Plain.wav").delivered.value(0)), plain);
    EXPECT_FALSE(listed("Plain.wav").limiting.has_value());
    expectLimitedDelivery(listed("Clicks.wav"), -24, -1);
    const ClipInfo& over = listed("Over.wav");
    EXPECT_EQ(over.FatalError, verdict::PeakTrouble);
    EXPECT_EQ(over.delivery, DeliveryOutcome::Refused);
    EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath("Over.wav")));
}
