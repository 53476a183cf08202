#pragma once

#include "Geometry.h"
#include "extraction/AXCursorResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class AccessibilityExtractor;
class AXElement;

// Reads an editor or text area that can say which character lies at a screen position, without
// walking its element tree: the character under the pointer, checked against the pointer, a window
// of text around it, the reading start in that window and the paragraphs after it. Stateless; the
// reading runs on the extractor's worker thread and makes a fixed number of requests per view.
namespace AXTextView {

// A pointer beside a view, less than this far from its frame, is still taken as pointing into it.
constexpr double kSideTolerance = 80;
// Such a pointer is moved this far inside the nearer side edge.
constexpr double kInset = 2;
// The smallest line height assumed when checking the pointed character against the pointer.
constexpr double kLineHeightFloor = 8;
// How many line heights the pointed character may lie above or below the pointer.
constexpr double kBoundsTolerance = 1.5;
// How far before the pointed character the text window begins, in UTF-16 units.
constexpr std::int64_t kTextBefore = 2000;

// Where a view is asked for the character under the pointer: the pointer itself when the view has
// no frame or its frame holds the pointer; moved inside the nearer side edge when the pointer lies
// level with the view and less than kSideTolerance beside it; absent when the pointer lies above,
// below or too far beside the view.
std::optional<ScreenPoint> probePoint(const std::optional<ScreenRect>& frame, ScreenPoint pointer);

// The UTF-16 range read around the pointed character of a text of `length` units (length >= 1,
// 0 <= pointedIndex < length): from kTextBefore units before it to `after` units after it.
struct TextWindow
{
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    bool truncated = false; // the text goes on past the window
    bool operator==(const TextWindow&) const = default;
};
TextWindow textWindow(std::int64_t pointedIndex, std::int64_t length, std::int64_t after);

// The paragraphs of a view's text from `offset` on, a body block each, as a view is read.
std::vector<ReadingBlock> paragraphBlocks(const std::u16string& text, std::int64_t offset);

// The length (UTF-16 units) of a terminal's text without what a pager draws below the end of its
// file: its prompt on the last line (":", or one that ends in "(END)" as less's does) and the rows
// of "~" it fills the screen with, with the blank lines among them. The whole length when the text
// ends in none of these.
std::int64_t terminalTextEnd(std::u16string_view text);

// Why a view gave no text, when it matters to the caller.
enum class Miss {
    Other,
    NoPosition, // it offers the character-at-point query, the pointer lies in it, and it named none
    PastTheText, // a terminal, pointed at on the rows below its text or a pager's filler rows or prompt
};

// The text from the pointed word on, or absent (with a trace line saying why) when the element is
// no readable text view here; then `miss`, when given, says why. Secure fields are never read.
// Never throws; worker thread only.
std::optional<AXCursorResult> read(
    AccessibilityExtractor& extractor, const AXElement& element, ScreenPoint point, Miss* miss = nullptr);

} // namespace AXTextView
} // namespace sayloft
