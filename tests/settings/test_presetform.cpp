/*
 * Pins how the texts of a preset form are checked while typed, converted to and from stored
 * records and refused on saving, and which names may become file names. The live check takes a
 * text with two bounds and returns an optional rewrite and an unreadable flag. The save and name
 * checks return a message only when something is wrong, so an empty result means the input passes.
 * The tests go from single texts through whole records to the complete set of factory presets.
 */
#include "settings/prefsfiles.h"
#include "settings/presetform.h"
#include "settings/presetsummary.h"

#include <gtest/gtest.h>

using presetform::checkField;

// The bounds decide the sign: with 0 to 15 a minus is dropped, while with -60 to -10 or -20 to 0
// one is put in front. Characters that fit no number are removed, so "1a2" within 0 to 60 becomes
// 12 and is written back as "12.0".
TEST(PresetForm, LiveCheckOfOneText)
{
    const struct {
        const char* text;
        double lo, hi;
        const char* rewrite; // nullptr: left as it is
        bool unreadable;
    } cases[] = {
        {"8", 0, 15, nullptr, false}, {"20", 0, 15, "15", false}, // a bound is written as the whole number
        {"-5", 0, 15, "5", false}, // no minus in M
        {"2", -60, -10, "-2", false}, // forced minus, too short to compare
        {"-23", -60, -10, nullptr, false},
        {"23", -60, -10, "-23.0", false}, // a pasted value comes back as a number
        {"-5", -60, -10, nullptr, false}, // two characters with a forced minus: not compared
        {"-99", -60, -10, "-60", false}, {"+1", -20, 0, nullptr, true}, // "-+1" cannot be read: left as typed
        {"+", -20, 0, "-+", false}, {"-+1", -20, 0, nullptr, true},
        {"0", -20, 0, "-0", false}, // Spotify's true peak
        {"1.5.", 0, 15, "1.5", false}, {"1a2", 0, 60, "12.0", false}, {"12", 0, 60, nullptr, false},
        {"0.5", 0, 5, nullptr, false}, {"a", 0, 5, "", false}, {"", -60, -10, nullptr, false},
        {"++8", 0, 15, "8.0", false}, {"00", 0, 15, nullptr, false},
        {"-0.0x", -20, 0, "-0.0", false}, // zero keeps its cleaned text
        {"0.00001", -20, 0, "-0.00001", false}, // never in exponent form, which the check would mangle
    };
    for (const auto& c : cases) {
        const presetform::FieldCheck check = checkField(QString::fromLatin1(c.text), c.lo, c.hi);
        // Both rows that expect an unreadable text also expect no rewrite, so the flag is the sole
        // sign that something is wrong with them.
        EXPECT_EQ(check.unreadable, c.unreadable) << c.text;
        if (c.rewrite) {
            // The next line dereferences the optional, so a missing rewrite has to end the test
            // here. The rows after it are then not run.
            ASSERT_TRUE(check.rewrite.has_value()) << c.text;
            EXPECT_EQ(check.rewrite->toStdString(), c.rewrite) << c.text;
        } else {
            // The streamed message is evaluated only when the expectation fails, and the rewrite
            // then has a value to dereference.
            EXPECT_FALSE(check.rewrite.has_value()) << c.text << " -> " << check.rewrite->toStdString();
        }
    }
}

TEST(PresetForm, RewrittenTextsPassTheCheckUnchanged)
{
    // Writing a rewrite back runs the check again; it must settle there.
    for (const char* text : {"20", "23", "-99", "+", "0", "1.5.", "a", "++8", "0.00001"}) {
        // Nine texts against three ranges give 27 combinations. One that needs no rewrite has
        // already settled and is skipped.
        for (const auto& [lo, hi] : {std::pair {0.0, 15.0}, {-60.0, -10.0}, {-20.0, 0.0}}) {
            const auto first = checkField(QString::fromLatin1(text), lo, hi);
            if (!first.rewrite)
                continue;
            // For example, "20" within 0 to 15 becomes "15", and checking "15" must ask for
            // nothing more.
            EXPECT_FALSE(checkField(*first.rewrite, lo, hi).rewrite.has_value()) << text << " " << lo;
        }
    }
}

TEST(PresetForm, FeedbackText)
{
    // The second text is an offset to the first, and the sum is shown with one decimal: -24 + 8
    // gives -16.0, and -23 + 8.5 gives -14.5.
    EXPECT_EQ(presetform::feedback("-24", "8"), QStringLiteral("LU (-16.0 LUFS)"));
    EXPECT_EQ(presetform::feedback("-23", "-18"), QStringLiteral("LU (-41.0 LUFS)"));
    EXPECT_EQ(presetform::feedback("-23", "+8.5"), QStringLiteral("LU (-14.5 LUFS)"));
    // Without two readable numbers there is no sum, so no text is returned instead of one with a
    // made-up value.
    EXPECT_FALSE(presetform::feedback("-23", "").has_value());
    EXPECT_FALSE(presetform::feedback("", "8").has_value());
    EXPECT_FALSE(presetform::feedback("-+1", "8").has_value());
}

TEST(PresetForm, RecordRoundTripKeepsEightKeysInFileOrder)
{
    // "gated" and "SilenceThreshold" have no place in the form, so the round trip drops them.
    const Json stored = Json::parse(R"({"gated": false, "DB": "-23", "M": "+8", "S": "", "LRA": "15",
        "TP": "-1.0", "DIFF": "1.0", "warnMono": true, "SilenceThreshold": "-70"})");
    const presetform::Form form = presetform::fromRecord(stored);
    EXPECT_EQ(form.maxcorrection, QStringLiteral("20")); // older files lack it
    EXPECT_TRUE(form.warnMono);
    const Json written = presetform::toRecord(form);
    // Comparing the dumped text makes the key order part of the check, which comparing values key
    // by key would miss.
    EXPECT_EQ(written.dump(),
        R"({"DB":"-23","M":"+8","S":"","LRA":"15","TP":"-1.0","DIFF":"1.0","maxcorrection":"20","warnMono":true})");

    // Missing keys are empty fields and no mono check; a number is shown as its text.
    const presetform::Form sparse
        = presetform::fromRecord(Json::parse(R"({"DB": -24, "maxcorrection": "12"})"));
    EXPECT_EQ(sparse.DB, QStringLiteral("-24"));
    EXPECT_EQ(sparse.M, QString());
    EXPECT_EQ(sparse.maxcorrection, QStringLiteral("12"));
    EXPECT_FALSE(sparse.warnMono);
    EXPECT_FALSE(sparse.dialogue);
}

TEST(PresetForm, ADialogueTargetIsOneKeyAfterTheEight)
{
    const Json stored = Json::parse(R"({"DB": "-27", "M": "", "S": "", "LRA": "", "TP": "-2", "DIFF": "2",
        "maxcorrection": "20", "warnMono": false, "measure": "dialogue"})");
    const presetform::Form form = presetform::fromRecord(stored);
    EXPECT_TRUE(form.dialogue);
    EXPECT_TRUE(presetLimits(stored).dialogue);
    // The record comes back character for character, so "measure" has to be written last. The
    // round trip above shows that it is left out when the target is not dialogue.
    EXPECT_EQ(presetform::toRecord(form).dump(), stored.dump());
    EXPECT_TRUE(presetSummary(stored).startsWith("Target dialogue: -27 LUFS, +/- 2 LU\n"))
        << presetSummary(stored).toStdString();
    // Anything else is the programme's loudness, as before.
    for (const char* other : {R"({"measure": "Dialogue"})", R"({"measure": true})", R"({})"})
        EXPECT_FALSE(presetLimits(Json::parse(other)).dialogue) << other;
}

// Besides separators and wildcards, the table covers names that are valid on one platform only.
// Windows reserves device names even with an extension, so "lpt1.old" fails, while "Console"
// merely begins like one and passes.
TEST(SettingsNames, OnlyPlainFileNamesPass)
{
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        {"Stage", true},
        {"Mix 5.1 (final)", true},
        {"7.1.2", true},
        {"Émission", true},
        {"", false},
        {"   ", false},
        {".", false},
        {"..", false},
        {"../evil", false},
        {"a..b", false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"a\\b", false},
        {"a:b", false},
        {"what?", false},
        {"x*", false},
        {"pipe|", false},
        {"quote\"", false},
        {"<tag>", false},
        {"tab\there", false},
        {" lead", false},
        {"trail ", false},
        {"dot.", false},
        {".hidden", false},
        {".5.1 mix", false},
        {"CON", false},
        {"lpt1.old", false},
        {"Console", true},
    };
    // The names are read as UTF-8 so that the accented one arrives as a single letter and not as
    // two Latin-1 characters.
    for (const auto& c : cases)
        EXPECT_EQ(!prefsfiles::fileNameProblem(QString::fromUtf8(c.name)).has_value(), c.ok) << c.name;
    // The length limit is inclusive: 250 characters pass and 251 do not.
    EXPECT_TRUE(prefsfiles::fileNameProblem(QString(251, QLatin1Char('x'))).has_value());
    EXPECT_FALSE(prefsfiles::fileNameProblem(QString(250, QLatin1Char('x'))).has_value());
}

TEST(PresetForm, EveryShippedPresetCanBeSavedAsItIs)
{
    const Json presets = Prefs::factoryPresets();
    for (auto it = presets.begin(); it != presets.end(); ++it) {
        const auto problem = presetform::saveProblem(presetform::fromRecord(it.value()));
        EXPECT_FALSE(problem.has_value()) << it.key() << ": " << problem->toStdString();
    }
    // The limits may hold what older presets hold; only a text that is no number is refused.
    presetform::Form form = presetform::fromRecord(presets["EBU R128 S1 (S)"]);
    // QString's own number conversion accepts "nan" and "inf", so a successful conversion alone
    // would not be enough to refuse them.
    form.LRA = QStringLiteral("nan");
    EXPECT_EQ(presetform::saveProblem(form),
        QStringLiteral("\"Maximum LRA\" holds \"nan\", which is not a number."));
    // Emptying LRA leaves DIFF as the one bad field. It also shows that an empty limit is no
    // problem.
    form.LRA.clear();
    form.DIFF = QStringLiteral("inf");
    EXPECT_EQ(presetform::saveProblem(form),
        QStringLiteral("\"+/- (tolerance)\" holds \"inf\", which is not a number."));
}
