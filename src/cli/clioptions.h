#pragma once

#include "util/result.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

enum class CliCommand { Analyze, Deliver, List, Plan, ReportMerge, Watch, VerifyManifest };

// One run of the command line. The choices pick among what the settings
// already hold, for this run alone.
struct CliOptions {
    CliCommand command = CliCommand::Analyze;
    QStringList paths; // files and folders, as given
    QString listing; // List: "presets", "templates", "mappings" or "formats"
    QString out; // deliver: the output folder; plan: where outputs are counted from; report merge,
                 // verify-manifest: the folder
    std::optional<QString> templateName;
    std::optional<QString> preset;
    std::optional<QString> format; // one of the output format texts
    std::optional<QString> fps; // the rate of files that name none, "0" for none
    std::optional<QString> projectFps; // one rate for every file, "0" for same as source
    std::optional<QString> plot; // a folder for one loudness plot (PNG) per job
    std::optional<QString> jobs; // how many ffmpeg processes at once, 1 to 256; unset: the cores
    std::optional<QString> shard; // deliver: "K/N", only the units of shard K of N
    std::optional<QString> settle; // watch: seconds a file's size and time must hold
    std::optional<QString> setWait; // watch: seconds a set waits for its members
    double settleSeconds = 5;
    double setWaitSeconds = 60;
    bool overwrite = false; // deliver: replace outputs that exist, whatever "Skip existing files" says
    bool stamp = false; // write the start into WAV files without a broadcast-wave chunk
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    // Template options set for this run (templateflags.h), keys in the order given.
    std::vector<std::pair<QString, bool>> flags;
    std::vector<std::pair<QString, QString>> values;
};

// Reads the arguments that follow the program name. Options may stand before
// or after the paths ("--name value" or "--name=value"); "--" ends them. A
// failure is a usage error and says what is wrong.
Result<CliOptions> parseCliOptions(const QStringList& arguments);

// The text of --help.
QString cliUsage();
