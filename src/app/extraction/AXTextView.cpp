/*
 * Reads a text view in one pass. read() first checks that the element can answer the
 * character-at-position query and can hand back its text, and refuses secure fields. It then picks
 * a probe point with probePoint, asks which character lies there and checks that character's
 * bounds against the pointer. Next it fetches a window of text around that character with
 * textWindow, trims a terminal pager's filler with terminalTextEnd, resolves the reading anchor
 * and splits the rest into paragraphs with paragraphBlocks. The helpers depend only on their
 * arguments; only read() queries the element and writes trace lines.
 */
#include "extraction/AXTextView.h"

#include "AnchorResolver.h"
#include "NumberConversion.h"
#include "TextSegmenter.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"
#include "extraction/AccessibilityExtractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace sayloft {

namespace AXTextView {

namespace {

// Formats a measurement for a trace line as a whole number, converting through saturatingInt
// rather than a plain cast.
std::string whole(double value)
{
    return std::to_string(saturatingInt(value));
}

bool isTerminal(const AXElement& element)
{
    return AX::string(element, "AXSubrole") == u"AXTerminal";
}

} // namespace

std::optional<ScreenPoint> probePoint(const std::optional<ScreenRect>& frame, ScreenPoint pointer)
{
    // With no frame there is nothing to check the pointer against, so the pointer itself is used.
    if (!frame || frame->contains(pointer)) {
        return pointer;
    }
    // A non-zero vertical distance means the pointer is above or below the frame. The negated
    // comparison also rejects a NaN horizontal distance, which a plain >= test would let through.
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y) || frame->verticalDistance(pointer) != 0
        || !(frame->horizontalDistance(pointer) < kSideTolerance)) {
        return std::nullopt;
    }
    // Clamps x into the frame, kInset inside each edge. Example: frame x 100–500 and pointer x 540
    // (40 beside it) give min(max(540, 102), 498) = 498.
    const double x = std::min(std::max(pointer.x, frame->minX() + kInset), frame->maxX() - kInset);
    return ScreenPoint { x, pointer.y };
}

// Example: pointedIndex 5000, length 8000, after 10000 give lower 3000, end 15000, upper 8000 and
// truncated false. A pointedIndex below kTextBefore gives lower 0.
TextWindow textWindow(std::int64_t pointedIndex, std::int64_t length, std::int64_t after)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    TextWindow window;
    window.lower = std::max<std::int64_t>(0, pointedIndex - kTextBefore);
    // pointedIndex + after, held within int64 for an application that reports an absurd length.
    const auto end = pointedIndex > kMax - after ? kMax : pointedIndex + after;
    window.upper = std::min(end, length);
    // An end exactly equal to the length reads to the last unit, so the window is not marked
    // truncated.
    window.truncated = end < length;
    return window;
}

std::vector<ReadingBlock> paragraphBlocks(const std::u16string& text, std::int64_t offset)
{
    std::vector<ReadingBlock> blocks;
    // Offsets are UTF-16 units into `text`; each block's index is its paragraph's position from
    // `offset` on.
    const auto paragraphs = TextSegmenter::paragraphs(UTF16Text::suffix(text, offset));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        blocks.push_back(makeBlock(paragraphs[i], BlockRole::Body, std::nullopt, static_cast<std::int64_t>(i)));
    }
    return blocks;
}

std::int64_t terminalTextEnd(std::u16string_view text)
{
    // The lines from the last one up, each without its line break.
    const auto lastLine = [&text] {
        const auto breakAt = text.find_last_of(u'\n');
        return breakAt == std::u16string_view::npos ? text : text.substr(breakAt + 1);
    };
    const auto dropLastLine = [&text] {
        const auto breakAt = text.find_last_of(u'\n');
        text = breakAt == std::u16string_view::npos ? std::u16string_view() : text.substr(0, breakAt);
    };
    const auto isFiller = [](std::u16string_view line) {
        return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u'~' || Unicode::isWhitespace(c); });
    };
    const std::u16string_view whole = text;
    // Trailing blank lines are skipped only to find the prompt line; when there is no prompt they
    // stay in the whole length returned below.
    while (!text.empty() && Unicode::trimWhitespaceAndNewlines(lastLine()).empty()) {
        dropLastLine();
    }
    const auto prompt = Unicode::trimSpacesAndTabs(lastLine());
    const bool pagerPrompt = prompt == u":" || prompt.ends_with(u"(END)");
    if (!pagerPrompt) {
        return UTF16Text::length(whole);
    }
    dropLastLine();
    // An empty line counts as filler, since all_of holds on an empty range, so blank rows among
    // the "~" rows go too. Example: "a\nb\n~\n~\n:\n" returns 3, the length of "a\nb".
    while (!text.empty() && isFiller(lastLine())) {
        dropLastLine();
    }
    return UTF16Text::length(text);
}

std::optional<AXCursorResult> read(
    AccessibilityExtractor& extractor, const AXElement& element, ScreenPoint point, Miss* miss)
{
    // Every early return reports Other unless a later step sets a more specific reason.
    if (miss) {
        *miss = Miss::Other;
    }
    const auto parameterized = AX::parameterizedNames(element);
    // Without the position query this element cannot be read as a text view.
    if (!parameterized.contains("AXRangeForPosition")) {
        return std::nullopt;
    }
    const bool offersStringForRange = parameterized.contains("AXStringForRange");
    // It needs at least one source of text: the range query or a value.
    if (!offersStringForRange && !AX::string(element, "AXValue")) {
        return std::nullopt;
    }
    if (AX::isSecure(element)) {
        return std::nullopt;
    }
    extractor.trace("text-view: candidate " + extractor.describe(element));

    const auto probe = probePoint(AX::frame(element), point);
    if (!probe) {
        extractor.trace("text-view: pointer outside view frame");
        return std::nullopt;
    }
    // A probe moved inside the frame names only the line, so precision and terminal misses are
    // trusted only when the probe is the pointer itself.
    const bool probedAtPointer = *probe == point;

    const auto answer = element.parameterizedAttribute("AXRangeForPosition", AXValue(*probe));
    const auto range = AX::range(answer);
    if (!range || !range->isFound()) {
        extractor.trace("text-view: AXRangeForPosition failed");
        if (miss && probedAtPointer) {
            // A terminal says that no character lies on its empty rows below the text.
            *miss = isTerminal(element) && answer.error() == AXError::NoValue ? Miss::PastTheText : Miss::NoPosition;
        }
        return std::nullopt;
    }

    auto length = AX::integer(element, "AXNumberOfCharacters");
    std::optional<std::u16string> value;
    if (!length) {
        value = AX::string(element, "AXValue");
        if (value) {
            length = UTF16Text::length(*value);
        }
    }
    if (!length || *length < 1) {
        extractor.trace("text-view: empty");
        return std::nullopt;
    }

    // A location at or past the end names the last character; a negative one the first.
    const auto pointed = std::clamp(range->location, std::int64_t { 0 }, *length - 1);

    // Line is the default when the view offers no character bounds to confirm the pointed
    // character.
    auto sourcePrecision = AnchorPrecision::Line;
    if (parameterized.contains("AXBoundsForRange")) {
        const auto bounds
            = AX::rect(element.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { pointed, 1 })));
        if (bounds) {
            // Example: a character 4pt tall is taken as 8pt, so the pointer may lie up to 12pt
            // above or below it; 13pt away rejects the view.
            const double lineHeight = std::max(bounds->height(), kLineHeightFloor);
            const double distance = bounds->verticalDistance(point);
            if (distance > kBoundsTolerance * lineHeight) {
                extractor.trace("text-view: character bounds " + whole(distance) + "pt from pointer (line "
                    + whole(lineHeight) + "pt)");
                // A terminal's text fills its rows from the top: a pointer away from the character
                // it names is on the empty rows below the text.
                if (miss && isTerminal(element)) {
                    *miss = Miss::PastTheText;
                }
                return std::nullopt;
            }
            sourcePrecision = probedAtPointer ? AnchorPrecision::Character : AnchorPrecision::Line;
        }
    }

    const auto window = textWindow(pointed, *length, AccessibilityExtractor::kMaxContinuationUTF16);
    const Utf16Range windowRange { window.lower, window.upper - window.lower };
    // The range query is tried first; failing that, the same window is cut from the view's whole
    // value.
    auto text = AX::string(element.parameterizedAttribute("AXStringForRange", AXValue(windowRange)));
    if (!text) {
        if (!value) {
            value = AX::string(element, "AXValue");
        }
        if (value) {
            text = UTF16Text::substring(*value, windowRange);
        }
    }
    if (!text || text->empty()) {
        extractor.trace("text-view: could not fetch text");
        return std::nullopt;
    }

    // What a pager draws below the end of its file in a terminal is no text of the file: it is not
    // read, and a pointer on it points at nothing to read. The line break that ends the file's last
    // line (a pointer beside that line names it) still belongs to the line.
    auto pointedInText = pointed - window.lower;
    const bool terminal = isTerminal(element);
    // The pager's prompt and filler lie at the text's end, which is in the window only when the
    // window reaches the end.
    if (terminal && !window.truncated) {
        const auto end = terminalTextEnd(*text);
        if (end == 0 || pointedInText > end) {
            extractor.trace("text-view: the pointer is on a terminal's rows past its text");
            if (miss) {
                *miss = Miss::PastTheText;
            }
            return std::nullopt;
        }
        text->resize(static_cast<std::size_t>(end));
        pointedInText = std::min(pointedInText, end - 1);
    }

    // The anchor is resolved within the window, so anchor.utf16Offset is relative to window.lower,
    // as paragraphBlocks expects.
    const auto anchor = AnchorResolver::resolve(*text, pointedInText, sourcePrecision);
    AXCursorResult result;
    result.blocks = paragraphBlocks(*text, anchor.utf16Offset);
    if (result.blocks.empty()) {
        extractor.trace("text-view: nothing after anchor");
        return std::nullopt;
    }
    result.precision = anchor.precision;
    // Character and Word anchors give High confidence; any coarser precision gives Medium.
    result.confidence = anchor.precision == AnchorPrecision::Character || anchor.precision == AnchorPrecision::Word
        ? ConfidenceCategory::High
        : ConfidenceCategory::Medium;
    result.truncated = window.truncated;
    result.strategy = std::string(AXCursorResult::kTextView);
    result.walkCut = false;
    result.isTerminal = terminal;
    extractor.trace("text-view: ok, " + std::to_string(result.blocks.size()) + " blocks, precision "
        + std::string(toString(result.precision)));
    return result;
}

} // namespace AXTextView

std::optional<AXCursorResult> AccessibilityExtractor::readTextView(const AXElement& element, ScreenPoint point)
{
    // This entry point passes no Miss, so the caller learns only whether text was found.
    return AXTextView::read(*this, element, point);
}

} // namespace sayloft
