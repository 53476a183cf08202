#pragma once

#include "ReadingOrderLayout.h"

#include <string_view>
#include <vector>

namespace sayloft::ReadingOrderEngine {

// Paragraphs of text blocks, with list items and headings. Pure functions.

// Whether a text starts, after optional white space, with a list marker (a bullet, hyphen, en dash
// or asterisk; one to three digits or one ASCII letter followed by "." or ")") and white space.
bool matchesListMarker(std::u16string_view text);

// The paragraphs of one text block in line order: a new paragraph starts at a list marker, after
// a vertical gap of more than 0.6 line heights, or after a line that ends a sentence when the next
// line is indented or the ending line is short. Wrapped lines are joined; each line's start in the
// joined text is recorded. Roles: list item, heading (one or two short lines without closing
// punctuation) or body.
std::vector<Paragraph> paragraphs(const Block& block);

} // namespace sayloft::ReadingOrderEngine
