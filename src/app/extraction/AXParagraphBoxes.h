#pragma once

#include "Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// Finds the pointed character of a plain-text view that names none at a point and places its
// character boxes paragraph by paragraph from one common top, as Qt 5's plain-text view does: each
// paragraph's boxes lie where the paragraph would be drawn if it began on the view's first line,
// and all of them moved up by the view's scroll position, counted in lines but taken as the
// application's pixels. The boxes still tell each character's place across its line and which of
// its paragraph's lines holds it, and the height of a line (the gaps between a wrapped paragraph's
// lines: a box may be taller than its line). Where the view draws each paragraph follows from the
// lines of those before it, counted from their boxes, each paragraph as high as its lines and
// whatever its last box reaches below them (an empty line is drawn higher than a line of text);
// the scroll position names the line drawn at the view's top. Qt 5 lays out only paragraphs it has
// drawn: the others' boxes are empty. Stateless; `boxOf` makes the requests (the caller's thread,
// a round trip each), a fixed number per paragraph up to the pointed one, a few more in it.
namespace AXParagraphBoxes {

// Paragraphs that are not empty before the pointed one whose lines are counted at most: beyond
// them the start is left in doubt rather than asked for box by box.
inline constexpr std::int64_t kMaxParagraphsCounted = 150;
// How far (in lines) the view's first line may lie below the paragraphs' common top: the blank
// space the view keeps above its text at the top of the document (4 points in Qt 5, a quarter of a
// line of 16 points).
inline constexpr double kTopMarginLines = 0.3;
// How near (in lines) to the edge of a line the pointer may lie and its line still be certain,
// beyond the top margin's own doubt: rounding of the boxes to whole points.
inline constexpr double kEdgeLines = 0.12;

// The box of the character at a UTF-16 offset of the text, as the application gives it; absent
// when it gives none.
using BoxOf = std::function<std::optional<ScreenRect>(std::int64_t offset)>;

// What the boxes settled: the offset of the character under the pointer, or why the place is in
// doubt (a short phrase for a trace line).
struct Pointed
{
    std::optional<std::int64_t> offset;
    std::string doubt;
};

// The character under `point` in `text` (the view's whole text, UTF-16), the view being framed at
// `view` and scrolled down by `scrolledLines` lines. In doubt (no offset) when: a box is missing or
// empty; the text has more than one paragraph and the first two begin at different heights (the
// boxes then follow the text down the view, and this reading of them does not apply); no paragraph
// up to the pointed one or the first after it wraps (nothing tells a line's height); a paragraph's
// last line lies no whole number of lines below its first; the common top, moved down by the
// scroll position at any usual scale, lies far from the view's top; more than
// kMaxParagraphsCounted paragraphs precede the pointed line; the pointer lies so near a line's top
// or bottom that the top margin, rounding, the scales that fit or the line height's error carried
// over the lines above it could put it on another; the pointed line ends left of the pointer or
// begins right of it; or the pointer lies above or below the text.
Pointed pointedCharacter(
    std::u16string_view text, const ScreenRect& view, double scrolledLines, ScreenPoint point, const BoxOf& boxOf);

} // namespace AXParagraphBoxes
} // namespace sayloft
