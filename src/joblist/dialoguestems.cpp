/*
 * Pairs a master with its dialogue stem and words the result for display and report.
 * settleDialogue stores the figures in the master's record, and both text functions read them from
 * there. It has to run again after a master or stem is measured, or the texts show the earlier
 * state.
 */
#include "joblist/dialoguestems.h"

#include "measure/dialoguegate.h"
#include "util/numtext.h"

#include <QRegularExpression>

// Whole words are compared, without regard to case: the marker "dx" matches "Show_DX_01.wav",
// split into Show, DX, 01 and wav, but not "DX01.wav".
bool isDialogueName(const QString& name, const QString& markers)
{
    static const QRegularExpression wordBreak(QStringLiteral("[^\\p{L}\\p{N}]+"));
    static const QRegularExpression markerBreak(QStringLiteral("[,\\s]+"));
    const QStringList words = name.split(wordBreak, Qt::SkipEmptyParts);
    for (const QString& marker : markers.split(markerBreak, Qt::SkipEmptyParts)) {
        if (words.contains(marker, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The first match in list order wins when a master has several dialogue stems.
const ClipInfo* dialogueStemOf(const JobList& todolist, int master)
{
    for (const auto& clip : todolist) {
        if (clip->display && clip->isStemMaster == Role::Stem && clip->myStemMaster == master
            && clip->dialogueStem)
            return clip.get();
    }
    return nullptr;
}

void settleDialogue(JobList& todolist, const ClipInfo& measured)
{
    // A stem leads to its master and any other clip to itself, so either may be measured first:
    // the figures appear once both series exist.
    const int index
        = measured.isStemMaster == Role::Stem ? measured.myStemMaster : indexOf(todolist, &measured);
    if (index < 0 || size_t(index) >= todolist.size())
        return;
    ClipInfo& master = *todolist[size_t(index)];
    const ClipInfo* stem = dialogueStemOf(todolist, index);
    master.dialogueFrom = stem ? stem->displayName() : QString();
    // Cleared before the checks below, so old figures do not outlive a stem that is gone or not
    // measured.
    master.dialogueLoudness.reset();
    master.dialogueShare.reset();
    master.dialogueStemLoudness.reset();
    master.dialogueDifference.reset();
    master.dialogueMoments.clear();
    if (!stem || !master.series || !stem->dialogueSeries)
        return;
    const DialogueLoudness d = dialogueGate(*master.series, *stem->dialogueSeries);
    master.dialogueLoudness = d.loudness;
    master.dialogueShare = d.share;
    master.dialogueStemLoudness = d.stemLoudness;
    master.dialogueDifference = d.difference();
    master.dialogueMoments = d.moments;
}

QString dialogueText(const ClipInfo& clip)
{
    if (clip.isStemMaster != Role::Master || !clip.analyze_done || !clip.series)
        return QString();
    if (clip.dialogueFrom.isEmpty())
        return QStringLiteral("no dialogue stem");
    if (!clip.dialogueShare)
        return QString();
    // The share is a fraction: 0.42 is shown as 42 %.
    const QString share = numtext::rounded(*clip.dialogueShare * 100, 0) + QStringLiteral(" %");
    if (!clip.dialogueLoudness)
        return QStringLiteral("silent under its dialogue (%1 %2)").arg(share, clip.dialogueFrom);
    // One arg call fills all the places at once, so a percent sign in the share or clip name is
    // not taken for a placeholder.
    return QStringLiteral("%1 LUFS over %2 (%3)")
        .arg(numtext::rounded(*clip.dialogueLoudness, 1), share, clip.dialogueFrom);
}

QString dialogueReportLine(const ClipInfo& clip)
{
    if (clip.dialogueFrom.isEmpty())
        return QString();
    QString line = QStringLiteral("\nDialogue (") + clip.dialogueFrom + QStringLiteral("): ");
    if (!clip.dialogueShare)
        return line + QStringLiteral("not measured");
    line += clip.dialogueLoudness ? numtext::rounded(*clip.dialogueLoudness, 1) + QStringLiteral(" LUFS")
                                  : QStringLiteral("silent");
    line += QStringLiteral(" over %1 % of the programme").arg(numtext::rounded(*clip.dialogueShare * 100, 0));
    // Each figure is added just when present, so a silent programme can still show its stem's
    // loudness.
    if (clip.dialogueStemLoudness)
        line += QStringLiteral("; the stem's own %1 LUFS")
                    .arg(numtext::rounded(*clip.dialogueStemLoudness, 1));
    if (clip.dialogueDifference)
        line += QStringLiteral("; programme minus dialogue %1 LU")
                    .arg(numtext::rounded(*clip.dialogueDifference, 1));
    return line;
}
