/*
 * Maps numeric verdict codes to the texts and flags the rest of the program acts on, and render
 * states to their display texts. One constant table holds the facts; entryOf searches it by code
 * and makes up an entry for a number the table lacks, so a caller gets an answer for every int.
 * The header's helpers for single flags go through entryOf, so a changed row reaches them without
 * further edits.
 */
#include "media/verdict.h"

#include <algorithm>

namespace verdict {

const std::vector<Entry>& table()
{
    // Each row fills Entry in member order: code, text, fatal, blocksDelivery, notProcessed,
    // status, keepsLevel. The flags are independent: Mono is fatal and blocks delivery yet is not
    // reported as unprocessed, and NotMeasured blocks without being fatal. A row that leaves out
    // the last value gets keepsLevel false.
    static const std::vector<Entry> entries = {
        {Conform, QStringLiteral("No problems."), false, false, false, QStringLiteral("Fine"), true},
        {Correctable, QStringLiteral("Integrated loudness off by a correctable amount. "), false, false,
            false, QStringLiteral("Correctable")},
        {LraOff, QStringLiteral("Fatal error! LRA is off too much. "), true, true, true,
            QStringLiteral("Trouble")},
        {PeakTrouble, QStringLiteral("Fatal error! File contains M, S or TP errors, please fix your mix. "),
            true, true, true, QStringLiteral("Trouble")},
        {Mono, QStringLiteral("Fatal error! TP would be too high after correction. "), true, true, false,
            QStringLiteral("Mono")},
        {PeakLimited,
            QStringLiteral(
                "True peak too high after correction; a true-peak limiter keeps it under the limit. "),
            false, false, false, QStringLiteral("Limit")},
        {LimitingRefused,
            QStringLiteral("Fatal error! True peak too high after correction, and a true-peak limiter would "
                           "take more than it may. "),
            true, true, true, QStringLiteral("Trouble")},
        {BeyondCorrection, QStringLiteral("Fatal error! Integrated loudness was off too much. "), true, true,
            true, QStringLiteral("Trouble")},
        {MappingMismatch,
            QStringLiteral("Fatal error! Mismatch between input mapping and amount of channels. "), true,
            true, true, QStringLiteral("Trouble")},
        {IncompleteSet, QStringLiteral("Fatal error! Incomplete multi-mono set. "), true, true, true,
            QStringLiteral("Trouble")},
        {NoDialogue,
            QStringLiteral("Fatal error! The preset measures dialogue loudness and there is no dialogue stem "
                           "to measure it by. "),
            true, true, true, QStringLiteral("No DX")},
        {NotMeasured, QStringLiteral("File seems not analyzed, this should not happen! Contact support! "),
            false, true, false, QStringLiteral("NA")},
        {ExceptionRule, QStringLiteral("No change due to exception rule in Stem settings. "), false, false,
            false, QStringLiteral("NA"), true},
        {OrphanPolicy, QStringLiteral("Orphan, No change due to Orphan policy in Stem settings "), false,
            false, false, QStringLiteral("NA"), true},
    };
    return entries;
}

Entry entryOf(int code)
{
    const auto& entries = table();
    const auto found
        = std::find_if(entries.begin(), entries.end(), [code](const Entry& e) { return e.code == code; });
    if (found != entries.end())
        return *found;
    // The flags not set below keep their false defaults. Code 7, say, is below 99 and gets the
    // status "Trouble", while 102 gets "NA"; both block delivery.
    Entry unknown;
    unknown.code = code;
    unknown.text = QStringLiteral("Unknown error value of: ") + QString::number(code)
        + QStringLiteral(", please contact support! ");
    unknown.blocksDelivery = true;
    // Below the "not measured" sentinel a code comes from a measurement.
    unknown.status = code < NotMeasured ? QStringLiteral("Trouble") : QStringLiteral("NA");
    return unknown;
}

} // namespace verdict

QString renderText(RenderState state)
{
    switch (state) {
    case RenderState::ToDo:
        break;
    case RenderState::Done:
        return QStringLiteral("Done");
    case RenderState::Skipped:
        return QStringLiteral("Skipped");
    }
    return QStringLiteral("ToDo");
}
