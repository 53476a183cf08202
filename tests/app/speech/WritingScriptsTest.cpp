#include "speech/WritingScripts.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(WritingScriptsTest, FindsTheScriptOfMostLetters)
{
    EXPECT_EQ(WritingScripts::dominant(u"the word שלום means peace"), "Latn");
    EXPECT_EQ(WritingScripts::dominant(u"שלום עולם, world: 2024"), "Hebr");
    EXPECT_EQ(WritingScripts::dominant(u"12, 13 — ?"), "");
    EXPECT_EQ(WritingScripts::dominant(u"ab αβ"), "Latn") << "the first met wins a tie";
}

TEST(WritingScriptsTest, KnowsTheScriptsOfALanguageAndTheLanguageOfAScript)
{
    EXPECT_EQ(WritingScripts::ofLanguage("he"), (std::vector<std::string> { "Hebr" }));
    EXPECT_EQ(WritingScripts::ofLanguage("ja"), (std::vector<std::string> { "Kana", "Hira", "Hani" }));
    EXPECT_TRUE(WritingScripts::ofLanguage("").empty());
    EXPECT_EQ(WritingScripts::likelyLanguage("Hebr"), "he");
    EXPECT_EQ(WritingScripts::likelyLanguage("Cyrl"), "ru");
    EXPECT_EQ(WritingScripts::likelyLanguage(""), "");
}

TEST(WritingScriptsTest, BlanksOtherScriptsUnitForUnit)
{
    // Arabic with a vowel mark (which takes the script of its letter), a Hebrew word, and a letter
    // outside the basic plane (Gothic ahsa) that takes two units.
    const std::u16string text = u"a \u0628\u064E b \u05E9\u05DC x\U00010330y 7";
    EXPECT_EQ(WritingScripts::blankOutside(text, { "Latn" }), u"a    b    x  y 7");
    EXPECT_EQ(WritingScripts::blankOutside(text, { "Latn", "Hebr" }), u"a    b \u05E9\u05DC x  y 7");
    EXPECT_EQ(WritingScripts::blankOutside(u"a\u0301", { "Latn" }), u"a\u0301") << "a mark on a kept letter stays";
}
