#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "UTF16Text.h"

namespace sayloft {

enum class BreakKind {
    Grapheme, // user-perceived characters (composed-character sequences)
    Word, // words, with the spaces and punctuation between them as their own segments
    Sentence, // sentences, trailing spaces and the line break included
    Line, // line-break opportunities
};

// Boundaries of one UTF-16 text on ICU break iterators. The text is not copied: it must outlive
// this object. Iterators are built once per process (root locale) and cloned per thread, so a
// TextBreaks is cheap to make; use it on the thread that made it.
class TextBreaks
{
public:
    static constexpr std::int64_t kDone = -1;

    TextBreaks(BreakKind kind, std::u16string_view text);
    ~TextBreaks();
    TextBreaks(const TextBreaks&) = delete;
    TextBreaks& operator=(const TextBreaks&) = delete;

    std::u16string_view text() const { return m_text; }

    // Boundary iteration, in UTF-16 offsets; kDone past either end.
    std::int64_t first();
    std::int64_t last();
    std::int64_t next();
    std::int64_t previous();
    std::int64_t current() const;
    // The first boundary after / the last boundary before offset (clamped to the text).
    std::int64_t following(std::int64_t offset);
    std::int64_t preceding(std::int64_t offset);
    bool isBoundary(std::int64_t offset);

    // For BreakKind::Word: whether the segment that ends at the current boundary is a word
    // (letters, numbers, kana or ideographs) rather than spaces or punctuation.
    bool isWordSegment() const;

    // Every segment between consecutive boundaries, in order.
    std::vector<Utf16Range> segments();
    // Only the word segments (BreakKind::Word).
    std::vector<Utf16Range> words();
    // The segment that holds offset (the last one when offset is at or past the end); kNotFound range on empty text.
    Utf16Range segmentContaining(std::int64_t offset);

private:
    struct Impl;
    std::u16string_view m_text;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft
