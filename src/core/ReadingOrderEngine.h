#pragma once

#include "Geometry.h"
#include "ReadingOrderLayout.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

// Puts the recognised lines of one window image into reading order and reads them from the
// pointer on. Pure functions without state, callable from any thread. Boxes and the pointer are
// in global screen points; text offsets are UTF-16 code units.
namespace ReadingOrderEngine {

// The blocks of the window in reading order, each with its paragraphs: drops lines below
// config.minConfidence (or with a box that is not finite) and blank lines, de-duplicates, splits at
// gutters, merges row fragments, finds tables, groups text blocks and orders them by the XY cut.
// Of the settings only minConfidence is read. Empty when nothing survives the clean-up.
std::vector<Block> layout(const std::vector<OCRLine>& lines, const Config& config = {});

// The pointed paragraph from the pointed word on, then the paragraphs that follow it in reading
// order, narrow side columns left out when config.skipSidebars is set, and every block outside the
// pointed column when config.pointedColumnOnly is. Fails with OcrFoundNothing
// (nothing to lay out), NoReadableTextNearCursor (no line within reach, nothing left to read) or
// AmbiguousPosition (the pointer between two columns that are about equally near on one side).
std::variant<OCRReadingResult, ReadingError> read(
    const std::vector<OCRLine>& lines, ScreenPoint pointer, const Config& config = {});

// The lines whose box centre lies neither above the title-bar bottom nor inside a control frame
// (half-open containment), in the order given.
std::vector<OCRLine> removingInterfaceText(
    const std::vector<OCRLine>& lines, const std::vector<ScreenRect>& controls, std::optional<double> titleBarBottom);

// Every paragraph in reading order as a reading block, untrimmed, side columns included, with
// sourceOrder counting the paragraphs from 0. Empty when nothing survives the clean-up.
std::vector<ReadingBlock> orderedBlocks(const std::vector<OCRLine>& lines, const Config& config = {});

// Whether the laid-out text forms one column: there is a block, none is a table, and every block
// overlaps the widest block horizontally.
bool isSingleColumn(const std::vector<OCRLine>& lines, const Config& config = {});

// The texts of all paragraphs in reading order, unchanged.
std::vector<std::u16string> orderedParagraphTexts(const std::vector<OCRLine>& lines, const Config& config = {});

} // namespace ReadingOrderEngine
} // namespace sayloft
