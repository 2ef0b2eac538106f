#pragma once

#include <QString>
#include <vector>

// The verdict codes a record carries (FatalError, SourceError) and what each
// one means to the walk, the job table, the report and the command line.
// Everything that asks "is this fatal", "may this be delivered" or "does the
// report call it not processed" reads it here.
namespace verdict {

enum Code : int {
    Conform = 0,
    Correctable = 1,
    LraOff = 2,
    PeakTrouble = 3,
    Mono = 4, // set for mono trouble; its stored text speaks of the true peak
    // PeakTrouble from the true peak after correction alone, with true-peak
    // limiting asked for: delivered through a limiter.
    PeakLimited = 5,
    // The same, but the limiter would take more than it may: more gain
    // reduction than the limiting budget allows, or more loudness than the
    // gain it may add before itself makes up.
    LimitingRefused = 6,
    BeyondCorrection = 10,
    MappingMismatch = 11, // a source error
    IncompleteSet = 12, // a source error: a multi-mono set lacks files
    // The preset targets dialogue loudness and the master has no dialogue
    // stem, or one silent wherever it is measured.
    NoDialogue = 13,
    NotMeasured = 99,
    ExceptionRule = 100,
    OrphanPolicy = 101,
};

struct Entry {
    int code = NotMeasured;
    QString text; // the report text, trailing space included where it has one
    bool fatal = false; // shown red, fails the command line
    bool blocksDelivery = false; // a render pass leaves the entry as it is
    bool notProcessed = false; // the report says "NOT processed"
    QString status; // the job table's status cell
    bool keepsLevel = false; // delivered without a gain change
};

// Every known code, in code order.
const std::vector<Entry>& table();

// The entry of a code; an unknown code gets the "Unknown error value" text and
// blocks delivery without counting as fatal.
Entry entryOf(int code);

inline bool isFatal(int code)
{
    return entryOf(code).fatal;
}
inline bool blocksDelivery(int code)
{
    return entryOf(code).blocksDelivery;
}
inline bool countsNotProcessed(int code)
{
    return entryOf(code).notProcessed;
}
inline bool keepsLevel(int code)
{
    return entryOf(code).keepsLevel;
}
// Held back only by the true peak after correction, with limiting asked for.
inline bool isLimiterCode(int code)
{
    return code == PeakLimited || code == LimitingRefused;
}

} // namespace verdict

// Whether a render has written an entry's outputs.
enum class RenderState { ToDo, Done, Skipped };

// "ToDo", "Done", "Skipped": the texts the job table and the report show.
QString renderText(RenderState state);

// What the last render pass did with an entry.
enum class DeliveryOutcome {
    None, // not reached by a render pass
    Delivered, // its outputs are there, complete
    Skipped, // its outputs existed and were kept
    Refused, // its verdict, its source or a clash forbids it
    Failed, // ffmpeg failed; nothing was delivered
    Stopped, // the pass was stopped during its render; nothing was delivered
    NotReached, // the pass ended (stopped, failed) before it came to it
};
