#include "TextBreaks.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sayloft;

TEST(TextBreaksTest, WordSegmentsSkipSpacesAndPunctuation)
{
    const std::u16string text = u"Hello, world 42 \U0001F600 caf\u00E9.";
    TextBreaks breaks(BreakKind::Word, text);
    std::vector<std::u16string> words;
    for (const auto& r : breaks.words()) {
        words.emplace_back(text.substr(r.location, r.length));
    }
    EXPECT_EQ(words, (std::vector<std::u16string> { u"Hello", u"world", u"42", u"caf\u00E9" }));
}

TEST(TextBreaksTest, SentencesKeepTrailingSpace)
{
    const std::u16string text = u"One. Two?\nThree";
    TextBreaks breaks(BreakKind::Sentence, text);
    const auto sentences = breaks.segments();
    ASSERT_EQ(sentences.size(), 3u);
    EXPECT_EQ(text.substr(sentences[0].location, sentences[0].length), u"One. ");
    EXPECT_EQ(text.substr(sentences[1].location, sentences[1].length), u"Two?\n");
    EXPECT_EQ(breaks.segmentContaining(7), sentences[1]);
    EXPECT_EQ(breaks.segmentContaining(100), sentences[2]);
}

TEST(TextBreaksTest, NestedIteratorsAndThreadsAreIndependent)
{
    const std::u16string a = u"a\U0001F600b";
    const std::u16string b = u"one two three";
    TextBreaks outer(BreakKind::Grapheme, a);
    {
        TextBreaks inner(BreakKind::Grapheme, b);
        EXPECT_EQ(inner.segments().size(), b.size());
    }
    EXPECT_EQ(outer.segments().size(), 3u);

    std::vector<std::size_t> counts(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < counts.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                TextBreaks words(BreakKind::Word, b);
                counts[t] = words.words().size();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>(4, 3)));
    TextBreaks empty(BreakKind::Word, u"");
    EXPECT_TRUE(empty.segments().empty());
    EXPECT_FALSE(empty.segmentContaining(0).isFound());
}
