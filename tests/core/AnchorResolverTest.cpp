#include "AnchorResolver.h"

#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace sayloft;

namespace sayloft {
void PrintTo(const ResolvedAnchor& a, std::ostream* os)
{
    *os << "{" << a.utf16Offset << ", " << toString(a.precision) << "}";
}
} // namespace sayloft

namespace {

const std::u16string kText = u"Dr. Smith reads the news.  He likes it.\n"
                             u"Second paragraph here.\r\n"
                             u"Stop. Third one\U0001F600 ends.\u2029"
                             u"---\n"
                             u"Last words";

std::int64_t at(std::u16string_view needle, std::int64_t plus = 0)
{
    const auto found = kText.find(needle);
    EXPECT_NE(found, std::u16string::npos) << Unicode::toUtf8(needle);
    return static_cast<std::int64_t>(found) + plus;
}

struct AnchorCase
{
    const char* name;
    std::int64_t offset;
    AnchorPrecision source;
    ResolvedAnchor expected;
};

} // namespace

TEST(AnchorResolverTest, ResolvesToWordSentenceOrParagraphStarts)
{
    using P = AnchorPrecision;
    const auto length = static_cast<std::int64_t>(kText.size());
    const std::vector<AnchorCase> cases = {
        { "start of the text", 0, P::Character, { 0, P::Sentence } },
        { "inside the first word", 1, P::Word, { 0, P::Sentence } },
        { "negative offset counts as 0", -5, P::Character, { 0, P::Sentence } },
        { "inside the second word", at(u"Smith", 2), P::Character, { at(u"Smith"), P::Word } },
        { "start of a word", at(u"reads"), P::Word, { at(u"reads"), P::Word } },
        { "end of a word: the space before the next", at(u"reads", 5), P::Character, { at(u"the news"), P::Word } },
        { "inside the third word, line precision", at(u"reads", 3), P::Line, { at(u"reads"), P::Line } },
        { "closing full stop: the last word", at(u"news.", 4), P::Character, { at(u"news"), P::Word } },
        // Sentence ranges hold their trailing spaces, so these still belong to the sentence.
        { "space after a sentence: its last word", at(u"news.", 6), P::Character, { at(u"news"), P::Word } },
        { "first word of the second sentence", at(u"He"), P::Character, { at(u"He"), P::Sentence } },
        { "first word, paragraph precision", at(u"He", 1), P::Paragraph, { at(u"He"), P::Paragraph } },
        { "middle of a later word", at(u"likes", 2), P::Character, { at(u"likes"), P::Word } },
        { "paragraph's line break: its last word", at(u"it.\n", 3), P::Character, { at(u"it.\n"), P::Word } },
        { "start of a paragraph", at(u"Second"), P::Character, { at(u"Second"), P::Sentence } },
        { "carriage return of CR LF", at(u"here.\r", 5), P::Character, { at(u"here"), P::Word } },
        { "line feed of CR LF", at(u"here.\r", 6), P::Character, { at(u"here"), P::Word } },
        { "full stop of a one-word sentence", at(u"Stop.", 4), P::Character, { at(u"Stop."), P::Sentence } },
        { "between the halves of an emoji", at(u"\U0001F600", 1), P::Character, { at(u"ends"), P::Word } },
        { "emoji start", at(u"\U0001F600"), P::Character, { at(u"ends"), P::Word } },
        { "paragraph separator U+2029", at(u"ends.\u2029", 5), P::Character, { at(u"ends"), P::Word } },
        { "paragraph without words", at(u"---", 1), P::Character, { at(u"---"), P::Sentence } },
        { "last word of the text", at(u"words", 2), P::Character, { at(u"words"), P::Word } },
        { "end of the text", length, P::Character, { length, P::Paragraph } },
        { "past the end of the text", length + 40, P::Word, { length, P::Paragraph } },
        { "coarsest source precision wins", at(u"likes", 2), P::Element, { at(u"likes"), P::Element } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnchorResolver::resolve(kText, c.offset, c.source), c.expected);
    }
}

TEST(AnchorResolverTest, EmptyTextKeepsTheSourcePrecision)
{
    EXPECT_EQ(AnchorResolver::resolve(u"", 7, AnchorPrecision::Line), (ResolvedAnchor { 0, AnchorPrecision::Line }));
    EXPECT_EQ(AnchorResolver::resolve(u"", -1, AnchorPrecision::Character),
        (ResolvedAnchor { 0, AnchorPrecision::Character }));
}

TEST(AnchorResolverTest, OffsetPastTheLastSentenceGoesToTheNextParagraph)
{
    // A trailing line break is the paragraph's own; the text's end is the next paragraph's start.
    const std::u16string text = u"One two three.\n";
    EXPECT_EQ(AnchorResolver::resolve(text, 15, AnchorPrecision::Character),
        (ResolvedAnchor { 15, AnchorPrecision::Paragraph }));
    EXPECT_EQ(
        AnchorResolver::resolve(text, 14, AnchorPrecision::Character), (ResolvedAnchor { 8, AnchorPrecision::Word }));
}

TEST(AnchorResolverTest, WordRanges)
{
    const std::u16string text = u"\U0001F600 Hi, big-world 42!";
    EXPECT_EQ(AnchorResolver::wordRanges(text, { 0, static_cast<std::int64_t>(text.size()) }),
        (std::vector<Utf16Range> { { 3, 2 }, { 7, 3 }, { 11, 5 }, { 17, 2 } }));
    // A word crossing the range's edge is cut at it.
    EXPECT_EQ(AnchorResolver::wordRanges(text, { 8, 5 }), (std::vector<Utf16Range> { { 8, 2 }, { 11, 2 } }));
    EXPECT_TRUE(AnchorResolver::wordRanges(text, { 5, 2 }).empty()); // ", " only
    EXPECT_TRUE(AnchorResolver::wordRanges(text, { 3, 0 }).empty());
    EXPECT_TRUE(AnchorResolver::wordRanges(text, { -1, 3 }).empty());
    EXPECT_TRUE(AnchorResolver::wordRanges(text, { 10, 100 }).empty());
    EXPECT_TRUE(AnchorResolver::wordRanges(text, { kNotFound, 0 }).empty());
    EXPECT_TRUE(AnchorResolver::wordRanges(text, { 1, kNotFound }).empty());
}
