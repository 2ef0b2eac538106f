#include "joblist/jobrow.h"
#include "measure/peaklimiting.h"
#include "outputs/certificate.h"
#include "outputs/jobresults.h"
#include "passfixture.h"
#include "util/numtext.h"

#include <QFile>
#include <cstring>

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

// The samples of a mono file as 32-bit floats, read by ffmpeg.
std::vector<float> monoSamples(const QString& path, const QString& raw)
{
    ffmpegOut({"-i", path, "-f", "f32le", "-c:a", "pcm_f32le", raw});
    const QByteArray bytes = bytesOf(raw);
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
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

    QString make(const QString& name, const QString& what, int seconds = 12)
    {
        const QString pink = QString("anoisesrc=color=pink:seed=5:duration=%1:amplitude=").arg(seconds);
        if (what == "dialogue") // quiet speech level, sparse 1 ms transients
            return make(
                name, pink + "0.12", "aevalsrc=" + clicks(0.6, 2.5) + QString(":s=48000:d=%1").arg(seconds));
        if (what == "square") // bursts whose true peak lies 2 dB above their samples
            return make(name, pink + "0.1",
                "aevalsrc=0.42*(2*lt(mod(t*11999/4\\,1)\\,0.5)-1)*lt(mod(t\\,3)\\,0.002)"
                    + QString(":s=48000:d=%1").arg(seconds));
        // a dense mix: a kick every half second over a loud bed
        return make(name, pink + "0.2",
            "aevalsrc=0.6*sin(2*PI*60*t)*exp(-mod(t\\,0.5)*30)" + QString(":s=48000:d=%1").arg(seconds));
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
        const char* share; // the limiting budget's share; nullptr: the default
    };
    int mostRenders = 0;
    // A kick every half second is limited in a fifth of the programme: more
    // than the default budget allows, so it is allowed here.
    for (const Case& c : {Case {"dialogue", "AES", -24, -1, nullptr},
             Case {"square", "AES", -24, -1, nullptr}, Case {"dense", "Internet", -16, -1.5, "25"}}) {
        SCOPED_TRACE(c.signal);
        usePreset(c.preset);
        if (c.share)
            prefs->setText(limitingbudget::kShareKey, c.share);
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

TEST_F(LimitPass, ChannelsOfA51FileAndOfAMonoSetKeepTheirPlacesThroughTheLimiter)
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
    // Three clicks in 7.5 s limit no larger a share of the programme than five in 12 s.
    ffmpegOut({"-f", "lavfi", "-i", "aevalsrc=" + film.join('|') + ":s=48000:d=7.5", "-c:a", "pcm_s24le",
        "-write_bext", "1", "-metadata", "time_reference=96000", src.filePath("Five.wav")});
    for (int i = 0; i < labels.size(); ++i)
        ffmpegOut({"-f", "lavfi", "-i", "aevalsrc=" + exprs[i] + ":s=48000:d=7.5", "-c:a", "pcm_s24le",
            "-write_bext", "1", "-metadata", "time_reference=96000",
            src.filePath("Set." + labels[i] + ".wav")});
    prefs->setText("outformat", "24 bits Wave (multi) mono");
    prefs->setFlag("stereoalwayspoly", true);
    // The quiet tones leave the clicks more than the default budget allows.
    prefs->setText(limitingbudget::kReductionKey, "");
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

TEST_F(LimitPass, AHotChannelLowersEveryChannelOfA51FileAndOfASixFileSetTogetherAndNoneAlone)
{
    // Quiet tones, one per channel, and a short loud burst in Rs alone.
    const QStringList labels = {"L", "R", "C", "LFE", "Ls", "Rs"};
    QStringList exprs;
    for (int i = 0; i < labels.size(); ++i)
        exprs << QString("0.015*sin(2*PI*%1*t)").arg(200 + 150 * i)
                + (labels[i] == "Rs" ? "+0.9*sin(2*PI*1000*t)*between(t\\,2\\,2.001)" : QString());
    const QStringList film = {exprs[0], exprs[2], exprs[1], exprs[4], exprs[5], exprs[3]};
    ffmpegOut({"-f", "lavfi", "-i", "aevalsrc=" + film.join('|') + ":s=48000:d=4", "-c:a", "pcm_s24le",
        "-write_bext", "1", "-metadata", "time_reference=96000", src.filePath("Hot.wav")});
    for (int i = 0; i < labels.size(); ++i)
        ffmpegOut(
            {"-f", "lavfi", "-i", "aevalsrc=" + exprs[i] + ":s=48000:d=4", "-c:a", "pcm_s24le", "-write_bext",
                "1", "-metadata", "time_reference=96000", src.filePath("Set." + labels[i] + ".wav")});
    prefs->setText("outformat", "24 bits Wave (multi) mono");
    prefs->setFlag("stereoalwayspoly", true);
    // What the limiter may take is not the question here.
    prefs->setText(limitingbudget::kReductionKey, "");
    prefs->setText(limitingbudget::kShareKey, "");
    loadFolder();

    runPass("render");

    std::vector<std::vector<float>> source;
    for (const QString& label : labels)
        source.push_back(monoSamples(src.filePath("Set." + label + ".wav"), out.filePath("source.raw")));
    for (ClipInfo* clip : {&listed("Hot.wav"), &group("Set")}) {
        SCOPED_TRACE(clip->displayName().toStdString());
        ASSERT_EQ(clip->FatalError, verdict::PeakLimited) << clip->deliveryReason.toStdString();
        ASSERT_EQ(clip->delivered.size(), 6) << clip->deliveryReason.toStdString();
        ASSERT_TRUE(clip->deliveredGain.has_value());
        const double gain = std::pow(10.0, *clip->deliveredGain / 20);
        // Files in tag order L R C LFE Ls Rs, each as long as its source.
        std::vector<std::vector<float>> delivered;
        for (const QString& file : clip->delivered)
            delivered.push_back(monoSamples(file, out.filePath("delivered.raw")));
        double deepest = 0; // dB, the limiter's most at any sample
        int compared = 0;
        for (size_t n = 0; n < source[0].size(); ++n) {
            // The level change of every channel whose sample says enough, against the gain.
            std::vector<double> changes;
            for (size_t c = 0; c < source.size(); ++c) {
                ASSERT_EQ(delivered[c].size(), source[c].size()) << c;
                if (std::abs(source[c][n]) > 0.004)
                    changes.push_back(20 * std::log10(delivered[c][n] / (gain * source[c][n])));
            }
            if (changes.size() < 2)
                continue;
            ++compared;
            const auto [low, high] = std::minmax_element(changes.begin(), changes.end());
            // One gain for every channel at every sample: none moves alone.
            ASSERT_LT(*high - *low, 0.1) << "sample " << n;
            deepest = std::min(deepest, *low);
            // Outside the burst the limiter rests: every channel just takes the gain.
            if (n < 2 * 48000 - 2400 || n > 2 * 48000 + 24000) {
                ASSERT_NEAR(*low, 0.0, 0.1) << "sample " << n;
            }
        }
        EXPECT_GT(compared, 48000);
        EXPECT_LT(deepest, -2.0); // the burst was held, and every channel with it
        expectLimitedDelivery(
            *clip, -24, -1, "[0:a][1:a][2:a][3:a][4:a][5:a]amerge=inputs=6,channelmap=channel_layout=5.1");
        EXPECT_EQ(samplesOf(clip->delivered.first()), samplesOf(src.filePath("Set.L.wav")));
        EXPECT_EQ(probeTag(clip->delivered.first(), "time_reference"), "96000");

        // The delivery's own trouble places: the burst's true peak is held, so
        // none; the limiter's places are its own.
        ASSERT_TRUE(clip->deliveredSeries);
        for (const TroubleMark& mark : clip->deliveredSeries->marks)
            EXPECT_NE(mark.kind, TroubleKind::TruePeak) << mark.time;
        const CertificatePage page = certificatePage(*clip, jobRow(*clip, *prefs), *runner->settings());
        EXPECT_TRUE(page.troubleMeasured);
        EXPECT_TRUE(page.trouble.isEmpty()) << page.trouble.join('\n').toStdString();
        ASSERT_FALSE(page.limiterPlaces.isEmpty());
        EXPECT_TRUE(page.limiterPlaces.front().endsWith(" dB")) << page.limiterPlaces.front().toStdString();
    }
}

TEST_F(LimitPass, AJobBeyondWhatTheLimiterMayTakeIsRefusedByNameBeforeItIsRendered)
{
    // A burst every half second over a quiet bed: limited in a fifth of the programme.
    ffmpegOut({"-f", "lavfi", "-i",
        "aevalsrc=0.02*(2*random(0)-1)+sin(2*PI*1000*t)*exp(-mod(t\\,0.5)*1000):s=48000:d=4:c=mono", "-af",
        "pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s24le", src.filePath("Bursts.wav")});
    // Clicks that carry all its loudness: what the limiter takes cannot be made up.
    ffmpegOut(
        {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*3000*t)*lt(mod(t\\,0.1)\\,0.0002):s=48000:d=4:c=mono",
            "-af", "pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s24le", src.filePath("Clicks.wav")});
    make("Talk.wav", "dialogue", 5); // within the budget
    loadFolder();

    runPass("render");

    struct Case {
        const char* file;
        QStringList says;
    };
    for (const Case& c :
        {Case {"Bursts.wav",
             {"Limiting would take up to ", " dB, more than 1 dB for 2", " % of the programme",
                 "more than the limiting budget allows (at most 6.0 dB, more than 1 dB for "
                 "at most 10.0 % of the programme)"}},
            Case {"Clicks.wav",
                {"The limiter would take so much loudness that making it up would need at least ",
                    "more than the 6.0 dB it may add"}}}) {
        SCOPED_TRACE(c.file);
        const ClipInfo& clip = listed(c.file);
        EXPECT_EQ(clip.FatalError, verdict::LimitingRefused);
        EXPECT_EQ(clip.delivery, DeliveryOutcome::Refused);
        for (const QString& part : c.says)
            EXPECT_TRUE(clip.deliveryReason.contains(part)) << clip.deliveryReason.toStdString();
        // Never rendered: no ffmpeg started for it, nothing written.
        for (const auto& [entry, outputs] : host.renders)
            EXPECT_NE(entry, &clip);
        EXPECT_FALSE(QFile::exists(out.filePath(c.file)));
        // Named in the report with its figures, and in the results.
        EXPECT_TRUE(report().contains("NOT processed: " + clip.fullpath + "\n"
            + getError(verdict::LimitingRefused) + "\n" + clip.deliveryReason))
            << report().toStdString();
        ASSERT_TRUE(clip.limitingForecast.has_value());
        const Json results = Json::parse(resultJson(jobResults(todolist, *prefs), true).toStdString());
        for (const Json& job : results) {
            if (job["name"] != QFileInfo(c.file).completeBaseName().toStdString())
                continue;
            EXPECT_EQ(job["notDelivered"], clip.deliveryReason.toStdString());
            EXPECT_TRUE(QString::fromStdString(job["verdict"]).endsWith(clip.deliveryReason));
            EXPECT_EQ(job["limitingForecast"]["refused"].get<std::string>() + ".",
                clip.deliveryReason.toStdString());
            EXPECT_GT(job["limitingForecast"]["maxGainReduction"].get<double>(), 1.0);
        }
    }
    expectLimitedDelivery(listed("Talk.wav"), -24, -1);

    // With no bounds the bursts go through; the clicks still cannot.
    for (auto& clip : todolist) {
        clip->render_done = RenderState::ToDo;
        clip->delivery = DeliveryOutcome::None;
    }
    prefs->setText(limitingbudget::kReductionKey, "");
    prefs->setText(limitingbudget::kShareKey, "");
    runPass("render");
    EXPECT_EQ(listed("Bursts.wav").delivery, DeliveryOutcome::Delivered)
        << listed("Bursts.wav").deliveryReason.toStdString();
    EXPECT_EQ(listed("Clicks.wav").delivery, DeliveryOutcome::Refused);
}

TEST_F(LimitPass, ADeliveryThatStaysShortOfItsLoudnessWithAllTheGainItMayAddNamesThatGain)
{
    make("Square.wav", "square", 5);
    loadFolder();
    runPass("analyze");
    ClipInfo& clip = listed("Square.wav");
    ASSERT_EQ(clip.FatalError, verdict::PeakLimited);
    // The preset's maximum correction leaves the limiter 0.2 dB to add: the
    // analysis tells less than it takes, the delivery measures more.
    Json preset = prefs->get("presetDict");
    const double gain = numtext::roundTo(-24 - *clip.I, 2);
    preset["maxcorrection"] = numtext::shortest(std::abs(gain) + 0.2).toStdString();
    prefs->set("presetDict", preset);

    runPass("render");

    EXPECT_EQ(clip.FatalError, verdict::PeakLimited);
    EXPECT_EQ(clip.delivery, DeliveryOutcome::Refused) << clip.deliveryReason.toStdString();
    EXPECT_TRUE(clip.deliveryReason.startsWith(
        "The limiter took so much loudness that making it up would need more than 0.2 dB of gain before it, "
        "the most it may add (with it the delivery measures "))
        << clip.deliveryReason.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("Square.wav")));
    EXPECT_TRUE(report().contains(clip.deliveryReason + "; nothing was delivered."))
        << report().toStdString();
}
