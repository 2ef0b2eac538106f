/*
 * Renders generated tones, mostly with the check of finished deliveries switched on, and holds the
 * outcome recorded on each clip against a separate meter, the chunk read back, the report text and
 * the files left in the output folder. A delivery that misses its target, or is cancelled while it
 * is being measured, has to leave neither a final nor a partial file. One test switches the check
 * off, and one calls the comparison directly without a pass.
 */
#include "measure/deliveryloudness.h"
#include "media/bextloudness.h"
#include "passfixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

class VerifyPass : public PassTest {
protected:
    void SetUp() override
    {
        PassTest::SetUp();
        prefs->setFlag("verifydeliveries", true);
        prefs->setFlag("openreport", false);
    }
    QString outFile(const QString& name) const { return QDir(out.path()).filePath(name); }
    // QDir leaves hidden files out unless QDir::Hidden is given, and a partial file missed here
    // would let the empty-list checks pass for nothing.
    QStringList hiddenLeft() const
    {
        return QDir(out.path())
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter("tonvale-partial");
    }
};

} // namespace

TEST_F(VerifyPass, EveryDeliveryCarriesItsOwnMeasurement)
{
    // A film-ordered delivery measures as its mix only with its channels put back.
    Json poly = prefs->get("polyOutputName");
    // Key 6 governs six-channel deliveries, so Film.wav and the set both come out in film order
    // and the meter below remaps both.
    poly["6"] = "5.1 FILM (L C R Ls Rs LFE)";
    prefs->set("polyOutputName", poly);
    makeStereo("Stereo.wav");
    makeInterleaved("Film.wav", {"L", "C", "R", "Ls", "Rs", "LFE"}, 4, 96000);
    makeMultiMono("Set");
    loadFolder();
    host.answers = {true};

    runPass("render");

    EXPECT_TRUE(host.warnings.isEmpty()) << host.warnings.join('\n').toStdString();
    const QString text = report();
    for (ClipInfo* clip : {&listed("Stereo.wav"), &listed("Film.wav"), &group("Set")}) {
        SCOPED_TRACE(clip->displayName().toStdString());
        ASSERT_EQ(clip->delivery, DeliveryOutcome::Delivered) << clip->deliveryReason.toStdString();
        ASSERT_TRUE(clip->deliveredLoudness.has_value());
        const BextLoudness& measured = *clip->deliveredLoudness;
        ASSERT_TRUE(measured.loudnessValue.has_value());
        EXPECT_NEAR(*measured.loudnessValue, -24.0, 0.1);
        // An independent meter on the file as delivered agrees, its film order
        // (L C R Ls Rs LFE) told to it by hand.
        ASSERT_EQ(clip->delivered.size(), 1);
        // Entry i names the input channel that becomes channel i of L R C LFE Ls Rs: entry 3 takes
        // input 5, the LFE. Without the map the meter would take input 3, Ls, for the LFE and
        // leave it out of the loudness.
        const QString film = "[0:a]channelmap=map=0|2|1|5|3|4:channel_layout=5.1";
        EXPECT_NEAR(measureI({clip->delivered.first()}, clip->numchan == 2 ? QString() : film),
            *measured.loudnessValue, 0.1);
        // The chunk states the measurement; the report gives both.
        ASSERT_FALSE(clip->loudnessStamps.empty());
        EXPECT_EQ(clip->loudnessStamps.front().values, measured);
        EXPECT_TRUE(text.contains("Measured after delivery: " + loudnessValuesText(measured)))
            << text.toStdString();
    }
    // One line for each delivery: the set counts once, not six times.
    EXPECT_EQ(text.count("Computed from the source: I "), 3);
    EXPECT_TRUE(hiddenLeft().isEmpty());
}

TEST_F(VerifyPass, ASetDeliveredAsMonoFilesIsMeasuredAsTheSetItForms)
{
    prefs->setText("outformat", "24 bits Wave (multi) mono");
    makeMultiMono("Set");
    loadFolder();
    host.answers = {true};

    runPass("render");

    ClipInfo& set = group("Set");
    ASSERT_EQ(set.delivery, DeliveryOutcome::Delivered) << set.deliveryReason.toStdString();
    ASSERT_EQ(set.delivered.size(), 6);
    ASSERT_TRUE(set.deliveredLoudness && set.deliveredLoudness->loudnessValue);
    EXPECT_NEAR(*set.deliveredLoudness->loudnessValue, -24.0, 0.1);
    // Merged by another filter than the check's join, files in tag order L R C LFE Ls Rs.
    const QString merge = "[0:a][1:a][2:a][3:a][4:a][5:a]amerge=inputs=6,channelmap=channel_layout=5.1";
    EXPECT_NEAR(measureI(set.delivered, merge), *set.deliveredLoudness->loudnessValue, 0.1);
}

TEST_F(VerifyPass, ADeliveryThatIsNotWhatWasMeasuredIsNeverDone)
{
    const QString source = makeStereo("Stereo.wav", 4, "-12dB");
    loadFolder();
    runPass("analyze");
    ClipInfo& stereo = listed("Stereo.wav");
    ASSERT_TRUE(stereo.I.has_value());
    // The source is rewritten in place after its measurement, its size and
    // time kept: nothing but measuring the delivery can tell the gain no longer fits.
    const QDateTime modified = QFileInfo(source).lastModified();
    // The replacement is 8 dB louder than the source the gain was computed from, so the delivery
    // lands near -16 LUFS instead of -24.
    QFile louder(makeStereo("Louder.wav", 4, "-4dB"));
    ASSERT_TRUE(louder.open(QIODevice::ReadOnly));
    const QByteArray bytes = louder.readAll();
    QFile rewritten(source);
    ASSERT_EQ(rewritten.size(), bytes.size());
    // ReadWrite overwrites the bytes in place; WriteOnly alone would truncate the file first.
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    ASSERT_EQ(rewritten.write(bytes), bytes.size());
    rewritten.close();
    // setFileTime needs an open file, and the time is set after the write has been closed because
    // flushing the bytes would move it again.
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    ASSERT_TRUE(rewritten.setFileTime(modified, QFileDevice::FileModificationTime));
    rewritten.close();

    runPass("render");

    EXPECT_EQ(stereo.delivery, DeliveryOutcome::Failed);
    EXPECT_TRUE(stereo.deliveryReason.startsWith("Verification failed: it measures "))
        << stereo.deliveryReason.toStdString();
    EXPECT_TRUE(stereo.deliveryReason.endsWith(" LUFS where -24.0 LUFS was to be delivered"))
        << stereo.deliveryReason.toStdString();
    EXPECT_FALSE(QFile::exists(outFile("Stereo.wav")));
    EXPECT_TRUE(hiddenLeft().isEmpty());
    EXPECT_TRUE(report().contains(stereo.deliveryReason + "; nothing was delivered."))
        << report().toStdString();
}

// Without Verify: a source replaced between its analysis and its delivery (a
// new bounce under the same name) is measured again first, so its delivery is
// on target and its fields and report state what it is.
TEST_F(VerifyPass, ASourceReplacedAfterItsMeasurementIsMeasuredAgain)
{
    prefs->setFlag("verifydeliveries", false);
    const QString source = makeStereo("Stereo.wav", 4, "-12dB");
    makeStereo("Other.wav", 4, "-20dB");
    loadFolder();
    runPass("analyze");
    ClipInfo& stereo = listed("Stereo.wav");
    ASSERT_TRUE(stereo.I.has_value());
    ASSERT_TRUE(QFile::remove(source));
    makeStereo("Stereo.wav", 4, "-4dB");

    runPass("render");

    ASSERT_EQ(stereo.delivery, DeliveryOutcome::Delivered) << stereo.deliveryReason.toStdString();
    const QString delivered = outFile("Stereo.wav");
    const double measured = measureI({delivered}, QString());
    EXPECT_NEAR(measured, -24.0, 0.3);
    const auto fields = readBextLoudness(delivered);
    ASSERT_TRUE(fields && *fields && (*fields)->loudness.loudnessValue);
    EXPECT_NEAR(*(*fields)->loudness.loudnessValue, measured, 0.2);
    EXPECT_NEAR(*stereo.I, measureI({source}, QString()), 0.2);
    EXPECT_TRUE(report().contains(loudnessReportText(stereo.loudnessStamps))) << report().toStdString();
    // A list's contains() compares whole entries, so a message that also named Other would not
    // match.
    EXPECT_TRUE(host.infos.contains("Measuring again what changed since it was measured: Stereo"))
        << host.infos.join('\n').toStdString();
    EXPECT_EQ(listed("Other.wav").delivery, DeliveryOutcome::Delivered);
}

TEST(VerificationProblem, ComparesWithTheMetersOneDecimal)
{
    BextLoudness m;
    m.loudnessValue = -23.1;
    m.maxTruePeakLevel = -1.0;
    // In binary -23.1 and -23.0 differ by slightly more than 0.1, so an unrounded comparison would
    // report this pair.
    EXPECT_FALSE(verificationProblem(m, -23.0, -1.0).has_value()); // 0.1 off and at the limit: fine
    EXPECT_FALSE(verificationProblem(m, std::nullopt, std::nullopt).has_value());
    m.loudnessValue = -23.2;
    // The target is rounded as the meter prints it: -23.04 becomes -23.0, two tenths away from
    // -23.2.
    EXPECT_EQ(verificationProblem(m, -23.04, std::nullopt),
        QStringLiteral("it measures -23.2 LUFS where -23.0 LUFS was to be delivered"));
    m.loudnessValue = -23.0;
    m.maxTruePeakLevel = -0.9;
    // The loudness is on target here, so the peak decides, and it has no tolerance: one tenth
    // above the limit is a problem.
    EXPECT_EQ(verificationProblem(m, -23.0, -1.0),
        QStringLiteral("its true peak of -0.9 dBTP is above the limit of -1.0 dBTP"));
    m.loudnessValue.reset();
    // With a target given, a missing loudness is a problem in itself and does not count as a
    // match.
    EXPECT_EQ(verificationProblem(m, -23.0, std::nullopt),
        QStringLiteral("its integrated loudness could not be measured"));
}

TEST_F(VerifyPass, ACancelWhileTheDeliveryIsMeasuredLeavesNothing)
{
    // Two minutes of audio keep the measurement running long enough for the cancel to arrive
    // during it.
    makeStereo("Long.wav", 120);
    loadFolder();
    runPass("analyze");
    host.onInfo = [this](const QString& text) {
        // The zero timer puts the stop off until control is back in the event loop, instead of
        // stopping the run from inside its own message callback.
        if (text.startsWith("Measuring the delivery of "))
            QTimer::singleShot(0, runner.get(), [this] { runner->stopFF(); });
    };

    runPass("render");

    ClipInfo& clip = listed("Long.wav");
    // Shows that the measurement had begun; without this message the cancel would not have been
    // sent.
    ASSERT_TRUE(host.infos.filter("Measuring the delivery of Long").size() == 1)
        << host.infos.join('\n').toStdString();
    EXPECT_EQ(host.ends.back(), PassEnd::Aborted);
    EXPECT_EQ(clip.delivery, DeliveryOutcome::Stopped);
    EXPECT_FALSE(QFile::exists(outFile("Long.wav")));
    EXPECT_TRUE(hiddenLeft().isEmpty());
}
