/*
 * Runs the evaluation once, on construction, and keeps its texts until writeFiles is asked to save
 * them. A failed evaluation leaves the default status and an error, so ok() belongs before any use
 * of the results.
 */
#include "measure/ebuparser.h"

#include "pass/passsettings.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFileInfo>

EbuParser::EbuParser(const std::vector<FrameRow>& rows, const PassSettings& settings,
    const AnalysisSummary& summary, const QString& workingRate, int samrate)
    : m_exportLocators(settings.exportLocators)
    , m_exportTxt(settings.exportTxt)
{
    Result<Evaluation> evaluation = evaluate(rows, summary, settings.limits, workingRate, samrate);
    if (!evaluation) {
        m_error = evaluation.error();
        return;
    }
    status = evaluation->status;
    marks = evaluation->marks;
    // The move comes last, since status and marks are copied out of the evaluation first.
    m_evaluation = std::move(evaluation).value();
}

Status EbuParser::writeFiles(const FileIdentities* sources) const
{
    if (!m_evaluation)
        return success();
    QStringList failures;
    auto save = [&](const QString& path, const QString& text) {
        // The guard runs before the write: a path it rejects is not written, and its error joins
        // the failures. Without sources there is nothing to compare.
        const Status written = sources ? notASource(path, *sources) : success();
        const Status saved = written ? savefile(path, text) : written;
        if (!saved)
            failures << saved.error();
    };
    if (m_exportLocators)
        save(m_evaluation->markerPath, m_evaluation->markerText);
    if (m_exportTxt)
        save(m_evaluation->logPath, m_evaluation->logText);
    if (!failures.isEmpty())
        return Status::failure(failures.join(QLatin1Char('\n')));
    return success();
}

QString getError(int code)
{
    return verdict::entryOf(code).text;
}

Status savefile(const QString& path, const QString& text)
{
    // Written aside and renamed, so a failed write never leaves half a file.
    return writeWhole(path, text.toUtf8());
}
