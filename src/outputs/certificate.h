#pragma once

#include "measure/loudnessseries.h"
#include "media/bextloudness.h"
#include "media/clipinfo.h"
#include "outputs/manifest.h"
#include "util/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

struct JobRow;
struct PassSettings;

// What one delivered job's loudness certificate states, every value resolved
// here so that drawing the page decides nothing.
struct CertificatePage {
    QString path; // the PDF, beside the job's delivery
    QString programme; // the job's name
    QString jobPath;
    QStringList sources;
    std::vector<ManifestFile> delivered; // named below `folder`; digests are read before the page is drawn
    QString folder;
    QString preset;
    QStringList presetLines; // target, tolerance and limits in words
    QString templateName;
    QString format;
    QString start; // the start timecode at the working rate
    QString rate; // the working frame rate
    std::optional<BextLoudness> source; // as measured
    std::optional<BextLoudness> delivery;
    bool deliveryMeasured = false; // else computed from the source and the gain
    std::optional<double> gain; // dB, a limiter's added gain included
    std::optional<PeakLimiting> limiting;
    QString verdict; // in words
    QString status; // the job table's status
    // Stem mode: the master's dialogue-gated loudness as measured and as
    // delivered, in words ("no dialogue stem" without one); empty otherwise.
    QString dialogue;

    // The plot: the delivery's loudness over time.
    std::shared_ptr<const LoudnessSeries> series;
    double length = 0;
    double skipStart = 0;
    double skipEnd = 0;
    double target = -23;
    std::optional<double> diff;
    std::optional<double> mLimit;
    std::optional<double> sLimit;
    ClipStart startPosition = qint64(-1);
    int samrate = 48000;
    std::vector<std::pair<double, double>> dialogueMoments; // shaded on the plot

    bool measured = true; // a stem or an exception delivered without its own analysis: false
    // The delivery's trouble places, "10:00:12:05  Momentary loudness", in time
    // order: from its own measurement when it was measured (troubleMeasured),
    // else the source's, judged after the gain.
    QStringList trouble;
    bool troubleMeasured = false;
    // Where a true-peak limiter took more than 1 dB: "10:00:12:05  2.3 dB".
    QStringList limiterPlaces;
    QString program; // "Tonvale 1.0.0"
    QDateTime written;
};

// One job on the summary of a pass.
struct SummaryLine {
    QString name;
    QString verdict;
    std::optional<double> I; // the source as measured
    std::optional<double> LRA;
    std::optional<double> TP;
    std::optional<double> gain; // applied; for a job not delivered, the correction it would have had
    std::optional<double> deliveredI;
    std::optional<double> deliveredTP;
    QString delivery; // "Delivered", "Kept", "Not delivered: why"
    // A master with a measured dialogue stem: the certificate's dialogue line,
    // under its row. Empty for the others.
    QString dialogue;
};

struct SummaryPage {
    QString path;
    QString folder;
    QString preset;
    QString templateName;
    QString format;
    std::vector<SummaryLine> lines; // in list order
    QString program;
    QDateTime written;
};

// Draws the pages: a library with fonts does (the command line and the
// window), the pass only hands them over. Called on a worker thread.
class CertificateWriter {
public:
    virtual ~CertificateWriter() = default;
    virtual Status writeCertificate(const CertificatePage& page) const = 0;
    virtual Status writeSummary(const SummaryPage& page) const = 0;
};

// "Mix_Loudness.pdf": beside the job's first delivered file, named after it
// (after the set for a multi-mono delivery); a name another job of the pass
// has already taken gets " (2)", " (3)".
QString certificatePath(const ClipInfo& entry, QStringList& taken);

// The summary's name beside the report: "DeliverReport.txt" gives
// "DeliverSummary.pdf", a shard's part "DeliverSummary.part-2-of-3.pdf".
QString summaryFileName(const QString& reportFileName);

CertificatePage certificatePage(const ClipInfo& entry, const JobRow& row, const PassSettings& settings);
// The certificate's dialogue line: the row's text, with the value delivered
// (the measured one moved by the delivery's gain) where there is one.
QString certificateDialogue(const ClipInfo& entry, const JobRow& row);
SummaryLine summaryLine(const ClipInfo& entry, const JobRow& row);
// The summary's head; its path and lines are the pass's.
SummaryPage summaryPage(const PassSettings& settings);

// The preset's target, tolerance and limits in words, one per line.
QStringList presetLines(const PassSettings& settings);

// The trouble places of a series as timecodes from the entry's start.
QStringList troubleLines(
    const LoudnessSeries& series, const ClipStart& start, const QString& rate, int samrate);

// A series moved by a gain: what a delivery at that gain measures.
LoudnessSeries shiftedSeries(const LoudnessSeries& series, double gain);
