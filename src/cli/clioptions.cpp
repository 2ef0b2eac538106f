#include "cli/clioptions.h"

namespace {

// The options that take a value, and where it goes.
std::optional<QString>* valueSlot(CliOptions& options, const QString& name)
{
    if (name == QLatin1String("--template"))
        return &options.templateName;
    if (name == QLatin1String("--preset"))
        return &options.preset;
    if (name == QLatin1String("--format"))
        return &options.format;
    if (name == QLatin1String("--fps"))
        return &options.fps;
    return nullptr;
}

bool* flagSlot(CliOptions& options, const QString& name)
{
    if (name == QLatin1String("--json"))
        return &options.json;
    if (name == QLatin1String("--quiet") || name == QLatin1String("-q"))
        return &options.quiet;
    if (name == QLatin1String("--help") || name == QLatin1String("-h"))
        return &options.help;
    if (name == QLatin1String("--version"))
        return &options.version;
    return nullptr;
}

Result<CliOptions> usageError(const QString& reason)
{
    return Result<CliOptions>::failure(reason);
}

} // namespace

Result<CliOptions> parseCliOptions(const QStringList& arguments)
{
    CliOptions options;
    std::optional<QString> out;
    QStringList words; // the command and the paths
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            words.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (bool* flag = flagSlot(options, name)) {
            if (equals >= 0)
                return usageError(QStringLiteral("%1 takes no value.").arg(name));
            *flag = true;
            continue;
        }
        std::optional<QString>* slot = name == QLatin1String("--out") ? &out : valueSlot(options, name);
        if (!slot)
            return usageError(QStringLiteral("Unknown option %1.").arg(name));
        if (slot->has_value())
            return usageError(QStringLiteral("%1 is given twice.").arg(name));
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            return usageError(QStringLiteral("%1 needs a value.").arg(name));
        }
        if (value.isEmpty())
            return usageError(QStringLiteral("%1 needs a value.").arg(name));
        *slot = value;
    }
    if (options.help || options.version)
        return options;

    if (words.isEmpty())
        return usageError(QStringLiteral("Name a command: analyze or deliver."));
    const QString command = words.takeFirst();
    if (command == QLatin1String("analyze"))
        options.command = CliCommand::Analyze;
    else if (command == QLatin1String("deliver"))
        options.command = CliCommand::Deliver;
    else
        return usageError(QStringLiteral("Unknown command \"%1\": use analyze or deliver.").arg(command));

    if (words.isEmpty())
        return usageError(QStringLiteral("Name at least one file or folder."));
    options.paths = words;
    if (options.command == CliCommand::Deliver) {
        if (!out)
            return usageError(QStringLiteral("deliver needs the output folder: --out DIR."));
        options.out = *out;
    } else if (out) {
        return usageError(QStringLiteral("--out belongs to deliver; analyze writes no deliveries."));
    }
    return options;
}

QString cliUsage()
{
    return QStringLiteral("Usage: tonvale-cli analyze [options] PATH...\n"
                          "       tonvale-cli deliver --out DIR [options] PATH...\n"
                          "\n"
                          "analyze  measures every file and folder given, judges it against the delivery\n"
                          "         preset and writes its log and marker list next to the source, as the\n"
                          "         settings say.\n"
                          "deliver  analyzes, then writes loudness-corrected deliveries, the delivery\n"
                          "         report and the archives into DIR.\n"
                          "\n"
                          "Options (for this run only; the settings files are never changed):\n"
                          "  --template NAME  use this template of the settings\n"
                          "  --preset NAME    judge against this delivery preset\n"
                          "  --format TEXT    output format, one of the five format texts, e.g.\n"
                          "                   \"24 bits Wave (multi) mono\"\n"
                          "  --fps RATE       project frame rate (23.976 24 25 29.97 29.97d 30 47.952 48 50\n"
                          "                   59.94 59.94d 60), or 0 for the rate of each source\n"
                          "  --json           print the result as JSON, one object per job\n"
                          "  --quiet, -q      no progress on standard error\n"
                          "  --help, -h       this text\n"
                          "  --version        the program's version\n"
                          "\n"
                          "Exit status: 0 every job is conform or delivered, 1 a job has a fatal verdict\n"
                          "or could not be measured or delivered, 2 usage errors, missing paths, a\n"
                          "missing ffmpeg or a run that could not start.\n");
}
