// With --certificate a delivery leaves a one-page certificate beside every
// delivered job and a summary of the pass, both named in the manifest and
// read back with poppler: the job's values and the digests of its files.
#include "clifixture.h"
#include "support/pdftext.h"

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

using namespace clitest;

namespace {

QString sha256Of(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

TEST(CliCertificate, EveryDeliveryHasItsCertificateAndThePassItsSummary)
{
    Home home;
    const QString in = home.path() + "/in";
    const QString out = home.path() + "/out";
    writeTone(in + "/Mix.wav", -30);
    writeTone(in + "/Quiet.wav", -60); // further from the target than the preset corrects
    const CliRun run = runCli(home, {"deliver", "--quiet", "--certificate", "--verify", "--out", out, in});
    ASSERT_EQ(run.status, 1) << run.err.toStdString();

    const QString certificate = out + "/Mix_Loudness.pdf";
    ASSERT_TRUE(QFileInfo::exists(certificate)) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + "/Quiet_Loudness.pdf"));
    EXPECT_EQ(pdftext::pages(certificate), 1);
    EXPECT_EQ(pdftext::images(certificate), 1);
    const QString text = pdftext::joined(certificate);
    for (const QString& expected :
        QStringList {"LoudnesscertificateMix", "PresetAES", "Start01:00:00:00(25fps)",
            "Source,measured-30.0LUFS", "Delivery,measured-24.0LUFS", "Gainapplied+6.0dB", in + "/Mix.wav",
            "Mix.wav(" + QString::number(QFileInfo(out + "/Mix.wav").size()) + "bytes)",
            "SHA-256" + sha256Of(out + "/Mix.wav")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\nin\n" << text.toStdString();

    const QString summary = pdftext::joined(out + "/DeliverSummary.pdf");
    const qsizetype mix = summary.indexOf("MixCorrectable-30.00.0-30.0+6.0dB-24.0-24.0Delivered,measured");
    const qsizetype quiet = summary.indexOf("QuietTrouble-60.0");
    EXPECT_GE(mix, 0) << summary.toStdString();
    EXPECT_GT(quiet, mix) << summary.toStdString();
    EXPECT_TRUE(summary.mid(quiet).contains("Notdelivered:")) << summary.toStdString();

    // Both are files of the delivery: the manifest holds them.
    QProcess sum;
    sum.setWorkingDirectory(out);
    sum.start("sha256sum", {"-c", "DeliverManifest.sha256"});
    ASSERT_TRUE(sum.waitForFinished(60000));
    const QString said = QString::fromUtf8(sum.readAllStandardOutput());
    EXPECT_EQ(sum.exitCode(), 0) << said.toStdString();
    for (const char* name : {"Mix.wav: OK", "Mix_Loudness.pdf: OK", "DeliverSummary.pdf: OK"})
        EXPECT_TRUE(said.contains(name)) << said.toStdString();

    // Delivered again without one, the job's certificate would name files
    // that are gone: it goes with its entry; the summary of that pass stays.
    ASSERT_EQ(runCli(home, {"deliver", "--quiet", "--overwrite", "--out", out, in + "/Mix.wav"}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(certificate));
    EXPECT_TRUE(QFileInfo::exists(out + "/DeliverSummary.pdf"));
    const Json checked = parseJson(runCli(home, {"verify-manifest", "--json", out}).out);
    EXPECT_EQ(checked["ok"], true) << checked.dump();
    EXPECT_EQ(checked["files"], 2) << checked.dump(); // Mix.wav and the summary

    // A certificate that cannot be written is named and fails the run; the
    // delivery stands. Options may come before the command.
    const QString blocked = home.path() + "/blocked";
    QDir().mkpath(blocked + "/Mix_Loudness.pdf");
    const CliRun failed
        = runCli(home, {"--quiet", "deliver", "--certificate", "--out", blocked, in + "/Mix.wav"});
    EXPECT_EQ(failed.status, 1) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("Mix_Loudness.pdf")) << failed.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(blocked + "/Mix.wav"));
    EXPECT_TRUE(QFileInfo::exists(blocked + "/DeliverSummary.pdf"));

    // Off, as the template has it: nothing drawn.
    const QString plain = home.path() + "/plain";
    ASSERT_EQ(runCli(home, {"deliver", "--quiet", "--out", plain, in + "/Mix.wav"}).status, 0);
    EXPECT_EQ(QDir(plain).entryList({"*.pdf"}, QDir::Files), QStringList());
}
