#pragma once

#include <vector>

// The template options a run of the command line may set, for that run only.
// Each stands for one template key; the manual names the keys.

// An option that is on or off: "--zip" turns it on, "--no-zip" off.
struct TemplateFlag {
    const char* flag;
    const char* key;
    const char* help; // for --help; "\n" starts a new line
    bool deliverOnly = false; // analyze writes no deliveries: refused there
};

// An option that takes a value: "--skip-start 10" or "--skip-start=10".
struct TemplateValue {
    const char* flag;
    const char* key;
    const char* valueName; // as --help shows it
    const char* help;
    bool mayBeEmpty = false; // an empty value clears the option
};

const std::vector<TemplateFlag>& templateFlags();
const std::vector<TemplateValue>& templateValues();
