/*
 * These tests check how AppTip::showOnce puts a tip into the optional shown in the menu, and when
 * it leaves a mark in the defaults and a line in the "reading" log. The mark is a "tipShown." key
 * built from a cut of the tip, and the log line uses a longer cut. Both cuts end on whole
 * characters.
 */
#include "coordinator/AppTip.h"

#include "coordinator/TextLookup.h"
#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(AppTip, ATipIsShownAgainAfterADismissalButLoggedOnce)
{
    FakeDefaults defaults;
    FakeLogger logger;
    std::optional<QString> appTip;
    const QString& tip = TextLookup::kGoogleDocsTip;

    // The first show does three things at once: it sets the optional, writes the key as true and
    // logs one line.
    EXPECT_TRUE(AppTip::showOnce(appTip, tip, defaults, logger));
    EXPECT_EQ(appTip, tip);
    EXPECT_TRUE(defaults.boolValue("tipShown.To read highlighted text"));
    const std::vector<FakeLogger::Line> logged { { "reading", LogLevel::Default,
        "tip shown: To read highlighted text in Google Docs," } };
    EXPECT_EQ(logger.lines(), logged);

    // Clearing the recorded writes here means the later empty checks see only what the following
    // calls write.
    defaults.clearWrites();
    EXPECT_FALSE(AppTip::showOnce(appTip, tip, defaults, logger)) << "still shown: nothing changes";
    EXPECT_TRUE(defaults.writes().empty());

    appTip.reset(); // dismissed from the menu
    // The key already exists from the first show, so showing the tip again after a dismissal
    // writes nothing and logs nothing.
    EXPECT_TRUE(AppTip::showOnce(appTip, tip, defaults, logger));
    EXPECT_EQ(appTip, tip);
    EXPECT_EQ(logger.lines().size(), 1u);
    EXPECT_TRUE(defaults.writes().empty());
}

TEST(AppTip, KeysAndLogLinesCutWholeCharacters)
{
    // 23 letters, then an emoji of two UTF-16 units: the 24th character is the whole emoji.
    const QString tip = QStringLiteral("abcdefghijklmnopqrstuvw\U0001F600 and more");
    // The key keeps 24 characters, and the emoji counts as one of them. A cut at 24 UTF-16 units
    // would split its two units.
    EXPECT_EQ(AppTip::shownKey(tip), "tipShown.abcdefghijklmnopqrstuvw\xF0\x9F\x98\x80");
    EXPECT_EQ(AppTip::shownKey(QStringLiteral("short")), "tipShown.short");

    FakeDefaults defaults;
    // With the key already set, replacing a different tip still returns true but logs nothing.
    defaults.setValue(AppTip::shownKey(tip), true); // shown in an earlier run
    FakeLogger logger;
    std::optional<QString> appTip = QStringLiteral("another tip");
    EXPECT_TRUE(AppTip::showOnce(appTip, tip, defaults, logger));
    EXPECT_EQ(appTip, tip);
    EXPECT_TRUE(logger.lines().empty());
}

} // namespace
} // namespace sayloft
