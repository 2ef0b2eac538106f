/*
 * Holds the two constant tables that tie an option of the command line to a template key and its
 * help text. The code here neither parses nor checks a value: a range such as "0 to 40" is only
 * wording in the help. A new option is one more entry, whose fields are matched by position to the
 * struct in the header.
 */
#include "cli/templateflags.h"

// The list is built on the first call and lives until the program ends, so a caller may keep the
// reference.
const std::vector<TemplateFlag>& templateFlags()
{
    // The trailing true is deliverOnly; an entry without it keeps the default false, which marks
    // "--zip" as a delivery option and "--stem-mode" as one for analyze too. Neighbouring string
    // literals are joined without a blank, so a piece of a long help text has to end with its own
    // space.
    static const std::vector<TemplateFlag> flags = {
        {"--stem-mode", "applytoother", "stem mode: stems take their master's correction"},
        {"--exceptions", "nocorrectionif", "files named as exceptions are delivered without a volume change"},
        {"--subfolders", "sourceSub", "take the files in the subfolders of the given folders too"},
        {"--skip-existing", "skipexisting", "keep outputs that exist (--no-skip-existing replaces them)",
            true},
        {"--retain-subfolders", "retainSub", "repeat the source's subfolders in the output folder", true},
        {"--multi-mono-subfolder", "placeinsub", "put the files of a multi-mono delivery in a subfolder",
            true},
        {"--add-mapping-name", "addmappingname",
            "add the output mapping's name to an interleaved file's name", true},
        {"--stereo-interleaved", "stereoalwayspoly", "keep stereo interleaved in the multi-mono format",
            true},
        {"--zip", "zip", "a ZIP archive of each delivery", true},
        {"--verify", "verifydeliveries",
            "measure every delivery before it takes its name; one more than 0.1 LU off or above the "
            "true-peak limit is not delivered, and the measured values go into the files",
            true},
        {"--limit-true-peak", "limittruepeak",
            "a job held back only by its true peak after correction is delivered through a true-peak "
            "limiter, on target and under the limit (measured, rendered again when the limiter took "
            "loudness); analyze: judged so"},
        {"--certificate", "certificate",
            "a loudness certificate (NAME_Loudness.pdf) beside every delivery and a summary of the pass "
            "(DeliverSummary.pdf) beside its report",
            true},
        {"--log", "exportTxt", "write NAME_Logfile.txt next to each source"},
        {"--markers", "exportLocators", "write NAME_Markers.txt next to each source"},
        {"--test-mode", "testmodus", "test modus: sidecar files that check the deliveries (see the manual)"},
    };
    return flags;
}

const std::vector<TemplateValue>& templateValues()
{
    // The fifth field here is mayBeEmpty: "--skip-start" may be given an empty value to clear its
    // key, while "--latency" and "--orphans" keep the default false. Mind the position when adding
    // an entry, since valueName comes before the help text and all four are plain strings.
    static const std::vector<TemplateValue> values = {
        {"--stem-marker", "measureonly", "TEXT", "stem mode: the master's file name contains TEXT"},
        {"--exception-if", "nocorrection", "TEXT", "an exception's file name contains TEXT", true},
        {"--exception-if-not", "nocorrection_if_not", "TEXT", "an exception's file name lacks TEXT", true},
        {"--orphans", "orphanpolicy", "POLICY",
            "stem mode, files without a master:\n\"Measure & correct\", \"Pass trough\" or \"Ignore\""},
        {"--skip-start", "skipstart", "SECONDS", "leave the first SECONDS out of the measurement", true},
        {"--skip-end", "skipend", "SECONDS", "leave the last SECONDS out of the measurement", true},
        {"--latency", "latency", "SAMPLES", "move the delivery's start earlier by SAMPLES (0 to 1920000)"},
        {"--limit-max-reduction", "limitmaxreduction", "DB",
            "with --limit-true-peak: the most gain reduction the limiter may take (0 to 40, default 6; "
            "empty: "
            "no bound); a job that needs more is not delivered",
            true},
        {"--limit-max-share", "limitmaxshare", "PERCENT",
            "with --limit-true-peak: the most of the programme the limiter may take more than 1 dB from (0 "
            "to "
            "100, default 10; empty: no bound)",
            true},
    };
    return values;
}
