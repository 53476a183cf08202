#include "TextSegmenter.h"

#include "Pronunciations.h"
#include "SpeechCleanup.h"
#include "TextBreaks.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace sayloft;

namespace sayloft {
void PrintTo(const SpeechChunk& c, std::ostream* os)
{
    *os << "{\"" << Unicode::toUtf8(c.text) << "\", \"" << Unicode::toUtf8(c.spokenText) << "\", " << c.blockIndex
        << ", " << c.paragraphIndex << "}";
}
} // namespace sayloft

namespace {

using Strings = std::vector<std::u16string>;

std::string utf8(const Strings& list)
{
    std::string out;
    for (const auto& s : list) {
        out += "[" + Unicode::toUtf8(s) + "]";
    }
    return out;
}

std::u16string repeated(std::u16string_view unit, std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Every piece must be found in order in the source, starting and ending on character boundaries.
void expectWholeCharacters(std::u16string_view source, const Strings& pieces)
{
    TextBreaks graphemes(BreakKind::Grapheme, source);
    std::size_t from = 0;
    for (const auto& piece : pieces) {
        const auto at = source.find(piece, from);
        ASSERT_NE(at, std::u16string_view::npos) << Unicode::toUtf8(piece);
        EXPECT_TRUE(graphemes.isBoundary(static_cast<std::int64_t>(at))) << Unicode::toUtf8(piece);
        EXPECT_TRUE(graphemes.isBoundary(static_cast<std::int64_t>(at + piece.size()))) << Unicode::toUtf8(piece);
        from = at + piece.size();
    }
}

struct TextCase
{
    const char* name;
    std::u16string input;
    Strings expected;
};

} // namespace

TEST(TextSegmenterTest, SentenceBoundaries)
{
    const std::vector<TextCase> cases = {
        { "abbreviation before a name", u"Dr. Smith arrived. He sat down.",
            { u"Dr. Smith arrived.", u"He sat down." } },
        { "chain of initials", u"Ask A. B. Smith first.", { u"Ask A. B. Smith first." } },
        { "initials then a new sentence", u"I wrote to J. R. R. Tolkien. He replied.",
            { u"I wrote to J. R. R. Tolkien.", u"He replied." } },
        { "time abbreviation keeps the next sentence", u"It ends at 5 p.m. Then we left.",
            { u"It ends at 5 p.m. Then we left." } },
        { "abbreviation with inner dots", u"She has a Ph.D. Her work is good.",
            { u"She has a Ph.D. Her work is good." } },
        { "upper-case abbreviation", u"APPROX. Ten were left. Done.", { u"APPROX. Ten were left.", u"Done." } },
        { "dotted abbreviation", u"The U.S. Army went home. Done.", { u"The U.S. Army went home.", u"Done." } },
        { "abbreviation in parentheses", u"See (e.g. Smith) for more. Next.",
            { u"See (e.g. Smith) for more.", u"Next." } },
        { "decimal number", u"Pi is 3.14 today. Yes.", { u"Pi is 3.14 today.", u"Yes." } },
        { "ellipsis before lower case", u"Wait... then it came. Next.", { u"Wait... then it came.", u"Next." } },
        { "ellipsis before a capital", u"Wait... Then it came.", { u"Wait...", u"Then it came." } },
        { "closing quote stays with its sentence", u"He said \u201CStop.\u201D Then he left.",
            { u"He said \u201CStop.\u201D", u"Then he left." } },
        { "numbered list items", u"1. First item. 2. Second item.", { u"1. First item.", u"2. Second item." } },
        { "number at a sentence end is not a list marker", u"We counted to 12. Then we stopped.",
            { u"We counted to 12.", u"Then we stopped." } },
        { "exclamations and questions", u"Stop!! Now? Yes.", { u"Stop!!", u"Now?", u"Yes." } },
        { "emoji outside the basic plane", u"Hi \U0001F600. Bye \U0001F600.",
            { u"Hi \U0001F600.", u"Bye \U0001F600." } },
        { "ideographic full stops", u"\u4E00\u4E8C\u4E09\u3002\u56DB\u4E94\u516D\u3002",
            { u"\u4E00\u4E8C\u4E09\u3002", u"\u56DB\u4E94\u516D\u3002" } },
        { "blank text", u" \n\t ", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(TextSegmenter::sentences(c.input)), utf8(c.expected));
    }
}

TEST(TextSegmenterTest, SentenceRangesCoverTheTextWithTrailingSpaceAndLineBreak)
{
    EXPECT_TRUE(TextSegmenter::sentenceRanges(u"").empty());
    EXPECT_EQ(TextSegmenter::sentenceRanges(u"One. Two?\nThree"),
        (std::vector<Utf16Range> { { 0, 5 }, { 5, 5 }, { 10, 5 } }));
    // The abbreviation merge extends the first range to the end of the second.
    EXPECT_EQ(
        TextSegmenter::sentenceRanges(u"Dr. Who. Hi \U0001F600"), (std::vector<Utf16Range> { { 0, 9 }, { 9, 5 } }));
}

TEST(TextSegmenterTest, Paragraphs)
{
    const std::vector<TextCase> cases = {
        { "wrapped lines join", u"the quick\nbrown fox", { u"the quick brown fox" } },
        { "closing punctuation ends a paragraph", u"Ends here.\nthen more", { u"Ends here.", u"then more" } },
        { "closing quote ends a paragraph", u"He said \u201Chi\u201D\nthen left",
            { u"He said \u201Chi\u201D", u"then left" } },
        { "capital starts a paragraph", u"First line\nSecond line", { u"First line", u"Second line" } },
        { "digit starts a paragraph", u"Item\n42 apples", { u"Item", u"42 apples" } },
        { "bullet starts a paragraph", u"\u2022 one\n\u2022 two", { u"\u2022 one", u"\u2022 two" } },
        { "blank line of spaces and tabs", u"one\n \t \ntwo", { u"one", u"two" } },
        { "carriage return and line feed is one break", u"alpha\r\nbeta", { u"alpha beta" } },
        { "blank line between CRLF breaks", u"alpha\r\n\r\n\r\nbeta", { u"alpha", u"beta" } },
        { "paragraph separator", u"line\u2029next", { u"line next" } },
        { "hyphenated word rejoined", u"an exam-\nple of it", { u"an example of it" } },
        { "decomposed lower-case letter continues", u"caf\ne\u0301t\u00E9", { u"caf e\u0301t\u00E9" } },
        { "decomposed capital starts anew", u"caf\nE\u0301t\u00E9", { u"caf", u"E\u0301t\u00E9" } },
        { "emoji at a line end", u"Hello \U0001F600\nworld", { u"Hello \U0001F600 world" } },
        { "lines trimmed", u"  \t padded  \n\n\n", { u"padded" } },
        { "only blank lines", u"\n \n\t\n", {} },
        { "empty", u"", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(TextSegmenter::paragraphs(c.input)), utf8(c.expected));
    }
}

TEST(TextSegmenterTest, JoinWrappedLines)
{
    struct Case
    {
        std::u16string previous, next, expected;
    };
    const std::vector<Case> cases = {
        { u"self-", u"aware", u"self-aware" },
        { u"exam-", u"ple", u"example" },
        { u"co-", u"operate", u"co-operate" },
        { u"end-", u"Of", u"end- Of" },
        { u"Well-", u"known", u"Well-known" },
        { u"-", u"x", u"- x" },
        { u"3-", u"d", u"3- d" },
        { u"the quick", u"brown", u"the quick brown" },
        { u"a \U0001F600-", u"b", u"a \U0001F600- b" },
        // A letter with a combining accent is one letter, spelled composed or not.
        { u"re\u0301-", u"sume\u0301", u"re\u0301sume\u0301" },
        { u"\u00E9self-", u"aware", u"\u00E9selfaware" },
        { u"e\u0301self-", u"aware", u"e\u0301selfaware" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.previous + u"|" + c.next));
        EXPECT_EQ(TextSegmenter::joinWrappedLines(c.previous, c.next), c.expected);
    }
}

TEST(TextSegmenterTest, TerminalPunctuationIsAWholeCharacter)
{
    EXPECT_EQ(TextSegmenter::terminalPunctuation().size(), 11u);
    EXPECT_TRUE(TextSegmenter::endsWithTerminalPunctuation(u"Done \U0001F600."));
    EXPECT_TRUE(TextSegmenter::endsWithTerminalPunctuation(u"(aside)"));
    EXPECT_FALSE(TextSegmenter::endsWithTerminalPunctuation(u"mark.\u0301"));
    EXPECT_FALSE(TextSegmenter::endsWithTerminalPunctuation(u"x\u0600.")); // one character with its prepended sign
    EXPECT_FALSE(TextSegmenter::endsWithTerminalPunctuation(u"open ("));
    EXPECT_FALSE(TextSegmenter::endsWithTerminalPunctuation(u""));
}

TEST(TextSegmenterTest, LongSentencePrefersEarlierMarkTypesBeyondAThird)
{
    // The semicolon lies before 320 / 3 and does not count, so the comma wins.
    std::u16string sentence = repeated(u"a", 400);
    sentence.replace(90, 2, u"; ");
    sentence.replace(250, 2, u", ");
    const auto pieces = TextSegmenter::splitLong(sentence, 320);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], sentence.substr(0, 251));
    EXPECT_EQ(pieces[1], sentence.substr(252));

    // A colon beyond the third wins over a comma further right.
    std::u16string marks = repeated(u"b", 400);
    marks.replace(150, 2, u": ");
    marks.replace(300, 2, u", ");
    EXPECT_EQ(TextSegmenter::splitLong(marks, 320).front(), marks.substr(0, 151));

    // Without marks, the cut falls before the last space within the limit.
    const std::u16string words = repeated(u"word ", 100);
    const auto wordPieces = TextSegmenter::splitLong(words, 32);
    EXPECT_EQ(wordPieces.front(), u"word word word word word word");
    for (const auto& p : wordPieces) {
        EXPECT_LE(p.size(), 32u);
    }
}

TEST(TextSegmenterTest, LongTokensAreCutOnCharacterBoundaries)
{
    struct Case
    {
        const char* name;
        std::u16string sentence;
        std::int64_t max;
        std::vector<std::size_t> lengths; // expected piece lengths, when checked
    };
    const std::u16string family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"; // 8 units, one character
    const std::vector<Case> cases = {
        { "no marks or spaces", repeated(u"x", 700), 320, { 320, 320, 60 } },
        { "emoji across the limit", repeated(u"x", 319) + repeated(u"\U0001F600", 200), 320, { 319, 320, 80 } },
        { "combining mark across the limit", repeated(u"x", 319) + u"e\u0301" + repeated(u"y", 100), 320,
            { 319, 102 } },
        { "ZWJ sequence across the limit", repeated(u"x", 316) + family + repeated(u"y", 100), 320, { 316, 108 } },
        { "character longer than the limit", family + family + u"z", 3, { 8, 8, 1 } },
        { "long URL", u"https://example.com/" + repeated(u"path/segment,", 60), 320, {} },
        { "CJK without spaces", repeated(u"\u4E2D\u6587\U00020000\uFF0C", 200), 320, {} },
        { "flags", repeated(u"\U0001F1EB\U0001F1F7", 150), 101, { 100, 100, 100, 100, 100, 100 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = TextSegmenter::splitLong(c.sentence, c.max);
        expectWholeCharacters(c.sentence, pieces);
        std::size_t total = 0;
        std::vector<std::size_t> lengths;
        for (const auto& p : pieces) {
            total += p.size();
            lengths.push_back(p.size());
            if (c.lengths.empty()) {
                EXPECT_LE(p.size(), static_cast<std::size_t>(c.max));
            }
        }
        EXPECT_EQ(total, c.sentence.size()); // nothing lost: these sentences hold no spaces
        if (!c.lengths.empty()) {
            EXPECT_EQ(lengths, c.lengths);
        }
    }
}

TEST(TextSegmenterTest, ShortSentencesAreNotSplit)
{
    EXPECT_TRUE(TextSegmenter::splitLong(u"", 320).empty());
    EXPECT_EQ(TextSegmenter::splitLong(u" as is ", 320), Strings { u" as is " });
    // Spaces around a cut are trimmed from both pieces.
    EXPECT_EQ(TextSegmenter::splitLong(u"aaaa \t bbbb", 6), (Strings { u"aaaa", u"bbbb" }));
}

TEST(TextSegmenterTest, LimitsBelowTwoCutOneCharacterAtATime)
{
    struct Case
    {
        std::u16string sentence;
        std::int64_t max;
        Strings expected;
    };
    const std::vector<Case> cases = {
        { u"a", -1, { u"a" } },
        { u"", -1, {} },
        { u"   ", -1, {} },
        { u"a", 0, { u"a" } },
        { u"", 0, {} },
        { u"a", 1, { u"a" } },
        { u"ab c", -1, { u"a", u"b", u"c" } },
        { u"ab c", 0, { u"a", u"b", u"c" } },
        { u"ab c", 1, { u"a", u"b", u"c" } },
        { u"e\u0301\U0001F600x", -1, { u"e\u0301", u"\U0001F600", u"x" } },
        { u"e\u0301\U0001F600x", 0, { u"e\u0301", u"\U0001F600", u"x" } },
        { u"e\u0301\U0001F600x", 1, { u"e\u0301", u"\U0001F600", u"x" } },
        { u"a", std::numeric_limits<std::int64_t>::min(), { u"a" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Unicode::toUtf8(c.sentence) + " limit " + std::to_string(c.max));
        EXPECT_EQ(utf8(TextSegmenter::splitLong(c.sentence, c.max)), utf8(c.expected));
    }
    // Nor does any caller hang on such a limit.
    EXPECT_EQ(TextSegmenter::chunks(u"Hi. Yo", 0, -1).size(), 5u);
    const SpeechChunk chunk { u"Hello, world", u"Hello, world", 0 };
    EXPECT_EQ(TextSegmenter::splitLeading(chunk, -1, 0), std::vector<SpeechChunk> { chunk });
}

TEST(TextSegmenterTest, SpokenFormFoldsSpaceAndDropsBulletsAndInvisibles)
{
    EXPECT_EQ(TextSegmenter::speechNormalized(u"  \u2022  Item\u00ADone\n\ntwo "), u"Itemone two");
    EXPECT_EQ(TextSegmenter::speechNormalized(u"a \u200B b\u00A0\u00A0c\uFEFF"), u"a b c");
    EXPECT_EQ(TextSegmenter::speechNormalized(u"\u25CF \u25AA nested"), u"nested");
    EXPECT_EQ(TextSegmenter::speechNormalized(u" \t\n "), u"");
}

TEST(TextSegmenterTest, ChunkLimitsHoldForLongTextCjkAndEmoji)
{
    const std::vector<std::pair<const char*, std::u16string>> cases = {
        { "long sentence", repeated(u"The quick brown fox jumps over the lazy dog and ", 30) + u"stops." },
        { "CJK without spaces", repeated(u"\u8FD9\u662F\u4E00\u4E2A\u5F88\u957F\u7684\u53E5\u5B50", 100) },
        { "emoji run", repeated(u"go\U0001F600\U0001F44D\U0001F3FD", 300) },
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const auto chunks = TextSegmenter::chunks(text, 0, 320);
        ASSERT_FALSE(chunks.empty());
        Strings texts;
        for (const auto& c : chunks) {
            EXPECT_LE(c.text.size(), 320u);
            texts.push_back(c.text);
        }
        expectWholeCharacters(text, texts);
    }
}

TEST(TextSegmenterTest, ChunksOfBlocksCarryTheirBlockIndex)
{
    const std::vector<ReadingBlock> blocks = {
        makeBlock(u"First. Second.", BlockRole::Body, std::nullopt, 0),
        makeBlock(u"", BlockRole::Body, std::nullopt, 1),
        makeBlock(u"Third.", BlockRole::Heading, std::nullopt, 2),
    };
    const auto chunks = TextSegmenter::chunks(blocks, 320);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].blockIndex, 0);
    EXPECT_EQ(chunks[1].blockIndex, 0);
    EXPECT_EQ(chunks[2], (SpeechChunk { u"Third.", u"Third.", 2 }));
}

TEST(TextSegmenterTest, LeadSplitTakesTheEarliestMarkInsideTheWindow)
{
    // Commas at 5 and 40: the first lies before the minimum of 12.
    std::u16string text = u"Hello, " + repeated(u"x", 33) + u", " + repeated(u"word ", 31) + u"end.";
    ASSERT_EQ(text.substr(40, 2), u", ");
    const SpeechChunk chunk { text, text, 4, 2 };
    const auto parts = TextSegmenter::splitLeading(chunk, 80, 12);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].text, text.substr(0, 41));
    EXPECT_EQ(parts[0].spokenText, text.substr(0, 41));
    EXPECT_EQ(parts[1].text, text.substr(42));
    // Both halves stay in the chunk's block and paragraph.
    for (const auto& part : parts) {
        EXPECT_EQ(part.blockIndex, 4);
        EXPECT_EQ(part.paragraphIndex, 2);
    }

    // The earliest end wins whatever the mark's kind: a spaced dash before a later semicolon.
    const std::u16string dash = repeated(u"y", 20) + u" \u2014 " + repeated(u"z", 10) + u"; " + repeated(u"w ", 60);
    EXPECT_EQ(TextSegmenter::splitLeading({ dash, dash, 0 }, 80, 12).front().text, repeated(u"y", 20) + u" \u2014");
    // A mark whose space carries a combining accent would cut a character in two: the next mark wins.
    const std::u16string accent = repeated(u"c", 20) + u", \u0301" + repeated(u"d", 17) + u", " + repeated(u"e ", 60);
    const auto accentParts = TextSegmenter::splitLeading({ accent, accent, 0 }, 80, 12);
    ASSERT_EQ(accentParts.size(), 2u);
    EXPECT_EQ(accentParts[0].text, accent.substr(0, 41));
}

TEST(TextSegmenterTest, LeadSplitLeavesTheChunkWhole)
{
    const std::u16string shortText = u"Short, but fine.";
    const SpeechChunk untouched { shortText, u"not recomputed", 1 };
    EXPECT_EQ(TextSegmenter::splitLeading(untouched, 80, 12), std::vector<SpeechChunk> { untouched });

    // The only mark ends within the last 12 units.
    const std::u16string lateMark = repeated(u"v", 70) + u", " + repeated(u"u", 11);
    const SpeechChunk late { lateMark, u"kept", 0 };
    EXPECT_EQ(TextSegmenter::splitLeading(late, 80, 12), std::vector<SpeechChunk> { late });

    // A mark that reaches past the maximum does not count.
    const std::u16string pastMax = repeated(u"v", 79) + u", " + repeated(u"u", 100);
    const SpeechChunk past { pastMax, u"kept", 0 };
    EXPECT_EQ(TextSegmenter::splitLeading(past, 80, 12), std::vector<SpeechChunk> { past });
}

// Restores the process-wide clean-up switch and pronunciation rules a test changes.
class TextSegmenterSpeechTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SpeechCleanup::setEnabled(m_cleanup);
        Pronunciations::setRules(m_rules);
    }

private:
    bool m_cleanup = SpeechCleanup::enabled();
    std::vector<PronunciationRule> m_rules = Pronunciations::rules();
};

TEST_F(TextSegmenterSpeechTest, SpokenFormIsTheSameWithCleanupOnOrOff)
{
    for (const bool on : { true, false }) {
        SCOPED_TRACE(on ? "clean-up on" : "clean-up off");
        SpeechCleanup::setEnabled(on);
        EXPECT_EQ(TextSegmenter::speechNormalized(u"  \u2022  Item\u00ADone\n\ntwo "), u"Itemone two");
    }
}

TEST_F(TextSegmenterSpeechTest, SpokenFormAppliesPronunciationRules)
{
    Pronunciations::setRules({ { "8C1C3A52-8F0E-4C55-9F67-3E1C2C6A0B11", u"GIF", u"jif" } });
    EXPECT_EQ(TextSegmenter::speechNormalized(u"A  gif\nfile"), u"A jif file");
    const auto chunks = TextSegmenter::chunks(u"Send the GIF.", 0, 320);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text, u"Send the GIF.");
    EXPECT_EQ(chunks[0].spokenText, u"Send the jif.");
}

TEST_F(TextSegmenterSpeechTest, ReferenceMarkersLeaveTheChunkTextOnlyWithCleanupOn)
{
    SpeechCleanup::setEnabled(true);
    const auto cleaned = TextSegmenter::chunks(u"Water boils.[1] It steams [citation needed].", 0, 320);
    ASSERT_EQ(cleaned.size(), 2u);
    EXPECT_EQ(cleaned[0].text, u"Water boils.");
    EXPECT_EQ(cleaned[1].text, u"It steams.");

    SpeechCleanup::setEnabled(false);
    const auto kept = TextSegmenter::chunks(u"Water boils.[1] It steams.", 0, 320);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, u"Water boils.[1] It steams.");
}

TEST_F(TextSegmenterSpeechTest, LinesOfEmojiGiveNoChunk)
{
    SpeechCleanup::setEnabled(true);
    const auto chunks = TextSegmenter::chunks(u"\U0001F600\U0001F44D\U0001F3FD\n\nHello \U0001F600 there.", 2, 320);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].text, u"Hello \U0001F600 there.");
    EXPECT_EQ(chunks[0].blockIndex, 2);
}

TEST_F(TextSegmenterSpeechTest, LeadSplitNeverMakesAnEmptyUtterance)
{
    SpeechCleanup::setEnabled(true);
    // A head of only emoji and a comma has nothing to speak once cleaned.
    const std::u16string emojiHead = repeated(u"\U0001F600", 8) + u", " + repeated(u"words go on ", 12);
    const SpeechChunk emoji { emojiHead, TextSegmenter::speechNormalized(emojiHead), 0 };
    EXPECT_EQ(TextSegmenter::splitLeading(emoji, 80, 12), std::vector<SpeechChunk> { emoji });

    // A tail of invisible characters has nothing to speak whatever the clean-up switch.
    SpeechCleanup::setEnabled(false);
    const std::u16string invisibleTail = repeated(u"a", 70) + u", " + repeated(u"\u200B", 20);
    const SpeechChunk invisible { invisibleTail, repeated(u"a", 70) + u",", 0 };
    EXPECT_EQ(TextSegmenter::splitLeading(invisible, 80, 12), std::vector<SpeechChunk> { invisible });
}

TEST_F(TextSegmenterSpeechTest, ChunksOfABlock)
{
    SpeechCleanup::setEnabled(true);
    EXPECT_TRUE(TextSegmenter::chunks(u"", 0, 320).empty());
    EXPECT_TRUE(TextSegmenter::chunks(u"\n\n  \n", 0, 320).empty());

    const auto chunks
        = TextSegmenter::chunks(u"Dr. Smith arrived.  He sat\ndown.\n\n\u2022 Next item \U0001F600", 3, 320);
    // The blank line starts the block's second paragraph.
    const std::vector<SpeechChunk> expected = {
        { u"Dr. Smith arrived.", u"Dr. Smith arrived.", 3, 0 },
        { u"He sat down.", u"He sat down.", 3, 0 },
        { u"\u2022 Next item \U0001F600", u"Next item", 3, 1 },
    };
    EXPECT_EQ(chunks, expected);
}
