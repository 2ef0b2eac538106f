// The certificate is one page whatever the job: long names, ten channels,
// names in other scripts and a three-hour programme stay on the page and read
// back whole; the summary keeps the list's order over as many pages as it needs.
#include "plot/certificatepdf.h"
#include "support/pdftext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The digest is taken of the name, not of any contents, so files with different names carry
// different digests and a test can look for each file's own SHA-256 line.
QString digestOf(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

ManifestFile deliveredFile(const QString& name)
{
    ManifestFile file;
    file.name = name;
    file.size = 5760748;
    file.sha256 = digestOf(name);
    return file;
}

// A complete page that a test changes in a few fields before writing it. The levels agree with
// each other: the gain of 7.2 lifts -30.2 to -23.0, the true peak from -8.4 to -1.2 and the last
// two from -20.3 and -25.5 to -13.1 and -18.3, while the range of 5.1 stays, since a fixed gain
// does not change it.
CertificatePage plainPage(const QString& folder, double seconds = 60)
{
    CertificatePage page;
    page.path = folder + "/Mix_Loudness.pdf";
    page.programme = "Mix";
    page.sources = QStringList {"/material/Mix.wav"};
    page.delivered = {deliveredFile("Mix.wav")};
    page.folder = "/delivery";
    page.preset = "EBU R128";
    page.presetLines = QStringList {"Target -23.0 LUFS, tolerance ±1.0 LU", "True peak at most -1.0 dBTP"};
    page.templateName = "Default";
    page.format = "24 bits Wave interleaved";
    page.start = "10:00:00:00";
    page.rate = "25";
    page.source = BextLoudness {-30.2, 5.1, -8.4, -20.3, -25.5};
    page.delivery = BextLoudness {-23.0, 5.1, -1.2, -13.1, -18.3};
    page.deliveryMeasured = true;
    page.gain = 7.2;
    page.verdict = "Integrated loudness off by a correctable amount.";
    page.status = "Correctable";
    std::vector<FrameRow> rows;
    // Ten rows a second, the first at 0.1 s: 60 seconds give 600 rows and three hours give 108000.
    // The two curves swing around -23 by 6 and by 3.
    for (int i = 1; i <= static_cast<int>(seconds * 10); ++i)
        rows.push_back({i / 10.0, -23 + 6 * std::sin(i / 50.0), -23 + 3 * std::sin(i / 300.0), {-3}});
    page.series = std::make_shared<const LoudnessSeries>(LoudnessSeries::fromRows(rows));
    page.length = seconds;
    page.diff = 1;
    page.mLimit = 10;
    // Ten hours in samples at 48 kHz, 36000 seconds, which is the position that start gives as
    // timecode; change both together.
    page.startPosition = qint64(48000) * 36000;
    page.trouble = QStringList {"10:00:12:05  Momentary loudness above the limit"};
    page.program = "Tonvale 0.0";
    page.written = QDateTime(QDate(2026, 12, 17), QTime(12, 0));
    return page;
}

// Every word inside the page's margins (in points), with one to spare for rounding.
void expectOnThePage(const QString& pdf, double margin)
{
    const auto words = pdftext::words(pdf);
    // An empty list would let the loop pass without one check. The assertion leaves this helper
    // only, and the calling test goes on.
    ASSERT_FALSE(words.empty());
    for (const auto& word : words) {
        EXPECT_GE(word.box.left(), margin - 1) << word.text.toStdString();
        EXPECT_LE(word.box.right(), word.page.width() - margin + 1) << word.text.toStdString();
        EXPECT_LE(word.box.bottom(), word.page.height() - margin + 1) << word.text.toStdString();
    }
}

} // namespace

TEST(CertificatePdf, EveryJobFitsOnePageAndReadsBackWhole)
{
    QTemporaryDir dir;
    // Eight repeats of 38 characters, trimmed to 303, with spaces to break at. The folder below
    // has a run of 306 characters without a space, so a layout that wraps between words alone
    // could not fit it.
    const QString longName = QString("A programme whose name goes on and on ").repeated(8).trimmed();
    const QString longFolder = "/material/" + QString("Season_Two_Episode_Nine_Final_Mix_").repeated(9);
    const QStringList tags {"L", "R", "C", "LFE", "Ls", "Rs", "Lss", "Rss", "Lts", "Rts"};

    // After the plain page, each case turns on one difficulty and the last turns on all of them,
    // since parts that fit alone may not fit together.
    const struct {
        const char* what;
        bool longNames;
        bool tenChannels;
        bool otherScripts;
        double seconds;
    } cases[] = {
        {"plain", false, false, false, 60},
        {"long names", true, false, false, 60},
        {"ten channels", false, true, false, 60},
        {"other scripts", false, false, true, 60},
        {"three hours", false, false, false, 3 * 3600},
        {"all at once", true, true, true, 3 * 3600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CertificatePage page = plainPage(dir.path(), c.seconds);
        QString base = "Mix";
        QString folder = "/material";
        if (c.otherScripts) {
            base = "Фильм_Ταινία_סרט";
            folder = "/материал/Ταινίες";
        }
        if (c.longNames) {
            base = longName + base;
            folder = longFolder + folder;
        }
        page.programme = base;
        page.sources = QStringList {folder + "/" + base + ".wav"};
        page.delivered = {deliveredFile(base + ".wav")};
        // The single source and delivery give way to ten of each. A delivered name repeats the
        // base as its subfolder, so with long names one entry holds the 303 characters twice.
        if (c.tenChannels) {
            page.sources.clear();
            page.delivered.clear();
            for (const QString& tag : tags) {
                page.sources << folder + "/" + base + "." + tag + ".wav";
                page.delivered.push_back(deliveredFile(base + "/" + base + "." + tag + ".wav"));
            }
        }
        // 400 places with 16 listed leave the 384 expected further down. The minute is i % 60
        // padded to two digits, so the texts repeat after 60 entries; the certificate must count
        // entries, not distinct texts.
        if (c.seconds > 3600) {
            page.trouble.clear();
            for (int i = 0; i < 400; ++i)
                page.trouble << QString("10:%1:00:00  Short-term loudness above the limit")
                                    .arg(i % 60, 2, 10, QChar('0'));
        }
        // The cases share one path, so what is read back below is the page written last.
        ASSERT_TRUE(PdfCertificates().writeCertificate(page)) << c.what;

        EXPECT_EQ(pdftext::pages(page.path), 1);
        EXPECT_EQ(pdftext::images(page.path), 1); // the plot
        expectOnThePage(page.path, 42.5); // 15 mm
        const QString text = pdftext::joined(page.path);
        // Whitespace is taken out of the expected text because the joined page text is compared
        // without it; a line break that the layout puts inside a long name then does no harm.
        auto expectHolds = [&](const QString& what) {
            EXPECT_TRUE(text.contains(QString(what).remove(QRegularExpression("\\s")))) << what.toStdString();
        };
        expectHolds(page.programme);
        for (const QString& source : page.sources)
            expectHolds(source);
        for (const ManifestFile& file : page.delivered) {
            expectHolds(file.name);
            expectHolds("SHA-256 " + file.sha256);
        }
        expectHolds("Source, measured -30.2 LUFS 5.1 LU -8.4 dBTP");
        expectHolds("Delivery, measured -23.0 LUFS");
        expectHolds("Gain applied +7.2 dB");
        expectHolds("EBU R128");
        expectHolds("10:00:00:00 (25 fps)");
        expectHolds(page.trouble.front());
        if (page.trouble.size() > 16)
            expectHolds("and 384 more, in the marker list");
        expectHolds("Written by Tonvale 0.0 on 2026-12-17T12:00:00");
    }
}

TEST(CertificatePdf, ACertificateSaysWhenItsValuesAreComputedAndNamesItsLimiter)
{
    QTemporaryDir dir;
    CertificatePage page = plainPage(dir.path());
    // With this off the delivery row says computed in place of measured, and the page adds that it
    // was not measured again.
    page.deliveryMeasured = false;
    // In the sentence expected below, 0.4 is the gain added before the limiter, 2.3 the most it
    // took and 1.5 the share of the programme in percent. The one place it counts matches the one
    // entry in the list, not the second field, which is 2.
    page.limiting = PeakLimiting {0.4, 2, 2.3, {{12.0, "10:00:12:00", 2.3}}, 1.5};
    page.limiterPlaces = QStringList {"10:00:12:00  2.3 dB"};
    ASSERT_TRUE(PdfCertificates().writeCertificate(page));
    const QString text = pdftext::joined(page.path);
    EXPECT_TRUE(text.contains("Delivery,computed-23.0LUFS")) << text.toStdString();
    EXPECT_TRUE(text.contains("itwasnotmeasuredagain")) << text.toStdString();
    EXPECT_TRUE(
        text.contains("Throughatrue-peaklimiter,takingatmost2.3dB,morethan1dBfor1.5%oftheprogramme,0.4dB"
                      "ofthegainaddedbeforeit;1placeabove1dB"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Wherethetrue-peaklimitertookmorethan1dB10:00:12:002.3dB"))
        << text.toStdString();
}

TEST(CertificatePdf, AMeasuredDeliverySaysItsTroublePlacesAreItsOwnAndListsItsLimiterApart)
{
    QTemporaryDir dir;
    CertificatePage page = plainPage(dir.path());
    page.troubleMeasured = true;
    // With no places to list, the heading for a measured delivery must still be printed, followed
    // by None.
    page.trouble.clear();
    page.limiting = PeakLimiting {0.0, 1, 3.1, {{2.0, "10:00:02:00", 3.1}, {7.5, "10:00:07:12", 2.2}}, 1.0};
    page.limiterPlaces = QStringList {"10:00:02:00  3.1 dB", "10:00:07:12  2.2 dB"};
    ASSERT_TRUE(PdfCertificates().writeCertificate(page));
    const QString text = pdftext::joined(page.path);
    EXPECT_TRUE(text.contains("Troubleplacesofthedelivery,asmeasuredNone.")) << text.toStdString();
    EXPECT_FALSE(text.contains("Truepeakabovethelimit")) << text.toStdString();
    EXPECT_TRUE(text.contains("Wherethetrue-peaklimitertookmorethan1dB10:00:02:003.1dB10:00:07:122.2dB"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Dialogue")) << text.toStdString();

    // A master of stem mode names its dialogue, or says it has none.
    for (const QString& dialogue : {QStringLiteral("-30.1 LUFS measured, -22.9 LUFS delivered, over 41 % of "
                                                   "the programme, from Mix_DX"),
             QStringLiteral("no dialogue stem")}) {
        page.dialogue = dialogue;
        page.dialogueMoments = {{10.0, 20.0}};
        ASSERT_TRUE(PdfCertificates().writeCertificate(page));
        EXPECT_TRUE(pdftext::joined(page.path).contains("Dialogue" + QString(dialogue).remove(' ')))
            << pdftext::joined(page.path).toStdString();
    }
    page.dialogue.clear();

    // A folder that is no folder: a reason, nothing written.
    page.path = dir.path() + "/missing/Mix_Loudness.pdf";
    const Status written = PdfCertificates().writeCertificate(page);
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.error().contains("Cannot write the certificate")) << written.error().toStdString();
}

TEST(CertificatePdf, TheSummaryListsEveryJobInListOrderOverItsPages)
{
    QTemporaryDir dir;
    SummaryPage page;
    page.path = dir.path() + "/DeliverSummary.pdf";
    page.folder = "/delivery";
    page.preset = "EBU R128";
    page.templateName = "Default";
    page.format = "24 bits Wave interleaved";
    page.program = "Tonvale 0.0";
    page.written = QDateTime(QDate(2026, 12, 17), QTime(12, 0));
    // Ten of the 70 jobs, those whose number divides by 7, are beyond correction and leave their
    // delivered levels at the defaults. Their reason is a 65-character sentence three times over,
    // so the last column has to cope with long text.
    for (int i = 1; i <= 70; ++i) {
        SummaryLine line;
        line.name = QString("Job %1").arg(i, 2, 10, QChar('0'));
        line.verdict = i % 7 ? "Correctable" : "Beyond correction";
        line.I = -30 - i / 10.0;
        line.LRA = 5;
        line.TP = -9;
        line.gain = 7 + i / 10.0;
        if (i % 7) {
            line.deliveredI = -23;
            line.deliveredTP = -2;
            line.delivery = "Delivered";
        } else {
            line.delivery = "Not delivered: "
                + QString("its loudness is further from the target than the preset corrects ").repeated(3);
        }
        if (i == 1)
            line.dialogue = "-27.0 LUFS measured, over 41 % of the programme, from Job 01_DX";
        page.lines.push_back(line);
    }
    ASSERT_TRUE(PdfCertificates().writeSummary(page));
    const int pages = pdftext::pages(page.path);
    EXPECT_GE(pages, 2);
    expectOnThePage(page.path, 34); // 12 mm
    const QString text = pdftext::joined(page.path);
    // Starting at -1 makes a missing name fail too, because indexOf gives -1 and -1 is not greater
    // than -1.
    qsizetype last = -1;
    for (const SummaryLine& line : page.lines) {
        // Name and verdict together match a table row; the name alone also stands in a dialogue
        // text such as Job01_DX.
        const qsizetype at = text.indexOf(QString(line.name).remove(' ') + QString(line.verdict).remove(' '));
        EXPECT_GT(at, last) << line.name.toStdString();
        last = at;
    }
    // Without spaces the cells run together: -30.15.0-9.0 is -30.1, 5.0 and -9.0. Job02 at the end
    // proves that the dialogue line sits under its own job and before the next row.
    EXPECT_TRUE(
        text.contains("Job01Correctable-30.15.0-9.0+7.1dB-23.0-2.0DeliveredDialogue:-27.0LUFSmeasured,"
                      "over41%oftheprogramme,fromJob01_DXJob02"))
        << text.toStdString();
    // arg replaces both %1 with the count, so this looks for the last page's number. The count is
    // read from the file because it depends on how the rows fall.
    EXPECT_TRUE(text.contains(QString("Page%1of%1").arg(pages))) << text.toStdString();
}
