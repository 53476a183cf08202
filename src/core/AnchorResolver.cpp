#include "AnchorResolver.h"

#include "TextBreaks.h"
#include "TextSegmenter.h"

#include <algorithm>

namespace sayloft::AnchorResolver {

namespace {

AnchorPrecision coarser(AnchorPrecision a, AnchorPrecision b)
{
    return std::max(a, b);
}

bool isParagraphSeparator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2029';
}

// The paragraph that holds position p (0 <= p < length), its own terminator included: a line feed,
// a carriage return, both together, or the paragraph separator U+2029.
Utf16Range paragraphAround(std::u16string_view text, std::size_t p)
{
    auto start = p;
    if (text[p] == u'\n' && p > 0 && text[p - 1] == u'\r') {
        start = p - 1; // the line feed of a CR LF pair ends the same paragraph as its carriage return
    }
    while (start > 0 && !isParagraphSeparator(text[start - 1])) {
        --start;
    }
    auto end = p;
    while (end < text.size() && !isParagraphSeparator(text[end])) {
        ++end;
    }
    if (end < text.size()) {
        end += (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
    }
    return { static_cast<std::int64_t>(start), static_cast<std::int64_t>(end - start) };
}

} // namespace

std::vector<Utf16Range> wordRanges(std::u16string_view text, Utf16Range within)
{
    const auto length = UTF16Text::length(text);
    if (!within.isFound() || within.location < 0 || within.length < 0 || within.location > length
        || within.length > length - within.location) {
        return {};
    }
    std::vector<Utf16Range> words;
    if (within.length == 0) {
        return words;
    }
    TextBreaks breaks(BreakKind::Word, text);
    auto start = within.location;
    if (!breaks.isBoundary(start)) {
        breaks.following(start);
        start = breaks.previous();
    }
    for (auto end = breaks.next(); end != TextBreaks::kDone && start < within.end(); start = end, end = breaks.next()) {
        if (!breaks.isWordSegment()) {
            continue;
        }
        const auto from = std::max(start, within.location);
        const auto to = std::min(end, within.end());
        if (to > from) {
            words.push_back({ from, to - from });
        }
    }
    return words;
}

ResolvedAnchor resolve(std::u16string_view text, std::int64_t offset, AnchorPrecision sourcePrecision)
{
    const auto length = UTF16Text::length(text);
    if (length < 1) {
        return { 0, sourcePrecision };
    }
    const auto s = UTF16Text::snapDown(offset, text);
    const auto paragraph = paragraphAround(text, static_cast<std::size_t>(std::min(length - 1, s)));
    const auto atParagraphEnd
        = ResolvedAnchor { paragraph.end(), coarser(AnchorPrecision::Paragraph, sourcePrecision) };

    const auto paragraphText = UTF16Text::substring(text, paragraph);
    if (!paragraphText) {
        return { s, coarser(AnchorPrecision::Paragraph, sourcePrecision) };
    }
    const auto r = s - paragraph.location;

    // The sentence ranges keep their trailing spaces and line break (as the ICU rules give them),
    // so an offset in the space after a sentence, or on the paragraph's own line break, still
    // belongs to that sentence and resolves to its last word. Only an offset at the very end of
    // the text lies past every sentence.
    const auto sentences = TextSegmenter::sentenceRanges(*paragraphText);
    const auto sentence
        = std::find_if(sentences.begin(), sentences.end(), [&](const Utf16Range& range) { return range.end() > r; });
    if (sentence == sentences.end()) {
        return atParagraphEnd;
    }

    const auto sentenceStart = ResolvedAnchor { paragraph.location + sentence->location,
        coarser(AnchorPrecision::Sentence, sourcePrecision) };
    const auto words = wordRanges(*paragraphText, *sentence);
    if (words.empty()) {
        return sentenceStart;
    }
    const auto word
        = std::find_if(words.begin(), words.end(), [&](const Utf16Range& range) { return range.end() > r; });
    const auto wordPrecision = coarser(AnchorPrecision::Word, sourcePrecision);
    if (word != words.end()) {
        // Reading from the first word of a sentence sounds better from the sentence's start.
        if (word == words.begin() || words.front().location >= r) {
            return sentenceStart;
        }
        return { paragraph.location + word->location, wordPrecision };
    }
    // Past the sentence's last word: in its closing punctuation or trailing space.
    if (words.size() == 1 || words.front().location >= r) {
        return sentenceStart;
    }
    return { paragraph.location + words.back().location, wordPrecision };
}

} // namespace sayloft::AnchorResolver
