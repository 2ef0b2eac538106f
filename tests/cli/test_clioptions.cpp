/*
 * Checks the way from command-line words to settings in its two steps. parseCliOptions turns the
 * words into CliOptions and refuses bad combinations without needing any settings; applyChoices
 * then matches names and values against a Prefs object and stores them. The parser's tests need
 * arguments alone, while those of applyChoices work on a TempDataFolder and mostly fill CliOptions
 * by hand, so a failure points at one step. Error texts are compared word for word, so rewording a
 * message means changing its row here.
 */
#include "cli/clioptions.h"
#include "cli/clisettings.h"
#include "cli/templateflags.h"
#include "settings/limitingbudget.h"
#include "settings/prefs.h"
#include "support/tempdatafolder.h"

#include <gtest/gtest.h>

namespace {

// One row of the table below: the words after the program's name, and the message they should
// give.
struct ParseCase {
    QStringList args;
    QString error; // "" when the arguments are good
};

// GoogleTest finds this operator through the type's namespace and uses it to print the parameter,
// so a failing row shows its command line instead of raw bytes. The empty argument list prints as
// nothing.
std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << c.args.join(' ').toStdString();
}

class ParseErrors : public ::testing::TestWithParam<ParseCase> { };

} // namespace

TEST_P(ParseErrors, SayWhatIsWrong)
{
    const auto parsed = parseCliOptions(GetParam().args);
    // A row with no message expects success and ends here, because a good result has no error to
    // compare.
    if (GetParam().error.isEmpty()) {
        EXPECT_TRUE(parsed) << parsed.error().toStdString();
        return;
    }
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), GetParam().error);
}

// Neighbouring rows mark the edges of a rule. After a space, a word such as --zip is not taken as
// a value, but after = it is. An empty value is refused for --stem-marker and accepted for
// --exception-if-not. In "--skip-start a.wav" the file name is used up as the value, so no path is
// left. Rows with two faults fix which is told first: analyze with --zip and --no-zip reports the
// repetition, not that --zip belongs to deliver. Both spellings of a value count towards "given
// twice".
INSTANTIATE_TEST_SUITE_P(Table, ParseErrors,
    ::testing::Values(
        ParseCase {{},
            "Name a command: analyze, deliver, watch, plan, report merge, verify-manifest, presets, "
            "templates, mappings or formats."},
        ParseCase {{"check", "a.wav"},
            "Unknown command \"check\": use analyze, deliver, watch, plan, report merge, "
            "verify-manifest, presets, templates, mappings or formats."},
        ParseCase {{"presets", "a.wav"}, "presets takes no paths."},
        ParseCase {{"formats", "--out", "x"}, "--out has no use with formats."},
        ParseCase {{"mappings", "--json", "--template", "Stage"}, ""},
        ParseCase {
            {"analyze", "--zip", "--no-zip", "a.wav"}, "--no-zip is given twice (or with its opposite)."},
        ParseCase {{"analyze", "--zip=yes", "a.wav"}, "--zip takes no value."},
        ParseCase {{"analyze", "--skip-start", "a.wav"}, "Name at least one file or folder."},
        ParseCase {{"analyze", "a.wav", "--skip-end"}, "--skip-end needs a value."},
        ParseCase {{"analyze", "--stem-marker=", "a.wav"}, "--stem-marker needs a value."},
        ParseCase {{"analyze", "--exception-if-not=", "a.wav"}, ""},
        ParseCase {{"analyze", "--latency=5", "--latency", "6", "a.wav"}, "--latency is given twice."},
        ParseCase {{"deliver", "--out", "x", "--overwrite", "--no-skip-existing", "a.wav"},
            "--overwrite and --no-skip-existing cannot be given together."},
        ParseCase {{"analyze", "--exception-if", "--zip", "a.wav"}, "--exception-if needs a value."},
        ParseCase {{"analyze", "--exception-if=--zip", "a.wav"}, ""},
        ParseCase {{"analyze", "--zip", "a.wav"}, "--zip belongs to deliver; analyze writes no deliveries."},
        ParseCase {{"analyze", "--limit-true-peak", "--no-subfolders", "a.wav"}, ""},
        ParseCase {{"presets", "--zip"}, "--zip has no use with presets."},
        ParseCase {{"formats", "--jobs", "2"}, "--jobs has no use with formats."},
        ParseCase {{"analyze"}, "Name at least one file or folder."},
        ParseCase {{"analyze", "--json"}, "Name at least one file or folder."},
        ParseCase {{"deliver", "a.wav"}, "deliver needs the output folder: --out DIR."},
        ParseCase {
            {"analyze", "--out", "x", "a.wav"}, "--out belongs to deliver; analyze writes no deliveries."},
        ParseCase {{"analyze", "--data-folder", "x", "a.wav"}, "Unknown option --data-folder."},
        ParseCase {{"analyze", "a.wav", "--preset"}, "--preset needs a value."},
        ParseCase {{"analyze", "--preset=", "a.wav"}, "--preset needs a value."},
        ParseCase {{"analyze", "--fps", "25", "--fps=24", "a.wav"}, "--fps is given twice."},
        ParseCase {{"analyze", "--shard", "1/2", "a.wav"}, "--shard belongs to deliver."},
        ParseCase {{"deliver", "--out", "o", "--shard", "1/2", "--plot", "p", "a.wav"},
            "--plot cannot be given with --shard."},
        ParseCase {{"plan", "--stamp", "a.wav"}, "--stamp has no use with plan."},
        ParseCase {{"deliver", "--out", "o", "--shard", "3/2", "a.wav"},
            "--shard takes K/N, shard K of N with 1 <= K <= N, not \"3/2\"."},
        ParseCase {{"deliver", "--out", "o", "--shard=+1/2", "a.wav"},
            "--shard takes K/N, shard K of N with 1 <= K <= N, not \"+1/2\"."},
        ParseCase {{"report", "a.wav"}, "Use: tonvale-cli report merge OUT."},
        ParseCase {{"report", "merge", "out", "--json"}, "--json has no use with report merge."},
        ParseCase {{"plan", "--plot", "p", "a.wav"}, "--plot has no use with plan."},
        ParseCase {{"analyze", "--fps", "25", "--project-fps=24", "a.wav"},
            "Give --fps (for files that name no rate) or --project-fps (one rate for every file), not both."},
        ParseCase {{"analyze", "--json=yes", "a.wav"}, "--json takes no value."},
        ParseCase {{"analyze", "--overwrite", "a.wav"},
            "--overwrite belongs to deliver; analyze writes no deliveries."},
        ParseCase {{"analyze", "--", "-odd.wav"}, ""}, ParseCase {{"--help"}, ""},
        ParseCase {{"watch", "in", "--out", "o", "--settle", "0.5", "--set-wait=0"}, ""},
        ParseCase {{"watch", "in"}, "watch needs the output folder: --out DIR."},
        ParseCase {{"watch", "in", "more", "--out", "o"}, "watch takes one folder."},
        ParseCase {{"watch", "in", "--out", "o", "--stamp"}, "--stamp has no use with watch."},
        ParseCase {{"watch", "in", "--out", "o", "--settle", "0"},
            "--settle takes seconds from 0.1 to 86400, not \"0\"."},
        ParseCase {{"watch", "in", "--out", "o", "--set-wait", "nan"},
            "--set-wait takes seconds from 0 to 86400, not \"nan\"."},
        ParseCase {{"deliver", "--out", "o", "--settle", "1", "a.wav"}, "--settle belongs to watch."},
        ParseCase {{"verify-manifest", "o", "p"}, "Use: tonvale-cli verify-manifest DIR."},
        ParseCase {
            {"verify-manifest", "o", "--preset", "AES"}, "--preset has no use with verify-manifest."}));

TEST(CliOptions, OptionsMayStandAnywhereAndTakeTheirValues)
{
    // Options stand before the command, between the paths and after them, with values given both
    // after a space and after =. The bare -- ends the options, which is why --C arrives as a third
    // path and not as an unknown option.
    const auto parsed = parseCliOptions({"--quiet", "deliver", "A", "--out=Out", "--preset", "EBU R128", "B",
        "--format", "24 bits Wave (multi) mono", "--fps", "29.97d", "--template=Stage", "--json", "--plot",
        "Plots", "--", "--C"});
    ASSERT_TRUE(parsed) << parsed.error().toStdString();
    EXPECT_EQ(parsed->command, CliCommand::Deliver);
    EXPECT_EQ(parsed->paths, (QStringList {"A", "B", "--C"}));
    EXPECT_EQ(parsed->out, "Out");
    EXPECT_EQ(parsed->preset, QString("EBU R128"));
    EXPECT_EQ(parsed->format, QString("24 bits Wave (multi) mono"));
    EXPECT_EQ(parsed->fps, QString("29.97d"));
    EXPECT_EQ(parsed->templateName, QString("Stage"));
    EXPECT_EQ(parsed->plot, QString("Plots"));
    EXPECT_TRUE(parsed->json);
    EXPECT_TRUE(parsed->quiet);
    // One expression for three expectations: no overwrite, no stamp and no template flags, as none
    // of them was given.
    EXPECT_FALSE(parsed->overwrite || parsed->stamp || !parsed->flags.empty());

    const auto flags
        = parseCliOptions({"deliver", "--out", "O", "--overwrite", "--stamp", "--no-subfolders", "A"});
    ASSERT_TRUE(flags) << flags.error().toStdString();
    EXPECT_TRUE(flags->overwrite && flags->stamp);
    // --no-subfolders is kept as a template key with the value false, whereas --overwrite and
    // --stamp have members of their own and must not show up in this list.
    EXPECT_EQ(flags->flags, (std::vector<std::pair<QString, bool>> {{"sourceSub", false}}));
}

TEST(CliChoices, PickAmongWhatTheSettingsHold)
{
    TempDataFolder data;
    Prefs& prefs = data.prefs();
    prefs.setText("outformat", "Inbetween");
    // savetemplate takes its name from the "template" setting, so this has to be set before
    // saving.
    prefs.setText("template", "Stage");
    ASSERT_TRUE(prefs.savetemplate());
    // Makes Default current again, so that applyChoices really has to load Stage.
    prefs.loadtemplate("Default");

    CliOptions options;
    options.templateName = "Stage";
    ASSERT_TRUE(applyChoices(options, prefs));
    EXPECT_EQ(prefs.text("outformat"), "Inbetween");

    // From Default once more, now with choices beside the template. Stage holds "Inbetween", yet
    // the 32 bits format must win, so single choices have to be applied after the template is
    // loaded.
    prefs.loadtemplate("Default");
    options.preset = "EBU R128";
    options.format = "32 bits Wave (multi) mono";
    options.fps = "0";
    ASSERT_TRUE(applyChoices(options, prefs));
    EXPECT_EQ(prefs.text("template"), "Stage");
    EXPECT_EQ(prefs.text("preset"), "EBU R128");
    // Choosing a preset also brings in its values, which are held as strings.
    EXPECT_EQ(prefs.get("presetDict")["DB"], "-23");
    EXPECT_EQ(prefs.text("outformat"), "32 bits Wave (multi) mono");
    // The frame rate is stored under "colorsystem", and "0" is one of its valid names.
    EXPECT_EQ(prefs.text("colorsystem"), "0");

    // Fresh options drop the format of the call before, so the 32 bits found below can come only
    // from what prefs already held.
    options = CliOptions();
    options.templateName = "Stage";
    ASSERT_TRUE(applyChoices(options, prefs));
    EXPECT_EQ(prefs.text("outformat"), "32 bits Wave (multi) mono"); // the current template is not reloaded
}

TEST(CliChoices, UnknownNamesListTheValidOnes)
{
    TempDataFolder data;
    struct Case {
        CliOptions options;
        // The beginning of the message; the preset row stops after two names, so the rest of that
        // list may change freely.
        QString error;
    };
    std::vector<Case> cases(4);
    cases[0].options.templateName = "Nope";
    cases[0].error = "Unknown template \"Nope\". Use one of: \"Default\".";
    // The beginning of a name is not enough: "EBU" does not select "EBU R128".
    cases[1].options.preset = "EBU";
    cases[1].error = "Unknown preset \"EBU\". Use one of: \"AES\", \"AGCOM 219-9-CSP\",";
    cases[2].options.format = "wav";
    cases[2].error
        = "Unknown output format \"wav\". Use one of: \"24 bits Wave interleaved\", \"24 bits Wave "
          "(multi) mono\", \"32 bits Wave interleaved\", \"32 bits Wave (multi) mono\", \"Inbetween\".";
    cases[3].options.fps = "25p";
    cases[3].error
        = "Unknown frame rate \"25p\". Use one of: \"23.976\", \"24\", \"25\", \"29.97\", \"29.97d\", "
          "\"30\", \"47.952\", \"48\", \"50\", \"59.94\", \"59.94d\", \"60\", \"0\".";
    for (const Case& c : cases) {
        // The cases share one data folder. A refused choice must leave every setting as it was,
        // which also keeps one case from affecting the next.
        const Json before = data.prefs().all();
        const Status applied = applyChoices(c.options, data.prefs());
        ASSERT_FALSE(applied);
        EXPECT_TRUE(applied.error().startsWith(c.error)) << applied.error().toStdString();
        EXPECT_EQ(data.prefs().all(), before);
    }
}

TEST(CliOptions, TemplateOptionsAreKeptInTheOrderGiven)
{
    // Switches and options with values are mixed here, but they are kept in two lists. Each list
    // holds its own order; the order between a switch and a value is not recorded.
    const auto parsed = parseCliOptions({"deliver", "--out", "O", "--no-log", "--zip", "--orphans=ignore",
        "A", "--skip-start", "2.5", "--exception-if-not=", "--stem-mode"});
    ASSERT_TRUE(parsed) << parsed.error().toStdString();
    EXPECT_EQ(parsed->paths, QStringList {"A"});
    const std::vector<std::pair<QString, bool>> flags
        = {{"exportTxt", false}, {"zip", true}, {"applytoother", true}};
    EXPECT_EQ(parsed->flags, flags);
    // Values stay as typed, "ignore" in small letters included, and the empty one is kept too.
    // Matching them to the settings' own spelling is left to applyChoices.
    const std::vector<std::pair<QString, QString>> values
        = {{"orphanpolicy", "ignore"}, {"skipstart", "2.5"}, {"nocorrection_if_not", ""}};
    EXPECT_EQ(parsed->values, values);
    const auto listing = parseCliOptions({"presets", "--json"});
    ASSERT_TRUE(listing);
    // A listing is parsed to the command List, and the word that was typed goes into listing.
    EXPECT_EQ(listing->command, CliCommand::List);
    EXPECT_EQ(listing->listing, "presets");
}

TEST(CliChoices, NamesMatchWithoutCaseWhereOnlyOneDoes)
{
    // "Mix" and "MIX" differ in case alone, so they can clash; "Stage" and "stage2" cannot.
    const QStringList names = {"Stage", "stage2", "Mix", "MIX"};
    EXPECT_EQ(matchName("template", "Stage", names).value(), "Stage");
    EXPECT_EQ(matchName("template", "STAGE", names).value(), "Stage");
    // An exact match is taken before case is ignored, otherwise "MIX" would be as ambiguous as
    // "mix" below.
    EXPECT_EQ(matchName("template", "MIX", names).value(), "MIX"); // written as it is
    const auto twice = matchName("template", "mix", names);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(),
        "\"mix\" matches several templates: \"Mix\", \"MIX\". Write it as the one you mean is written.");
    // Ignoring case does not stretch to part of a name.
    EXPECT_FALSE(matchName("template", "Stag", names));

    TempDataFolder data;
    CliOptions options;
    options.preset = "ebu r128";
    options.format = "inbetween";
    options.flags = {{"zip", true}, {"exportTxt", false}};
    // Each value should end up in the form the settings hold: "pass TROUGH" takes the listed
    // spelling "Pass trough", "2,5" becomes "2.5", and "_TV" stays as it is. Empty is valid for
    // skipend and for limitmaxshare, where it means no bound.
    options.values = {{"orphanpolicy", "pass TROUGH"}, {"skipstart", "2,5"}, {"skipend", ""},
        {"latency", "480"}, {"nocorrection", "_TV"}, {"limitmaxreduction", "3.5"}, {"limitmaxshare", ""}};
    ASSERT_TRUE(applyChoices(options, data.prefs()));
    Prefs& prefs = data.prefs();
    EXPECT_EQ(prefs.text("preset"), "EBU R128");
    EXPECT_EQ(prefs.text("outformat"), "Inbetween");
    EXPECT_TRUE(prefs.flag("zip"));
    EXPECT_FALSE(prefs.flag("exportTxt"));
    EXPECT_EQ(prefs.text("orphanpolicy"), "Pass trough");
    EXPECT_EQ(prefs.text("skipstart"), "2.5"); // as the window's field stores a comma
    EXPECT_EQ(prefs.text("skipend"), "");
    EXPECT_EQ(prefs.text("latency"), "480");
    EXPECT_EQ(prefs.text("nocorrection"), "_TV");
    // The limiting budget: 3.5 dB at most, any share of the programme.
    EXPECT_EQ(limitingbudget::of(prefs), (LimitingBudget {3.5, std::nullopt}));
}

TEST(CliChoices, TemplateValuesTheWindowWouldRefuseAreRefused)
{
    TempDataFolder data;
    // Rows name the template key, as the parser would hand it on, while the message names the
    // option the user typed. The numbers lie outside their ranges: -3 is below 0, 2000000 above
    // 1920000 and 50 above 40. A wrong policy gets the usual list of names with its option in
    // front.
    const std::vector<std::pair<std::pair<QString, QString>, QString>> cases = {
        {{"skipstart", "ten"}, "--skip-start takes seconds (0 or more, e.g. 10 or 2.5), not \"ten\"."},
        {{"skipend", "-3"}, "--skip-end takes seconds (0 or more, e.g. 10 or 2.5), not \"-3\"."},
        {{"latency", "2000000"},
            "--latency takes a whole number of samples from 0 to 1920000, not \"2000000\"."},
        {{"orphanpolicy", "drop"},
            "--orphans: Unknown orphan policy \"drop\". Use one of: \"Measure & correct\", "
            "\"Pass trough\", \"Ignore\"."},
        {{"limitmaxreduction", "50"},
            "--limit-max-reduction takes a number of dB from 0 to 40 (empty: no bound), not \"50\"."},
        {{"limitmaxshare", "a fifth"},
            "--limit-max-share takes a percentage from 0 to 100 (empty: no bound), not \"a fifth\"."},
    };
    for (const auto& [value, error] : cases) {
        // New options for each row, so an error can come from that row's value alone.
        CliOptions options;
        options.values = {value};
        const Status applied = applyChoices(options, data.prefs());
        ASSERT_FALSE(applied) << value.first.toStdString();
        EXPECT_EQ(applied.error(), error);
    }
}

TEST(CliChoices, EveryOptionFlagStandsForATemplateKeyAndOutlivesTheTemplateLoad)
{
    const Json factory = Prefs::factoryTemplate();
    // A key counts as known when the factory template holds it or when it is listed as optional.
    // An entry in the option tables with a misspelt key fails here, before it could set something
    // no template knows.
    auto known = [&factory](const char* key) {
        return factory.contains(key) || Prefs::optionalTemplateKeys().contains(QString::fromLatin1(key));
    };
    for (const TemplateFlag& f : templateFlags())
        EXPECT_TRUE(known(f.key)) << f.flag;
    for (const TemplateValue& v : templateValues())
        EXPECT_TRUE(known(v.key)) << v.flag;

    TempDataFolder data;
    Prefs& prefs = data.prefs();
    // Stage is saved with values opposed to the options below: zip off against on, skipstart 1
    // against 4. If the options were applied before the template was loaded, the load would put
    // back off and 1 and the last two checks would fail.
    prefs.setFlag("zip", false);
    prefs.setText("skipstart", "1");
    prefs.setText("template", "Stage");
    ASSERT_TRUE(prefs.savetemplate());
    prefs.loadtemplate("Default");
    CliOptions options;
    // Written in small letters on purpose: the setting must afterwards hold the template's own
    // spelling, "Stage".
    options.templateName = "stage";
    options.flags = {{"zip", true}};
    options.values = {{"skipstart", "4"}};
    ASSERT_TRUE(applyChoices(options, prefs));
    EXPECT_EQ(prefs.text("template"), "Stage");
    EXPECT_TRUE(prefs.flag("zip"));
    EXPECT_EQ(prefs.text("skipstart"), "4");
}
