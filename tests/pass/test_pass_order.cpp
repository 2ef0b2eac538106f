// An interleaved delivery holds its channels in the order of the layout its
// name carries: one tone per channel, each at its own level, read back channel
// by channel from what the render pass wrote.
#include "measure/commandbuilder.h"
#include "measure/mixgraph.h"
#include "passfixture.h"

#include <QHash>
#include <iostream>

namespace {

constexpr double kSourceI = -30; // the measured loudness the gain corrects
constexpr double kGain = -24 - kSourceI; // AES targets -24

// dB below the tone's 1/8 amplitude, one level per label.
double level(const QString& label)
{
    static const QStringList order = {"L", "R", "C", "LFE", "Ls", "Rs", "Lr", "Rr", "Lts", "Rts"};
    QString name = label == "Lsr" ? "Lr" : label == "Rsr" ? "Rr" : label;
    return -2.0 * (1 + order.indexOf(name));
}

QString tones(const QStringList& labels, double seconds)
{
    QStringList exprs;
    for (int i = 0; i < labels.size(); ++i)
        exprs << QString("%1*sin(2*PI*%2*t)")
                     .arg(0.125 * std::pow(10.0, level(labels[i]) / 20), 0, 'f', 6)
                     .arg(300 + 100 * i);
    return QString("aevalsrc=%1:s=48000:d=%2").arg(exprs.join('|')).arg(seconds);
}

// The layout of the table each channel count is read in: the standard order.
QString standardLayout(int n)
{
    return n == 6 ? "5.1 ITU (L R C LFE Ls Rs)"
        : n == 8  ? "7.1 DTS2 (L R C LFE Ls Rs Lr Rr)"
                  : "7.1.2 LR (L R C LFE Ls Rs Lsr Rsr Lts Rts)";
}

class DeliveryOrder : public PassTest {
protected:
    QHash<QString, double> sourceLoudness; // by source and the layout it is read in

    // Integrated loudness of a file read with the given layout, as an analysis reads it.
    double loudness(const QString& path, const QString& layout)
    {
        ClipContext ctx;
        ctx.colorsystem = "25";
        auto made = makeClip(path, ctx);
        EXPECT_TRUE(made.ok()) << path.toStdString();
        if (!made)
            return 0;
        ClipInfo& clip = **made;
        clip.inputmapping = layout;
        const QString said = runTool("ffmpeg", QStringList {"-nostdin"} + buildAnalysis(clip, *prefs).args);
        // ffmpeg prints an empty summary for the graph it only probes; the last one counts.
        auto it = QRegularExpression(R"(I:\s+(-?[\d.]+) LUFS\s+Threshold)").globalMatch(said);
        QString last;
        while (it.hasNext())
            last = it.next().captured(1);
        EXPECT_FALSE(last.isEmpty()) << said.toStdString();
        return last.isEmpty() ? 1000 : last.toDouble();
    }

    QString channelLayoutOf(const QString& path)
    {
        return runTool("ffprobe",
            {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=channel_layout", "-of",
                "default=nw=1:nk=1", path})
            .trimmed();
    }

    // Delivers one measured entry and checks every channel of what was written.
    void deliverAndCheck(const QString& source, const QString& key, const QString& layout, const QString& ext)
    {
        SCOPED_TRACE(layout.toStdString());
        const QStringList labels = layoutLabels(Prefs::layoutTable(), layout);
        Json names = prefs->get("polyOutputName");
        names[key.toStdString()] = layout.toStdString();
        prefs->set("polyOutputName", names);
        todolist.clear();
        ClipInfo& clip = addClip(source);
        ASSERT_EQ(clip.outputmapping.second, layout);
        clip.I = kSourceI;
        clip.FatalError = 1;
        clip.analyze_done = true;

        runPass("render");

        EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
        const QString output
            = QDir(out.path()).filePath(QFileInfo(source).completeBaseName() + "_" + layout + ext);
        ASSERT_TRUE(QFile::exists(output)) << output.toStdString();
        const std::vector<double> peaks = channelPeaks(output);
        ASSERT_EQ(peaks.size(), size_t(labels.size()));
        const double full = 20 * std::log10(0.125);
        for (int i = 0; i < labels.size(); ++i)
            EXPECT_NEAR(peaks[size_t(i)], full + level(labels[i]) + kGain, 0.1)
                << "channel " << i << " " << labels[i].toStdString();
        const QString sourceLayout
            = key == "video" ? prefs->mapText("polyInputName", "video") : standardLayout(labels.size());
        // Every layout is delivered from one source: it is measured once.
        const QString measured = source + "\n" + sourceLayout;
        if (!sourceLoudness.contains(measured))
            sourceLoudness.insert(measured, loudness(source, sourceLayout));
        EXPECT_NEAR(loudness(output, layout), sourceLoudness.value(measured) + kGain, 0.1);

        // A file in another order than its speaker positions say names none:
        // no WAV channel mask, a MOV layout of channels in plain order.
        const bool standardOrder = labels == ::standardOrder(labels.size());
        const QString stored = channelLayoutOf(output);
        std::cout << "[order] " << layout.toStdString() << ": ffprobe reads " << stored.toStdString() << "\n";
        EXPECT_EQ(stored == "unknown", !standardOrder) << stored.toStdString();
    }
};

} // namespace

TEST_F(DeliveryOrder, EveryInterleavedLayoutHoldsTheOrderItIsNamedAfter)
{
    QStringList layouts;
    const Json table = Prefs::layoutTable();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it.value().size() >= 6)
            layouts << QString::fromStdString(it.key());
    }
    ASSERT_EQ(layouts.size(), 13); // three of 6 channels, seven of 8, three of 10
    for (const int n : {6, 8, 10}) {
        Json in = prefs->get("polyInputName");
        in[std::to_string(n)] = standardLayout(n).toStdString();
        prefs->set("polyInputName", in);
        const QString source = src.filePath(QString("Mix%1.wav").arg(n));
        ffmpegOut({"-f", "lavfi", "-i", tones(layoutLabels(table, standardLayout(n)), 2), "-c:a", "pcm_s24le",
            "-write_bext", "1", "-metadata", "time_reference=48000", source});
        for (const QString& layout : layouts) {
            if (layoutKindChannels(layout) == n)
                deliverAndCheck(source, QString::number(n), layout, ".wav");
        }
    }
}

TEST_F(DeliveryOrder, TheInbetweenMovieHoldsTheVideoOutputLayout)
{
    prefs->setText("outformat", "Inbetween");
    Json in = prefs->get("polyInputName");
    in["video"] = "5.1 ITU (L R C LFE Ls Rs)";
    prefs->set("polyInputName", in);
    const QString source = src.filePath("Movie.mov");
    ffmpegOut({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2", "-f", "lavfi", "-i",
        tones({"L", "R", "C", "LFE", "Ls", "Rs"}, 2), "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a",
        "pcm_s16le", "-timecode", "01:00:00:00", source});
    for (const char* layout :
        {"5.1 FILM (L C R Ls Rs LFE)", "5.1 DTS (L R Ls Rs C LFE)", "5.1 ITU (L R C LFE Ls Rs)"})
        deliverAndCheck(source, "video", layout, ".mov");
}
