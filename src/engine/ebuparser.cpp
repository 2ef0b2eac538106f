/*
 * Evaluates a measurement into a verdict, puts verdict codes into words and writes text files. The
 * EbuParser constructor does all its work at once: it copies status and marks from the evaluation,
 * then saves the marker and log files the preferences ask for. savefile is also usable on its own
 * and reports failure through its Status.
 */
#include "engine/ebuparser.h"

#include "util/writeguard.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

EbuParser::EbuParser(const std::vector<FrameRow>& rows, const Prefs& prefs, const AnalysisSummary& summary,
    const QString& jobtype, const QString& workingRate, int samrate)
{
    Q_UNUSED(jobtype);
    const Result<Evaluation> evaluation
        = evaluate(rows, summary, prefs.get(QStringLiteral("presetDict")), workingRate, samrate);
    // On failure only m_error is set and no file is written; status and marks keep their initial
    // values, so a caller has to check for the error before relying on them.
    if (!evaluation) {
        m_error = evaluation.error();
        return;
    }
    status = evaluation->status;
    marks = evaluation->marks;
    // The verdict stands even when a report cannot be written next to the source.
    if (prefs.flag(QStringLiteral("exportLocators")))
        savefile(evaluation->markerPath, evaluation->markerText);
    if (prefs.flag(QStringLiteral("exportTxt")))
        savefile(evaluation->logPath, evaluation->logText);
}

QString getError(int code)
{
    // Every text except that of code 0 ends in a blank, so callers can join more text on or trim
    // it. An unlisted code is named in the text: 7 gives "Unknown error value of: 7, please
    // contact support! ".
    switch (code) {
    case 0:
        return QStringLiteral("No problems.");
    case 1:
        return QStringLiteral("Integrated loudness off by a correctable amount. ");
    case 2:
        return QStringLiteral("Fatal error! LRA is off too much. ");
    case 3:
        return QStringLiteral("Fatal error! File contains M, S or TP errors, please fix your mix. ");
    case 4:
        return QStringLiteral("Fatal error! TP would be too high after correction. ");
    case 10:
        return QStringLiteral("Fatal error! Integrated loudness was off too much. ");
    case 11:
        return QStringLiteral("Fatal error! Mismatch between input mapping and amount of channels. ");
    case 99:
        return QStringLiteral("File seems not analyzed, this should not happen! Contact support! ");
    case 100:
        return QStringLiteral("No change due to exception rule in Stem settings. ");
    case 101:
        return QStringLiteral("Orphan, No change due to Orphan policy in Stem settings ");
    default:
        return QStringLiteral("Unknown error value of: ") + QString::number(code)
            + QStringLiteral(", please contact support! ");
    }
}

Status savefile(const QString& path, const QString& text)
{
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    // Written aside and renamed, so a failed write never leaves half a report.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = text.toUtf8();
    // Both steps must succeed: disk trouble may show up as a short write or only at commit(), and
    // the target is replaced by commit() alone.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return success();
}
