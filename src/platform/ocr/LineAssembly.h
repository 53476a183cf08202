#pragma once

#include "ocr/TextRecognizer.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// Builds one recognised line from the glyphs a recogniser reports: the line text (UTF-16, words
// separated by one blank, no blanks at either end) and its words, each boxed by the union of its
// glyphs. Pure functions; any thread.
namespace LineAssembly {

struct Glyph
{
    std::string utf8; // one recognised character (may be several code points)
    std::optional<ImageBox> box; // absent when the recogniser gave none
    bool startsWord = false; // the first glyph of a blank-separated word
};

// Nothing when the glyphs hold no visible text. Words are the word segments of the text (blanks
// and punctuation are not words); a word with any glyph lacking a box is left out.
std::optional<RecognizedLine> assemble(const std::vector<Glyph>& glyphs, ImageBox lineBox, float confidence);

} // namespace LineAssembly
} // namespace sayloft
