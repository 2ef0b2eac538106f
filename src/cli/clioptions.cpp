/*
 * Turns the arguments after the program name into one CliOptions, or into a failure whose text
 * says what is wrong, and builds the help text. parseCliOptions walks the arguments once. It tries
 * each option name against the plain flags, the template flags, the template options with a value
 * and last the value slots; what remains is the command and its paths. Options are checked against
 * the command only after that walk, because an option may stand before the command word. The
 * tables behind templateFlags() and templateValues() feed both the parser and the help, so a row
 * added there reaches both.
 */
#include "cli/clioptions.h"

#include "cli/templateflags.h"
#include "outputs/shardplan.h"

#include <algorithm>
#include <tuple>

namespace {

// The options that take a value, and where it goes.
std::optional<QString>* valueSlot(CliOptions& options, const QString& name)
{
    // The pointer leads into the caller's own options, so one piece of code in parseCliOptions can
    // refuse a repeat and store the value, whichever option it is. "--out" has no slot here:
    // parseCliOptions keeps it in a local variable.
    if (name == QLatin1String("--template"))
        return &options.templateName;
    if (name == QLatin1String("--preset"))
        return &options.preset;
    if (name == QLatin1String("--format"))
        return &options.format;
    if (name == QLatin1String("--fps"))
        return &options.fps;
    if (name == QLatin1String("--project-fps"))
        return &options.projectFps;
    if (name == QLatin1String("--plot"))
        return &options.plot;
    if (name == QLatin1String("--jobs"))
        return &options.jobs;
    if (name == QLatin1String("--shard"))
        return &options.shard;
    if (name == QLatin1String("--settle"))
        return &options.settle;
    if (name == QLatin1String("--set-wait"))
        return &options.setWait;
    // This is the last table parseCliOptions asks, so a null from here becomes the "Unknown
    // option" error.
    return nullptr;
}

// Finds the bool that a plain switch turns on, or nullptr when the name is no such switch. The
// caller just sets it to true, so "-q --quiet" is accepted, while a repeated template flag is
// refused.
bool* flagSlot(CliOptions& options, const QString& name)
{
    if (name == QLatin1String("--json"))
        return &options.json;
    if (name == QLatin1String("--overwrite"))
        return &options.overwrite;
    if (name == QLatin1String("--stamp"))
        return &options.stamp;
    // Both spellings set the same field, but the parser records the name as it was typed. The
    // lists of useful options further down must therefore name "--quiet" and "-q" separately.
    if (name == QLatin1String("--quiet") || name == QLatin1String("-q"))
        return &options.quiet;
    if (name == QLatin1String("--help") || name == QLatin1String("-h"))
        return &options.help;
    if (name == QLatin1String("--version"))
        return &options.version;
    return nullptr;
}

// Callers return this at once, so a command line with several mistakes is reported by the first
// one found.
Result<CliOptions> usageError(const QString& reason)
{
    return Result<CliOptions>::failure(reason);
}

// The command words that share CliCommand::List; options.listing keeps the word itself to tell
// them apart. A word added here is accepted as a command, but the messages and the help that name
// the commands are written out separately.
const QStringList& listings()
{
    static const QStringList names = {QStringLiteral("presets"), QStringLiteral("templates"),
        QStringLiteral("mappings"), QStringLiteral("formats")};
    return names;
}

// "--zip" or "--no-zip": the option's key and its value.
std::optional<std::pair<QString, bool>> templateFlag(const QString& name)
{
    // For a row whose flag is "--zip", mid(2) gives "zip", so the opposite compared is "--no-zip".
    // Both spellings return the same key with true or false, which lets the parser notice a flag
    // given together with its opposite. The rows must start with two dashes for this to work.
    for (const TemplateFlag& f : templateFlags()) {
        const QString flag = QString::fromLatin1(f.flag);
        if (name == flag)
            return std::pair(QString::fromLatin1(f.key), true);
        if (name == QStringLiteral("--no-") + flag.mid(2))
            return std::pair(QString::fromLatin1(f.key), false);
    }
    return std::nullopt;
}

// Returns the row itself, so the parser can read its key and whether it may be empty. The pointer
// is good only as long as the table behind templateValues() lives, so that table has to outlast
// the call.
const TemplateValue* templateValue(const QString& name)
{
    for (const TemplateValue& v : templateValues()) {
        if (name == QLatin1String(v.flag))
            return &v;
    }
    return nullptr;
}

// Asks by key and not by flag text, so "--zip" and "--no-zip" get the same answer. The begin and
// end iterators come from separate calls, so templateFlags() has to hand out the same container
// each time.
bool isDeliverOnly(const QString& key)
{
    return std::any_of(templateFlags().begin(), templateFlags().end(),
        [&key](const TemplateFlag& f) { return f.deliverOnly && key == QLatin1String(f.key); });
}

// The first option given that the command has no use for.
std::optional<QString> uselessOption(const QStringList& typed, const QStringList& useful)
{
    // The names are compared as typed, without their "=value" part, and in the order of the
    // command line. The caller can so name the option the user wrote.
    for (const QString& name : typed) {
        if (!useful.contains(name))
            return name;
    }
    return std::nullopt;
}

// Tells whether a key was already stored, for the flags with their bool and for the values with
// their text alike. A plain search is enough for so few entries, and the vectors keep the order in
// which the options were given.
template <typename T> bool holds(const std::vector<std::pair<QString, T>>& set, const QString& key)
{
    return std::any_of(set.begin(), set.end(), [&key](const auto& entry) { return entry.first == key; });
}

} // namespace

// Starts from the defaults of CliOptions and returns at the first failure, so half-read options do
// not reach the caller. The settle and set-wait texts are also turned into seconds here; the jobs
// and shard texts are only checked and stay text, to be converted by the user of the options.
Result<CliOptions> parseCliOptions(const QStringList& arguments)
{
    CliOptions options;
    // Kept apart from options.out, a plain string that cannot tell "not given" from empty. The
    // commands need that difference: deliver and watch require the option, analyze refuses it, and
    // plan can do without.
    std::optional<QString> out;
    QStringList typed; // every option as given
    QStringList deliverOnly; // the template flags among them that only a delivery uses
    QStringList words; // the command and the paths
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" counts as a word, and after "--" everything does. For "analyze -- --json" the
        // words are "analyze" and "--json", and the JSON switch stays off.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            words.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Only the first equals sign splits the argument, so a value may hold more of them:
        // "--plot=a=b" has the name "--plot" and the value "a=b".
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        // Recorded before the name is looked up. An unknown name ends the parse further down, so
        // once the loop is through, the list holds known options only, and uselessOption can judge
        // them by the command.
        typed << name;
        if (bool* flag = flagSlot(options, name)) {
            // Without this check "--json=false" would switch JSON on, because the text after the
            // equals sign is not read for a switch.
            if (equals >= 0)
                return usageError(QStringLiteral("%1 takes no value.").arg(name));
            *flag = true;
            continue;
        }
        if (const auto set = templateFlag(name)) {
            if (equals >= 0)
                return usageError(QStringLiteral("%1 takes no value.").arg(name));
            if (holds(options.flags, set->first))
                return usageError(QStringLiteral("%1 is given twice (or with its opposite).").arg(name));
            options.flags.push_back(*set);
            // The command may not have been read yet, so the flag cannot be refused here. Its
            // typed spelling is kept for the message that analyze gives at the end.
            if (isDeliverOnly(set->first))
                deliverOnly << name;
            continue;
        }
        if (const TemplateValue* option = templateValue(name)) {
            const QString key = QString::fromLatin1(option->key);
            if (holds(options.values, key))
                return usageError(QStringLiteral("%1 is given twice.").arg(name));
            // "--exception-if --zip" lacks its value; "--exception-if=--zip" has one.
            if (equals < 0 && (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--"))))
                return usageError(QStringLiteral("%1 needs a value.").arg(name));
            // The check before this line has made sure that a following argument exists when there
            // is no equals sign. Stepping i past it keeps the value from being read again as an
            // option or a path. A value with one dash, such as "-3", is accepted; only two dashes
            // count as the next option.
            const QString value = equals >= 0 ? argument.mid(equals + 1) : arguments[++i];
            // Where the row allows it, an empty value is stored as an entry of its own, so "given
            // as empty" stays different from "not given".
            if (value.isEmpty() && !option->mayBeEmpty)
                return usageError(QStringLiteral("%1 needs a value.").arg(name));
            options.values.emplace_back(key, value);
            continue;
        }
        // "--out" is sent to its local variable but goes through the same checks for a repeat and
        // for a missing value as the other slots.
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
        // Catches both "--plot=" and a separate empty argument. A slot that is set therefore holds
        // some text, and later code can read it without testing for empty.
        if (value.isEmpty())
            return usageError(QStringLiteral("%1 needs a value.").arg(name));
        *slot = value;
    }
    // Leaves before a command is asked for, so "--help" may stand alone. The caller has to look at
    // these two switches before the command, which still has its default here. Mistakes met in the
    // loop come first: "--help" with an unknown option is still a usage error.
    if (options.help || options.version)
        return options;

    if (options.jobs) {
        // toInt reports failure for "2.5" or "many", while "0" and "300" are read as numbers and
        // then fall outside the range. The limits 1 and 256 themselves are accepted.
        bool whole = false;
        const int count = options.jobs->toInt(&whole);
        if (!whole || count < 1 || count > 256)
            return usageError(
                QStringLiteral("--jobs takes a whole number from 1 to 256, not \"%1\".").arg(*options.jobs));
    }

    // Judged by presence and not by value, so even a zero for one of the two does not make the
    // pair acceptable.
    if (options.fps && options.projectFps)
        return usageError(QStringLiteral("Give --fps (for files that name no rate) or --project-fps (one "
                                         "rate for every file), not both."));

    if (words.isEmpty())
        return usageError(QStringLiteral("Name a command: analyze, deliver, watch, plan, report merge, "
                                         "verify-manifest, presets, templates, mappings or formats."));
    // Taking the command out leaves only what follows it, and the counts further down rely on
    // that: for "report merge OUT" the words are now "merge" and "OUT".
    const QString command = words.takeFirst();
    if (command == QLatin1String("analyze"))
        options.command = CliCommand::Analyze;
    else if (command == QLatin1String("deliver"))
        options.command = CliCommand::Deliver;
    else if (command == QLatin1String("plan"))
        options.command = CliCommand::Plan;
    else if (command == QLatin1String("report"))
        options.command = CliCommand::ReportMerge;
    else if (command == QLatin1String("watch"))
        options.command = CliCommand::Watch;
    else if (command == QLatin1String("verify-manifest"))
        options.command = CliCommand::VerifyManifest;
    else if (listings().contains(command))
        options.command = CliCommand::List;
    else
        return usageError(QStringLiteral("Unknown command \"%1\": use analyze, deliver, watch, plan, report "
                                         "merge, verify-manifest, presets, templates, mappings or formats.")
                              .arg(command));
    // Tested before the text of the option is checked, so a misplaced option is reported as
    // misplaced, whatever its value. From here on a set shard means that the command is deliver.
    if (options.shard && options.command != CliCommand::Deliver)
        return usageError(QStringLiteral("--shard belongs to deliver."));
    // When both options are given, the message names --settle only.
    if ((options.settle || options.setWait) && options.command != CliCommand::Watch)
        return usageError(
            QStringLiteral("%1 belongs to watch.")
                .arg(options.settle ? QStringLiteral("--settle") : QStringLiteral("--set-wait")));
    // A file is only seen to hold still over a settle time of some length.
    for (auto [text, seconds, name, least, leastText] :
        {std::tuple(&options.settle, &options.settleSeconds, "--settle", 0.1, "0.1"),
            std::tuple(&options.setWait, &options.setWaitSeconds, "--set-wait", 0.0, "0")}) {
        // An option that was not given leaves the default of 5 or 60 seconds in place. The tuple
        // holds a pointer to the optional, so one star reaches the optional and two reach its
        // text.
        if (!*text)
            continue;
        bool number = false;
        *seconds = (*text)->toDouble(&number);
        if (!number || !(*seconds >= least) || *seconds > 86400)
            return usageError(QStringLiteral("%1 takes seconds from %2 to 86400, not \"%3\".")
                                  .arg(QLatin1String(name), QLatin1String(leastText), **text));
    }
    // Names of plots are chosen among the jobs of one run, and stamping writes
    // into every source a run takes in, shard or plan: neither can be shared.
    if (options.shard && (options.plot || options.stamp))
        return usageError(QStringLiteral("%1 cannot be given with --shard.")
                              .arg(options.plot ? QStringLiteral("--plot") : QStringLiteral("--stamp")));
    // The parsed shard is not kept, only its text. runCli parses the text again and uses the
    // result without a test, which is sound only because of this check.
    if (options.shard && !parseShard(*options.shard))
        return usageError(QStringLiteral("--shard takes K/N, shard K of N with 1 <= K <= N, not \"%1\".")
                              .arg(*options.shard));
    if (options.command == CliCommand::ReportMerge) {
        // The word "report" alone has already chosen the command, so it is here that the second
        // word must prove to be "merge", followed by exactly one folder.
        if (words.size() != 2 || words[0] != QLatin1String("merge"))
            return usageError(QStringLiteral("Use: tonvale-cli report merge OUT."));
        // Since "--out" is among the typed names too, it is refused here. The folder comes only
        // from the words.
        if (const auto name = uselessOption(typed, {QStringLiteral("--quiet"), QStringLiteral("-q")}))
            return usageError(QStringLiteral("%1 has no use with report merge.").arg(*name));
        options.out = words[1];
        return options;
    }
    if (options.command == CliCommand::VerifyManifest) {
        if (words.size() != 1)
            return usageError(QStringLiteral("Use: tonvale-cli verify-manifest DIR."));
        if (const auto name = uselessOption(
                typed, {QStringLiteral("--json"), QStringLiteral("--quiet"), QStringLiteral("-q")}))
            return usageError(QStringLiteral("%1 has no use with verify-manifest.").arg(*name));
        // The folder to check travels in options.out, as it does for report merge, and
        // options.paths stays empty. The return comes before the checks that demand paths and an
        // output folder.
        options.out = words[0];
        return options;
    }
    if (options.command == CliCommand::List) {
        // What the settings hold, after --template: nothing else belongs here.
        if (!words.isEmpty())
            return usageError(QStringLiteral("%1 takes no paths.").arg(command));
        if (const auto name = uselessOption(typed,
                {QStringLiteral("--template"), QStringLiteral("--json"), QStringLiteral("--quiet"),
                    QStringLiteral("-q")}))
            return usageError(QStringLiteral("%1 has no use with %2.").arg(*name, command));
        // The word itself picks the list to print, because the four list commands share one
        // CliCommand value.
        options.listing = command;
        return options;
    }

    if (words.isEmpty())
        return usageError(QStringLiteral("Name at least one file or folder."));
    // Only analyze, deliver, watch and plan get this far; the other commands have returned.
    options.paths = words;
    if (options.command == CliCommand::Watch) {
        if (words.size() != 1)
            return usageError(QStringLiteral("watch takes one folder."));
        // Stamping a source would change it, and a changed source is delivered again.
        if (options.plot || options.stamp)
            return usageError(QStringLiteral("%1 has no use with watch.")
                                  .arg(options.plot ? QStringLiteral("--plot") : QStringLiteral("--stamp")));
    }
    if (options.command == CliCommand::Plan) {
        // It takes what deliver takes: the outputs it names depend on them.
        if (options.plot || options.stamp)
            return usageError(QStringLiteral("%1 has no use with plan.")
                                  .arg(options.plot ? QStringLiteral("--plot") : QStringLiteral("--stamp")));
        // Plan may go without --out. An empty string then tells the caller to name the outputs
        // below the current folder. The flags that only a delivery uses pass here without
        // complaint, since they can change which outputs the plan names.
        options.out = out.value_or(QString());
        return options;
    }
    if (options.command == CliCommand::Deliver || options.command == CliCommand::Watch) {
        if (!out)
            return usageError(QStringLiteral("%1 needs the output folder: --out DIR.").arg(command));
        options.out = *out;
    } else if (out) {
        // The command can only be analyze from this branch on: plan has returned, and deliver and
        // watch took the branch before. The options that matter only to a delivery are refused,
        // not silently ignored.
        return usageError(QStringLiteral("--out belongs to deliver; analyze writes no deliveries."));
    } else if (options.overwrite) {
        return usageError(QStringLiteral("--overwrite belongs to deliver; analyze writes no deliveries."));
    } else if (!deliverOnly.isEmpty()) {
        return usageError(
            QStringLiteral("%1 belongs to deliver; analyze writes no deliveries.").arg(deliverOnly.first()));
    }
    // The key is stored for the flag and for its opposite, so --overwrite clashes with either: it
    // already decides what happens to outputs that exist.
    if (options.overwrite && holds(options.flags, QStringLiteral("skipexisting"))) {
        // The key does not show which spelling was typed. As the loop refuses both together, the
        // absence of the first means that the second was given.
        const QString given = typed.contains(QStringLiteral("--skip-existing"))
            ? QStringLiteral("--skip-existing")
            : QStringLiteral("--no-skip-existing");
        return usageError(QStringLiteral("--overwrite and %1 cannot be given together.").arg(given));
    }
    return options;
}

// Joins two fixed texts around the part built from the template tables. The fixed texts are
// wrapped by hand and do not follow the parser, so a command or option added to parseCliOptions
// has to be written into them as well.
QString cliUsage()
{
    // Options of the template, from their table, laid out as the others: a
    // flag too long for its column stands on a line of its own, and the help
    // is wrapped within 80 columns.
    QString templateOptions;
    // Appends one finished entry to templateOptions at each call, so the help lists the options in
    // table order, the flags before the options with a value.
    auto line = [&templateOptions](const QString& left, const QString& help) {
        const QString indent(19, QLatin1Char(' '));
        QString text = QStringLiteral("  ") + left;
        // Two leading spaces and a field of 17 put the help text at column 19. "--zip, --no-zip"
        // has 15 characters and still fits, with two spaces after it; from 16 on the help starts
        // on the next line, behind the same indent.
        text += left.size() > 15 ? QLatin1Char('\n') + indent : QString(17 - left.size(), QLatin1Char(' '));
        int column = int(indent.size());
        bool first = true;
        // Spaces around each line break make it a word of its own after the split, so a break in
        // the table's text survives as a forced new line.
        const QString words = QString(help).replace(QLatin1Char('\n'), QStringLiteral(" \n "));
        for (const QString& word : words.split(QLatin1Char(' '))) {
            if (word == QLatin1String("\n")) {
                text += QLatin1Char('\n') + indent;
                column = int(indent.size());
                first = true;
                continue;
            }
            // The extra 1 is the joining space. At column 70 a word of 9 letters ends exactly at
            // 80 and stays; one of 10 moves down. The first word of a line is placed without this
            // test, so a word longer than the line leaves no empty line before it.
            if (!first && column + 1 + word.size() > 80) {
                text += QLatin1Char('\n') + indent;
                column = int(indent.size());
            } else if (!first) {
                text += QLatin1Char(' ');
                ++column;
            }
            text += word;
            column += int(word.size());
            first = false;
        }
        templateOptions += text + QLatin1Char('\n');
    };
    // Adding 2 to the C string skips its two dashes, so "--zip" is shown with "--no-zip", the same
    // pair of spellings that templateFlag accepts.
    for (const TemplateFlag& f : templateFlags())
        line(QString::fromLatin1(f.flag) + QStringLiteral(", --no-") + QString::fromLatin1(f.flag + 2),
            (f.deliverOnly ? QStringLiteral("deliver: ") : QString()) + QString::fromLatin1(f.help));
    for (const TemplateValue& v : templateValues())
        line(QString::fromLatin1(v.flag) + QLatin1Char(' ') + QString::fromLatin1(v.valueName),
            QString::fromLatin1(v.help));
    return QStringLiteral("Usage: tonvale-cli analyze [options] PATH...\n"
                          "       tonvale-cli deliver --out DIR [options] PATH...\n"
                          "       tonvale-cli plan [--out DIR] [options] PATH...\n"
                          "       tonvale-cli deliver --shard K/N --out DIR [options] PATH...\n"
                          "       tonvale-cli watch FOLDER --out DIR [--settle S] [--set-wait S] [options]\n"
                          "       tonvale-cli report merge DIR\n"
                          "       tonvale-cli verify-manifest DIR [--json]\n"
                          "       tonvale-cli presets|templates|mappings|formats [--template NAME] [--json]\n"
                          "\n"
                          "analyze  measures every file and folder given and judges it against the delivery\n"
                          "         preset. Next to each source it writes, as the template asks,\n"
                          "         NAME_Logfile.txt (the log) and NAME_Markers.txt (the marker list);\n"
                          "         NAME_ERROR.txt when a measurement cannot be read.\n"
                          "deliver  analyzes, then writes into DIR the loudness-corrected deliveries,\n"
                          "         DeliverReport.txt and, when the template asks, a ZIP archive of each.\n"
                          "         Outputs that exist are kept (and named on standard error) when the\n"
                          "         template skips existing files; --overwrite replaces them.\n"
                          "watch    keeps FOLDER delivered into DIR until stopped (Ctrl-C, SIGTERM):\n"
                          "         a file is taken when its size and time have held for the settle\n"
                          "         time and it reads to its end; a set's file, a stem without its\n"
                          "         master and files beside others still arriving wait up to the set\n"
                          "         wait, then go as a delivery would take them. DIR/TonvaleWatch.journal\n"
                          "         holds one line per job and state: a restart finishes what was\n"
                          "         started and skips what was delivered; a changed source is delivered\n"
                          "         again, over its earlier delivery. Each pass writes\n"
                          "         DeliverReport-DATE-TIME.txt; with --json each finished job is one\n"
                          "         line of JSON with its \"state\". Sources are never changed.\n"
                          "plan     takes the paths in as deliver does and prints the run's units in list\n"
                          "         order: a job with its set members, its stems and any job whose\n"
                          "         delivery would take the same name; each with a stable id, its\n"
                          "         source files and its outputs (below DIR). With --shard K/N, deliver\n"
                          "         delivers only the units of shard K (a unit's id, a hexadecimal\n"
                          "         number, modulo N, plus 1), writes\n"
                          "         DeliverReport.part-K-of-N.txt while it runs and .json when it ends;\n"
                          "         shards may run at once, on several machines, into one DIR.\n"
                          "report merge DIR\n"
                          "         joins the shards' parts into the DeliverReport.txt one run writes\n"
                          "         (exit status 1 while a shard's part is missing).\n"
                          "verify-manifest DIR\n"
                          "         checks the files of a delivery folder against its\n"
                          "         DeliverManifest.json (every delivery writes it, with\n"
                          "         DeliverManifest.sha256 for sha256sum -c): names each file missing,\n"
                          "         changed or extra; exit status 1 when any.\n"
                          "presets, templates, mappings, formats\n"
                          "         list the names the settings hold, one per line; with --json an\n"
                          "         object of each name and its record (formats: an array of names).\n"
                          "\n"
                          "Source files are never changed: a WAV without a broadcast-wave chunk gets its\n"
                          "start from its creation time in memory only, unless --stamp is given.\n"
                          "Folders are searched with their subfolders when the template says so, never\n"
                          "into a folder holding a DeliverReport.txt (an earlier delivery).\n"
                          "\n"
                          "Options (for this run only; the settings files are never changed):\n"
                          "  --template NAME  use this template of the settings (names of templates,\n"
                          "                   presets, formats and orphan policies match without regard\n"
                          "                   to case where only one does)\n"
                          "  --preset NAME    judge against this delivery preset\n"
                          "  --format TEXT    output format, one of the five format texts, e.g.\n"
                          "                   \"24 bits Wave (multi) mono\"\n"
                          "  --fps RATE       the frame rate of files that name none, in themselves or\n"
                          "                   in their names (23.976 24 25 29.97 29.97d 30 47.952 48 50\n"
                          "                   59.94 59.94d 60); the others keep their own. 0: none, a\n"
                          "                   file without a rate is then left out\n"
                          "  --project-fps RATE\n"
                          "                   one frame rate for every file, as the template's project\n"
                          "                   frame rate; 0 for the rate of each source\n"
                          "  --plot DIR       write the loudness over time of every measured job into DIR\n"
                          "                   as a PNG picture named after the job (stems have none)\n"
                          "  --jobs N         run up to N ffmpeg processes at once (default: the number\n"
                          "                   of cores); results, files and reports are the same as with 1\n"
                          "  --overwrite      deliver: replace outputs that already exist\n"
                          "  --shard K/N      deliver: only shard K of N of the plan's units\n"
                          "  --settle S       watch: seconds a file's size and time must hold, at least\n"
                          "                   0.1 (default 5)\n"
                          "  --set-wait S     watch: seconds a set or stem waits for its members or\n"
                          "                   master after it settled (default 60)\n"
                          "  --stamp          append the broadcast-wave start to WAV files without one,\n"
                          "                   as the window does\n"
                          "  --json           print the result as JSON: one object per job, then one per\n"
                          "                   file that could not be taken in (with \"refused\": why)\n"
                          "  --quiet, -q      no progress on standard error\n"
                          "  --help, -h       this text\n"
                          "  --version        the program's version\n"
                          "\n"
                          "Template options (for this run only):\n")
        + templateOptions
        + QStringLiteral("\n"
                         "Exit status: 0 every job is conform or delivered (or kept because its output\n"
                         "existed), 1 a job has a fatal verdict, could not be taken in, measured or\n"
                         "delivered, two jobs would write the same output, or a plot could not be\n"
                         "written, 2 usage errors, missing paths, a missing ffmpeg or a run that could\n"
                         "not start. The lists: 0, or 1 when a record cannot be read. watch: 0 once\n"
                         "Ctrl-C or SIGTERM has stopped it, 1 when its journal cannot be read or\n"
                         "written, 2 as above.\n");
}
