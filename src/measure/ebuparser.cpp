#include "measure/ebuparser.h"

#include "pass/passsettings.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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
    m_evaluation = std::move(evaluation).value();
}

Status EbuParser::writeFiles(const FileIdentities* sources) const
{
    if (!m_evaluation)
        return success();
    QStringList failures;
    auto save = [&](const QString& path, const QString& text) {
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
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    // Written aside and renamed, so a failed write never leaves half a report.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return success();
}
