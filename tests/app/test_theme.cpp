/*
 * Checks the dark look, first the palette as a plain table and then its application together with
 * style sheets and icons. The theme functions change the one QApplication that all tests in the
 * process share, so the second test saves the style sheet, clears it and puts it back at the end.
 * The last test is about the ScriptedPrompter, which answers questions from a prepared script and
 * records each call.
 */
#include "app/darktheme.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QResource>
#include <QStyle>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(DarkTheme, PaletteTable)
{
    const QPalette p = darkPalette();
    const QColor white(Qt::white);
    const QColor grey(127, 127, 127);
    // One colour serves both the active and the inactive state, the other the disabled one. They
    // differ for text on windows, fields and buttons and for the highlight, which turns from blue
    // to grey.
    const struct {
        QPalette::ColorRole role;
        QColor all;
        QColor disabled;
    } cases[] = {
        {QPalette::Window, {53, 53, 53}, {53, 53, 53}},
        {QPalette::WindowText, white, grey},
        {QPalette::Base, {42, 42, 42}, {42, 42, 42}},
        {QPalette::AlternateBase, {66, 66, 66}, {66, 66, 66}},
        {QPalette::ToolTipBase, white, white},
        {QPalette::ToolTipText, white, white},
        {QPalette::Text, white, grey},
        {QPalette::Dark, {35, 35, 35}, {35, 35, 35}},
        {QPalette::Shadow, {20, 20, 20}, {20, 20, 20}},
        {QPalette::Button, {53, 53, 53}, {53, 53, 53}},
        {QPalette::ButtonText, white, grey},
        {QPalette::BrightText, Qt::red, Qt::red},
        {QPalette::Link, {42, 130, 218}, {42, 130, 218}},
        {QPalette::Highlight, {42, 130, 218}, {80, 80, 80}},
        {QPalette::HighlightedText, white, grey},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.color(QPalette::Active, c.role), c.all) << c.role;
        EXPECT_EQ(p.color(QPalette::Inactive, c.role), c.all) << c.role;
        EXPECT_EQ(p.color(QPalette::Disabled, c.role), c.disabled) << c.role;
    }
}

TEST(DarkTheme, ResourceSheetReplacesTheThemeSheetAndMissingFilesAreIgnored)
{
    const QString sheetBefore = qApp->styleSheet();
    // Starts from an empty sheet, so that the call without theme files can be seen to add none.
    qApp->setStyleSheet(QString());
    QTemporaryDir empty;
    applyDarkTheme(empty.path()); // no files: style and palette only
    EXPECT_EQ(QApplication::style()->objectName().toLower(), QStringLiteral("fusion"));
    EXPECT_EQ(qApp->styleSheet(), QString());

    // Taken from the build folder through a macro that must be a string literal, as it is joined
    // to the path at compile time.
    const QString theme = QStringLiteral(TONVALE_BIN_DIR "/src/resources/themes/dark");
    applyDarkTheme(theme);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QToolTip")));
    EXPECT_FALSE(QIcon(QStringLiteral(":/icons/tonvale.svg")).isNull());

    ASSERT_TRUE(applyStyleSheet(QStringLiteral(TONVALE_BIN_DIR "/src/resources/style.css")));
    // Kept word for word, because both failing attempts below must leave exactly this sheet in
    // place.
    const QString main = qApp->styleSheet();
    EXPECT_TRUE(main.contains(QStringLiteral("QHeaderView::section")));

    // A missing file is reported by the return value and must not clear the sheet that is set.
    EXPECT_FALSE(applyStyleSheet(empty.filePath(QStringLiteral("style.css"))));
    EXPECT_EQ(qApp->styleSheet(), main);
    applyDarkTheme(empty.path()); // nothing there: the palette still applies, the sheet stays
    EXPECT_EQ(qApp->styleSheet(), main);

    qApp->setStyleSheet(sheetBefore);
    // A registered resource stays for the whole process. It has to be released under the same file
    // name it was registered with.
    QResource::unregisterResource(theme + QStringLiteral("/icons.rcc"));
}

TEST(ScriptedPrompter, AnswersFromTheScriptAndRecordsEverything)
{
    ScriptedPrompter p;
    // Answers wait by kind: the folder prepared on the next line is not touched by the three
    // questions and goes to pickFolder.
    p.answerAsk(false);
    p.answerPick(QStringLiteral("/some/folder"));
    p.warn(QStringLiteral("careful"), QStringLiteral("Warning"));
    EXPECT_FALSE(p.ask(QStringLiteral("scripted?"), QStringLiteral("Warning"), true));
    // The script for questions is used up by now, so the default passed as the last argument
    // decides, here and in the next call.
    EXPECT_TRUE(p.ask(QStringLiteral("unscripted, default Yes"), QStringLiteral("Q"), true));
    EXPECT_FALSE(p.ask(QStringLiteral("unscripted, default No"), QStringLiteral("Q"), false));
    EXPECT_EQ(p.pickFolder(QStringLiteral("Select a folder."), QStringLiteral("/start")),
        QStringLiteral("/some/folder"));
    // pickFolder has taken the only prepared pick, so this one returns an empty string, as if the
    // user had cancelled.
    EXPECT_EQ(
        p.pickFile(QStringLiteral("Pick"), QStringLiteral("/start"), QStringLiteral("*.wav")), QString());
    // True as long as no prepared answer is left over; calls that went without one do not count
    // against it.
    EXPECT_TRUE(p.scriptUsedUp());

    // One warning, three questions and two picks, in the order of the calls: index 4 is the folder
    // and index 5 the file.
    ASSERT_EQ(p.records().size(), 6u);
    EXPECT_EQ(p.warnTexts(), QStringList {"careful"});
    EXPECT_EQ(p.askTexts(), (QStringList {"scripted?", "unscripted, default Yes", "unscripted, default No"}));
    const auto asks = p.calls(ScriptedPrompter::Call::Ask);
    EXPECT_TRUE(asks[0].scripted);
    EXPECT_FALSE(asks[1].scripted);
    EXPECT_TRUE(asks[1].answer);
    EXPECT_EQ(p.records()[4].startDir, QStringLiteral("/start"));
    EXPECT_TRUE(p.records()[4].scripted);
    EXPECT_EQ(p.records()[5].filter, QStringLiteral("*.wav"));
    EXPECT_FALSE(p.records()[5].scripted);
}
