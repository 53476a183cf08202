#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// The upper median: the element at index count / 2 of the sorted values; 1.0 for no values.
double median(std::vector<double> values);

namespace ReadingOrderEngine {

// One cleaned recognised line: text without leading or trailing spaces and tabs (line breaks
// stay), its box, its recognition confidence and its words. Word ranges count in `text`.
struct Line
{
    std::u16string text;
    ScreenRect rect;
    float confidence = 0;
    std::vector<OCRWord> words;

    bool operator==(const Line&) const = default;
};

// One unit the reader speaks: its lines, their joined text (for a table row, the row's spoken
// text), the UTF-16 offset in `text` at which each line begins, its box and its role
// (body, heading, list item or table).
struct Paragraph
{
    std::vector<Line> lines;
    std::u16string text;
    std::vector<std::int64_t> lineOffsets;
    ScreenRect rect;
    BlockRole role = BlockRole::Body;

    bool operator==(const Paragraph&) const = default;
};

// Lines laid out together: a column of text, a sidebar or a table. A table block has rows and
// column extents; a text block has neither. Paragraphs are filled at the end of the layout.
struct Block
{
    std::vector<Line> lines;
    ScreenRect rect; // the union of the lines' boxes
    std::vector<Paragraph> paragraphs;
    std::optional<std::vector<std::vector<Line>>> tableRows; // top to bottom, each left to right
    std::optional<std::vector<ScreenRect>> tableColumns; // left to right

    bool isTable() const { return tableRows.has_value(); }
    // The upper median of the lines' heights; 1.0 without lines.
    double lineHeight() const;

    bool operator==(const Block&) const = default;
};

// The union of the lines' boxes; an empty rectangle for no lines.
ScreenRect unitedRect(const std::vector<Line>& lines);

// The number of user-perceived characters (extended grapheme clusters).
std::int64_t perceivedLength(std::u16string_view text);

// Line clean-up, the first stages of the layout.

// Drops a line when an earlier kept line has the canonically equal text and a box whose
// intersection over union with it is above 0.5. Order is kept; the first duplicate survives.
std::vector<Line> dedupe(std::vector<Line> lines);

// Splits a line at every gap between words wider than 1.5 line heights. Each piece keeps the
// line's top edge, height and confidence; its word ranges count in the piece's text.
std::vector<Line> splitAtGutters(const Line& line);

// Sorts by top edge, then left edge, and merges fragments of one visual row into one line.
std::vector<Line> mergeSameRowFragments(std::vector<Line> lines);

} // namespace ReadingOrderEngine
} // namespace sayloft
