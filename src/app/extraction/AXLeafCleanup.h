#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "extraction/AXLeafWalk.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sayloft {

// Turns the leaves of a walk into paragraphs to read: drops a leaf that the next one is drawn over,
// then joins leaves by where they sit on screen and how their texts end and begin. Synchronous and
// stateless; the clean-up asks the application for the first character's bounds of a covering
// leaf, so call it where accessibility requests may run (the extractor's queue).
namespace AXLeafCleanup {

using Leaf = AccessibilityExtractor::Leaf;

// Two frames lie on one line: they overlap vertically by more than half the smaller height.
bool shareLine(const ScreenRect& a, const ScreenRect& b);
// Whether `next` may be drawn over `leaf`: both framed on one line, `leaf` no table row and more
// than 8 points wide, their left edges at most 3 points apart.
bool mayCover(const Leaf& leaf, const Leaf& next);
// Whether a covered leaf stays: the covering leaf's first character begins at the covered leaf's
// right edge (4 points of slack), or, without character bounds, the covering leaf is more than
// 1.6 times as tall.
bool staysUncovered(const ScreenRect& leaf, const ScreenRect& next, const std::optional<ScreenRect>& firstCharacter);

// The height of one line of a framed leaf: its measured `lineHeight`, else its frame's height.
double lineHeightOf(const Leaf& leaf);
// The height of a leaf's first character's box, as the application tells it: one request. Absent
// when it gives none, or one not taller than 0 or taller than the leaf's frame.
std::optional<double> measuredLineHeight(const Leaf& leaf);

// Whether `leaf` starts a new paragraph after `last`: table rows and heading changes always do;
// without frames a closing mark at the end of the last text does; with frames, a leaf neither on
// the same line nor on the next line below does, measured in the smaller of their line heights
// (lineHeightOf), at most 40 points.
bool startsParagraph(const Leaf& last, const Leaf& leaf);
// Whether startsParagraph may answer otherwise once the two framed leaves' lines are measured:
// the frames' heights are the largest their line heights can be, and only a leaf that lies a gap
// below the last one, near enough by those heights, or one that begins level with or above the last
// one's top and overlaps it a little, can come out otherwise.
bool turnsOnLineHeights(const Leaf& last, const Leaf& leaf);
// Whether `leaf` is glued to the paragraph text without a blank: the text ends in white space, the
// leaf begins with white space or a closing mark, or it continues the last leaf on its line
// (shareLine) within half a point.
bool gluesOn(std::u16string_view paragraph, const Leaf& last, const Leaf& leaf);

// Whether `leaf` goes on with the word that the paragraph text breaks off at its line's end: the
// text ends (blanks aside) in a letter and a hyphen, the leaf lies on a line below `last` and
// begins in lower case. The two are then joined as wrapped lines are
// (TextSegmenter::joinWrappedLines: the hyphen goes, but stays after a prefix such as "well").
bool breaksWordAtLineEnd(std::u16string_view paragraph, const Leaf& last, const Leaf& leaf);

// The length in UTF-16 units of a list item's marker that begins a leaf's text, blanks around it
// included: a bullet ("• ", "◦ ", "▪ "), or a number or a letter with its full stop or parenthesis
// when it is the whole text (a browser's marker of an ordered list item); 0 when there is none.
std::size_t listMarkerLength(std::u16string_view text);

// A leaf whose text holds several lines, each ended by a line break (a PDF viewer gives a page's
// text as one run), as one leaf per line from UTF-16 offset `from` on: each framed by its line's
// bounds as the application tells them and as tall as one line, its line break a blank, so that
// paragraphs() joins lines by the gaps between them as it joins leaves. A line opens a paragraph
// when it lies more than 1.25 times as far below the line before as the leaf's closest lines lie
// apart, or is set in from the line before by more than half a line's height. The leaf's text from
// `from`, whole, when it holds one line, is a table row, has no frame, or its lines' bounds are not
// told one below the other. Asks one request per line from the one that holds `from`.
std::vector<Leaf> splitLines(const Leaf& leaf, std::int64_t from);
// Whether splitLines may split the leaf: a framed leaf, no table row, whose text breaks a line
// before its last letter. Asks nothing.
bool holdsLines(const Leaf& leaf);

// Where the first paragraph made of several lines, each a leaf of its own (a text layer of a PDF
// viewer in a browser), ends, told leaf by leaf as a walk gathers leaves in reading order from the
// pointed one: by the rules paragraphs() applies to their places, but asking the application
// nothing (no line height is measured), so a measured height may put the end a leaf early or late.
// Paragraphs of one leaf each (a web page's) never end it. A plain value.
class ParagraphEnd
{
public:
    explicit ParagraphEnd(Leaf first);
    // Whether `next`, the leaf after those already told, opens a paragraph after one made of
    // several lines; otherwise it is the last leaf of the paragraph that goes on from then on.
    bool opensNext(const Leaf& next);

private:
    Leaf m_last;
    // How far apart the tops of its lines lie; absent until a leaf joined it from the line below.
    std::optional<double> m_pitch;
};

// The leaves without those another leaf is drawn over, order kept.
std::vector<Leaf> droppingInvisible(const std::vector<Leaf>& leaves);
// The blocks of the leaves, numbered from `startOrder`; a block's text is trimmed and may be empty.
// A list item's marker is not read, and the item starts a block of its own, as a leaf that opens a
// paragraph does. A word broken by a hyphen at a line end is joined (breaksWordAtLineEnd). Where a
// paragraph is made of leaves of one line each, a line that begins more than 1.25 times as far below
// the last one as its lines lie apart (top to top) opens a paragraph, whatever their boxes' heights. The lines of two leaves
// are measured (measuredLineHeight) where the decision turns on them, each leaf once.
std::vector<ReadingBlock> paragraphs(const std::vector<Leaf>& leaves, std::int64_t startOrder);

} // namespace AXLeafCleanup
} // namespace sayloft
