#include "Pronunciations.h"
#include "RegexHelper.h"
#include "TextBreaks.h"
#include "UnicodeText.h"
#include "Uuid.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace sayloft;

namespace {

PronunciationRule rule(std::u16string word, std::u16string sayAs)
{
    return PronunciationRule { createUuid(), std::move(word), std::move(sayAs) };
}

struct Case
{
    std::u16string input;
    std::u16string expected;
};

// The plain form: every rule compiled with its look-around, longest word first, applied in order to
// the whole text.
std::u16string onePassPerRule(const std::vector<PronunciationRule>& rules, std::u16string text)
{
    std::vector<std::size_t> order(rules.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto characters
        = [](std::u16string_view text) { return TextBreaks(BreakKind::Grapheme, text).segments().size(); };
    std::stable_sort(order.begin(), order.end(),
        [&](auto a, auto b) { return characters(rules[a].word) > characters(rules[b].word); });
    for (const auto i : order) {
        const Regex pattern(u"(?<![\\p{L}\\p{N}])(?i:" + Regex::escape(rules[i].word) + u")(?![\\p{L}\\p{N}])");
        text = pattern.replaceAllLiteral(text, rules[i].sayAs);
    }
    return text;
}

void expectAll(const std::vector<PronunciationRule>& rules, const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.input));
        EXPECT_EQ(Pronunciations::apply(c.input, rules), c.expected);
    }
}

// The process-wide rule set is shared by every test: each one starts and ends without rules.
class PronunciationsTest : public ::testing::Test
{
protected:
    void SetUp() override { Pronunciations::setRules({}); }
    void TearDown() override { Pronunciations::setRules({}); }
};

} // namespace

TEST_F(PronunciationsTest, WholeWordsIgnoringCaseWithTrimmedWord)
{
    expectAll({ rule(u"  AI ", u"A.I.") },
        {
            { u"ai here", u"A.I. here" },
            { u"AI-based", u"A.I.-based" },
            { u"_AI_", u"_A.I._" },
            { u"Ai, AI and ai.", u"A.I., A.I. and A.I.." },
            { u"AIs AI2 MAIN 2AI", u"AIs AI2 MAIN 2AI" },
            { u"\U0001F600AI\U0001F600", u"\U0001F600A.I.\U0001F600" },
            { u"\u00E9AI AI\u0663", u"\u00E9AI AI\u0663" },
            { u"", u"" },
        });
}

TEST_F(PronunciationsTest, WordsAndSpokenFormsAreLiteral)
{
    expectAll({ rule(u"e.g.", u"for example"), rule(u"A+", u"A plus"), rule(u"cost", u"$1 \\0 $ \\") },
        {
            { u"see e.g. this", u"see for example this" },
            { u"see eXg. this", u"see eXg. this" },
            { u"grade A+ work", u"grade A plus work" },
            { u"A+B", u"A+B" },
            { u"the cost", u"the $1 \\0 $ \\" },
        });
}

TEST_F(PronunciationsTest, OrderLongestFirstThenListOrder)
{
    expectAll({ rule(u"foo", u"bar"), rule(u"bar", u"baz") }, { { u"foo", u"baz" }, { u"foo bar", u"baz baz" } });
    expectAll({ rule(u"bar", u"baz"), rule(u"foo", u"bar") }, { { u"foo", u"bar" }, { u"foo bar", u"bar baz" } });
    expectAll({ rule(u"York", u"Yorkshire"), rule(u"New York", u"the big city") },
        { { u"New York and York", u"the big city and Yorkshire" } });
    // Overlapping words: the longer one takes the shared part first.
    expectAll({ rule(u"New York", u"NY"), rule(u"York City", u"YC") }, { { u"New York City", u"New YC" } });
    // Length counts user-perceived characters: "e" + combining accent is one.
    expectAll({ rule(u"abc", u"three"), rule(u"ab\u00E9\u0301", u"accented") },
        { { u"ab\u00E9\u0301 abc", u"accented three" } });
}

TEST_F(PronunciationsTest, RulesThatCannotApply)
{
    expectAll({ rule(u"  ", u"x"), rule(u"word", u" \t "), rule(u"", u"") }, { { u"word   x", u"word   x" } });
    expectAll({}, { { u"anything", u"anything" } });
    // A line break is no space: it stays part of the word.
    expectAll({ rule(u"two\nlines", u"joined") }, { { u"two\nlines", u"joined" }, { u"two lines", u"two lines" } });
}

TEST_F(PronunciationsTest, WordsWithoutLettersAndInsideOtherTokens)
{
    expectAll({ rule(u"&", u"and"), rule(u".NET", u"dot net"), rule(u"e", u"E") },
        {
            { u"R & D", u"R and D" },
            { u"R&D", u"R&D" },
            { u"I like .net.", u"I like dot net." },
            { u"e.g. e-mail", u"E.g. E-mail" },
            { u"\U0001F600&\U0001F600", u"\U0001F600and\U0001F600" },
        });
}

TEST_F(PronunciationsTest, OtherScriptsAndCaseFolding)
{
    expectAll({ rule(u"\u00DCber", u"over"), rule(u"\u041C\u043E\u0441\u043A\u0432\u0430", u"Moscow"),
                  rule(u"\u6771\u4EAC", u"Tokyo"), rule(u"\U0001D400", u"bold A") },
        {
            { u"\u00FCBER alles", u"over alles" },
            { u"\u041C\u041E\u0421\u041A\u0412\u0410!", u"Moscow!" },
            { u"\u6771\u4EAC\u3067", u"\u6771\u4EAC\u3067" }, // kana continues the word
            { u"\u6771\u4EAC \u3067", u"Tokyo \u3067" },
            { u"x\U0001D400 \U0001D400", u"x\U0001D400 bold A" },
        });
}

TEST_F(PronunciationsTest, PublishedRulesAreKeptAsAssignedAndApplied)
{
    EXPECT_FALSE(Pronunciations::hasRules());
    EXPECT_EQ(Pronunciations::apply(u"AI"), u"AI");
    const std::vector<PronunciationRule> rules = { rule(u"  AI ", u"A.I."), rule(u"  ", u"dropped") };
    Pronunciations::setRules(rules);
    EXPECT_EQ(Pronunciations::rules(), rules);
    EXPECT_TRUE(Pronunciations::hasRules());
    EXPECT_EQ(Pronunciations::apply(u"AI and \U0001F600 ai"), u"A.I. and \U0001F600 A.I.");
    // apply with its own list neither reads nor changes the published set.
    EXPECT_EQ(Pronunciations::apply(u"AI", { rule(u"AI", u"eh eye") }), u"eh eye");
    EXPECT_EQ(Pronunciations::rules(), rules);
    Pronunciations::setRules({ rule(u"\t", u"x") });
    EXPECT_FALSE(Pronunciations::hasRules());
}

TEST_F(PronunciationsTest, UserRulesWinOverSharedOnes)
{
    const auto user = std::vector { rule(u"GIF", u"jif"), rule(u"SQL", u"sequel") };
    const auto shared = std::vector { rule(u"gif", u"gift"), rule(u"sql", u"S Q L"), rule(u"nginx", u"engine x") };
    const auto combined = Pronunciations::combined(user, shared);
    ASSERT_EQ(combined.size(), 3u);
    EXPECT_EQ(combined[0], user[0]);
    EXPECT_EQ(combined[1], user[1]);
    EXPECT_EQ(combined[2], shared[2]);
    Pronunciations::setRules(combined);
    EXPECT_EQ(Pronunciations::apply(u"A gif of SQL on Nginx"), u"A jif of sequel on engine x");
}

TEST_F(PronunciationsTest, SharedRulesCannotInjectPatternsOrOversizedText)
{
    const std::u16string word64(64, u'w');
    const std::u16string say128(128, u's');
    const auto shared = std::vector {
        rule(u".*", u"EVERYTHING"),
        rule(u"(a|b)", u"alt"),
        rule(u"x{2}", u"twice"),
        rule(u"[z]", u"class"),
        rule(u"\\", u"backslash"),
        rule(u"\\E.*\\Q", u"quote trick"),
        rule(u"cat", u"$0 and ${x} \\1"),
        rule(word64, say128),
        rule(word64 + u"w", u"too long word"),
        rule(u"long", say128 + u"s"),
        rule(u"bell\u0007", u"control"),
        rule(u"tab", u"a\tb"),
        rule(u"nl", u"line\nbreak"),
    };
    const auto kept = Pronunciations::combined({}, shared);
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), shared.begin()));
    Pronunciations::setRules(kept);
    const std::vector<Case> cases = {
        { u"anything at all", u"anything at all" },
        { u"a b ab xx xxx", u"a b ab xx xxx" },
        { u"pick (a|b) or [z] or x{2}", u"pick alt or class or twice" },
        { u"path \\ here", u"path backslash here" },
        { u"a \\E.*\\Q b", u"a quote trick b" },
        { u"my cat", u"my $0 and ${x} \\1" },
        { word64, say128 },
        { u"long tab nl", u"long tab nl" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.input));
        EXPECT_EQ(Pronunciations::apply(c.input), c.expected);
    }
}

TEST_F(PronunciationsTest, RulesCannotGrowTheTextWithoutBound)
{
    // Each rule doubles the text and feeds the next one: 2^30 times as long if nothing stopped it.
    std::vector<PronunciationRule> chain;
    for (int i = 0; i < 30; ++i) {
        const auto name = [](int n) { return u"w" + Unicode::fromUtf8(std::to_string(100 + n)); };
        chain.push_back(rule(name(i), name(i + 1) + u" " + name(i + 1)));
    }
    const std::u16string text = u"w100 \U0001F600";
    const auto result = Pronunciations::apply(text, chain);
    EXPECT_LE(result.size(), 4 * text.size() + 256);
    // Growth stops before the rule that would pass the bound: 32 copies of w105 (5 units each
    // with a separator) fit in 284 units, 64 copies of w106 do not.
    std::u16string expected;
    for (int i = 0; i < 32; ++i) {
        expected += i == 0 ? u"w105" : u" w105";
    }
    EXPECT_EQ(result, expected + u" \U0001F600");
    // A text that ends up shorter is fine however long the spoken forms.
    EXPECT_EQ(Pronunciations::apply(u"x", { rule(u"x", std::u16string(200, u'y')) }), std::u16string(200, u'y'));
}

// The candidate index must give exactly what one whole-text pass per rule gives.
TEST_F(PronunciationsTest, SameResultAsOnePassPerRule)
{
    const std::vector<PronunciationRule> rules = {
        rule(u"alpha", u"beta gamma"),
        rule(u"Gamma", u"delta"),
        rule(u"beta", u"ALPHA"),
        rule(u"delta-x", u"epsilon"),
        rule(u"x", u"ex"),
        rule(u"e.g", u"eg"),
        rule(u"Ex Delta", u"combo"),
        rule(u"\u00DF", u"ss"),
        rule(u"ss", u"double s"),
        rule(u"&", u"and"),
        rule(u"\U0001F600", u"smile"),
        rule(u"k9", u"canine"),
    };
    const std::vector<std::u16string> texts = {
        u"alpha beta gamma",
        u"ALPHA-x and delta-X",
        u"e.g. x e.g",
        u"ex delta x",
        u"\u00DF and SS and \u1E9E",
        u"a&b & c",
        u"\U0001F600\U0001F600 k9 K9s",
        u"xalpha alphax (alpha)",
        u"Gamma\u0301 gamma\u00E9",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(Unicode::toUtf8(text));
        EXPECT_EQ(Pronunciations::apply(text, rules), onePassPerRule(rules, text));
    }
}

// Full case folding can turn one letter into a letter and a combining mark ("\u01F0" folds to "j" and
// U+030C) and back, and the case-insensitive pattern follows it; the candidate index must too.
TEST_F(PronunciationsTest, CaseFoldingIntoCombiningMarksInBothDirections)
{
    struct FoldCase
    {
        std::u16string word;
        std::u16string text;
    };
    const std::vector<FoldCase> cases = {
        { u"\u01F0", u"J\u030C" },
        { u"J\u030C", u"\u01F0" },
        { u"\u0130", u"i\u0307" },
        { u"i\u0307", u"\u0130" },
        { u"\u1E96", u"h\u0331" },
        { u"h\u0331", u"\u1E96" },
        // Inside longer words and texts, and with the mark before the word's first letter-or-number run.
        { u"\u0130stanbul", u"to I\u0307STANBUL, then \u0130zmir" },
        { u"I\u0307stanbul", u"\u0130STANBUL!" },
        { u"-\u01F0ob", u"a -j\u030Cob b" },
        { u"ma\u1E96", u"MAH\u0331 \U0001F600" },
        // The Greek subscript iota is a mark that folds to a letter.
        { u"\u1FB3", u"\u03B1\u0345" },
        { u"\u03B1\u0345", u"\u1FB3" },
        { u"\u03B9x", u"\u0345\u03B9x" },
        { u"x", u"\u0345x\u0345" },
        { u"\u1FB3x", u"\u0345\u03B1\u0345x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.word + u" in " + c.text));
        const std::vector rules = { rule(c.word, u"said"), rule(u"unrelated", u"never") };
        const auto expected = onePassPerRule(rules, c.text);
        ASSERT_NE(expected, c.text); // the pattern does find the word
        EXPECT_EQ(Pronunciations::apply(c.text, rules), expected);
    }
}

// The candidate index takes its runs from case-folded text and relies on this: a character that is
// neither a letter nor a number folds to such characters only, the subscript iota (which folds to the
// letter iota) aside. A Unicode update that breaks it must show here, not as a rule silently missed.
TEST(PronunciationFoldingTest, OnlyTheSubscriptIotaFoldsFromANonLetterToALetter)
{
    std::vector<char32_t> found;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || Unicode::isLetterOrNumberCategory(c)) {
            continue;
        }
        std::u16string text;
        if (c < 0x10000) {
            text.push_back(static_cast<char16_t>(c));
        } else {
            text.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        if (Unicode::containsAny(Unicode::foldCase(text), Unicode::isLetterOrNumberCategory)) {
            found.push_back(c);
        }
    }
    EXPECT_EQ(found, std::vector<char32_t> { 0x0345 });
}

TEST_F(PronunciationsTest, ApplyingWhileRulesChangeOnAnotherThread)
{
    const auto first = std::vector { rule(u"one", u"1") };
    const auto second = std::vector { rule(u"one", u"uno"), rule(u"two", u"dos") };
    Pronunciations::setRules(first);
    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i) {
            Pronunciations::setRules(i % 2 ? first : second);
        }
        done = true;
    });
    int applied = 0;
    while (!done || applied < 10) {
        const auto spoken = Pronunciations::apply(u"one two");
        ASSERT_TRUE(spoken == u"1 two" || spoken == u"uno dos") << Unicode::toUtf8(spoken);
        ++applied;
    }
    writer.join();
}

TEST(PronunciationRuleTest, JsonForm)
{
    const PronunciationRule original { createUuid(), u" n\u00E4ive \U0001F600", u"$1 nigh-eve" };
    const auto json = toJson(original);
    EXPECT_EQ(json.size(), 3u);
    EXPECT_EQ(json.at("id"), original.id);
    EXPECT_EQ(pronunciationRuleFromJson(nlohmann::json::parse(json.dump())), original);

    auto lowerId = json;
    std::string id = original.id;
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    lowerId["id"] = id;
    lowerId["extra"] = 5;
    EXPECT_EQ(pronunciationRuleFromJson(lowerId), original);

    for (const char* key : { "id", "word", "sayAs" }) {
        SCOPED_TRACE(key);
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(pronunciationRuleFromJson(missing));
        auto wrongType = json;
        wrongType[key] = 7;
        EXPECT_FALSE(pronunciationRuleFromJson(wrongType));
    }
    auto badId = json;
    badId["id"] = "not-a-uuid";
    EXPECT_FALSE(pronunciationRuleFromJson(badId));

    const std::vector<PronunciationRule> list = { original, PronunciationRule { createUuid(), u"a", u"b" } };
    EXPECT_EQ(pronunciationRulesFromJson(toJson(list)), list);
    auto broken = toJson(list);
    broken.push_back(nlohmann::json { { "id", createUuid() }, { "word", "x" } });
    EXPECT_FALSE(pronunciationRulesFromJson(broken));
    EXPECT_FALSE(pronunciationRulesFromJson(nlohmann::json::object()));
    EXPECT_EQ(pronunciationRulesFromJson(nlohmann::json::array()), std::vector<PronunciationRule> {});
}
