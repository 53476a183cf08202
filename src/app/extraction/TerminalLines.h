#pragma once

#include "Geometry.h"
#include "RecognitionRecords.h"
#include "capture/RgbaImage.h"

#include <optional>
#include <vector>

namespace sayloft {

// Mends the recognised lines of a terminal, whose text is a grid of equal cells: a terminal wraps a
// long line at its last column, in the middle of a word as likely as not, and the recognised rows
// would read as two words ("sunfl ower"). Pure functions; any thread.
namespace TerminalLines {

// The cell width (points) of a grid of equal cells that the recognised words stand on: from one
// word's start to the next one's in a line, a cell per character between them. Nothing when too few
// pairs of words tell (fewer than 8) or their pitches differ (fewer than 85% within a tenth of it).
std::optional<double> cellWidth(const std::vector<OCRLine>& lines);

// The lines with each word that the terminal's wrap split put back together: where a line runs to
// the grid's last column and the next line starts in its first column, no blank stood between them,
// and the next line's first word is joined to the line's last word (which ends in a letter or a
// digit: a full stop there more likely ends a paragraph that filled its row). The last column is
// the rightmost line's (within 0.6 of a cell), when that line ends as near the window's right edge
// as the first column starts to its left edge. A line left empty is dropped. The lines as they are
// when they stand on no grid. In top to bottom order, as recognition gives a terminal's rows.
std::vector<OCRLine> joiningWrappedWords(std::vector<OCRLine> lines, const ScreenRect& window);

// The lines with the punctuation of a terminal's small bitmap font mended, on a grid only (see
// cellWidth); lines on no grid, or outside the image, are left as they are.
// - Each comma that stands on the baseline made a full stop again: the font draws its full stop as
//   a square dot, which the recogniser takes for a comma, and the sentences would run together. A
//   comma after a word whose ink in its cell of `image` (which shows `area`) is a dot, no taller than
//   it is wide, that reaches no lower than a tenth of the line's height (one pixel at least) below
//   the baseline of the line's letters without a descender, and whose lowest row's ink is not left
//   of its top row's, is a full stop; a comma with a tail stays.
// - A word's last character, or the mark right after it that the recogniser left out of the word,
//   whose cell shows two dots one above the other and nothing else, each
//   no taller than it is wide and no wider than half the cell and a pixel, the lower one standing as
//   a full stop does, is a colon: the recogniser reads xterm's own colon as "t", "?" or ";", and
//   "same:" would be spoken "samet".
std::vector<OCRLine> mendingPunctuation(std::vector<OCRLine> lines, const RgbaImage& image, const ScreenRect& area);

} // namespace TerminalLines
} // namespace sayloft
