#pragma once

#include "ocr/TextRecognizer.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// Builds recognised lines from what a recogniser reports for one line of text: the line text
// (UTF-16, words separated by one blank, no blanks at either end) and its words, each as wide as
// its glyphs put together. A line that runs across a column gutter comes out as one line per
// column. Pure functions; any thread.
namespace LineAssembly {

struct Glyph
{
    std::string utf8; // one recognised character (may be several code points)
    std::optional<ImageBox> box; // absent when the recogniser gave none
};

// One blank-separated word as the recogniser found it.
struct Word
{
    std::vector<Glyph> glyphs;
    std::optional<ImageBox> box; // tighter than its glyph boxes put together; absent when not given
};

// The words as lines, left to right, each with `confidence` (clamped to 0 to 1): one line, or one
// per stretch of words when the blank between two of them is wider than `gutter` pixels. Every line
// and every word spans the rows of `lineBox`; a line is as wide as its words (as `lineBox` when
// none has a box). Lines that hold no visible text, or nothing but the "~" that a pager or an
// editor puts on the rows after its text, are left out. The words of a line are the word segments of its text
// (blanks and punctuation are not words); one with any glyph lacking a box is left out.
std::vector<RecognizedLine> assemble(const std::vector<Word>& words, ImageBox lineBox, float confidence, double gutter);

} // namespace LineAssembly
} // namespace sayloft
