#include "extraction/AXTextView.h"

#include "AnchorResolver.h"
#include "NumberConversion.h"
#include "TextSegmenter.h"
#include "UTF16Text.h"
#include "extraction/AXHelpers.h"
#include "extraction/AccessibilityExtractor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace sayloft {

namespace AXTextView {

namespace {

std::string whole(double value)
{
    return std::to_string(saturatingInt(value));
}

} // namespace

std::optional<ScreenPoint> probePoint(const std::optional<ScreenRect>& frame, ScreenPoint pointer)
{
    if (!frame || frame->contains(pointer)) {
        return pointer;
    }
    if (!std::isfinite(pointer.x) || !std::isfinite(pointer.y) || frame->verticalDistance(pointer) != 0
        || !(frame->horizontalDistance(pointer) < kSideTolerance)) {
        return std::nullopt;
    }
    const double x = std::min(std::max(pointer.x, frame->minX() + kInset), frame->maxX() - kInset);
    return ScreenPoint { x, pointer.y };
}

TextWindow textWindow(std::int64_t pointedIndex, std::int64_t length, std::int64_t after)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    TextWindow window;
    window.lower = std::max<std::int64_t>(0, pointedIndex - kTextBefore);
    // pointedIndex + after, held within int64 for an application that reports an absurd length.
    const auto end = pointedIndex > kMax - after ? kMax : pointedIndex + after;
    window.upper = std::min(end, length);
    window.truncated = end < length;
    return window;
}

std::vector<ReadingBlock> paragraphBlocks(const std::u16string& text, std::int64_t offset)
{
    std::vector<ReadingBlock> blocks;
    const auto paragraphs = TextSegmenter::paragraphs(UTF16Text::suffix(text, offset));
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        blocks.push_back(makeBlock(paragraphs[i], BlockRole::Body, std::nullopt, static_cast<std::int64_t>(i)));
    }
    return blocks;
}

std::optional<AXCursorResult> read(
    AccessibilityExtractor& extractor, const AXElement& element, ScreenPoint point, Miss* miss)
{
    if (miss) {
        *miss = Miss::Other;
    }
    const auto parameterized = AX::parameterizedNames(element);
    if (!parameterized.contains("AXRangeForPosition")) {
        return std::nullopt;
    }
    const bool offersStringForRange = parameterized.contains("AXStringForRange");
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
    const bool probedAtPointer = *probe == point;

    const auto range = AX::range(element.parameterizedAttribute("AXRangeForPosition", AXValue(*probe)));
    if (!range || !range->isFound()) {
        extractor.trace("text-view: AXRangeForPosition failed");
        if (miss && probedAtPointer) {
            *miss = Miss::NoPosition;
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

    auto sourcePrecision = AnchorPrecision::Line;
    if (parameterized.contains("AXBoundsForRange")) {
        const auto bounds
            = AX::rect(element.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { pointed, 1 })));
        if (bounds) {
            const double lineHeight = std::max(bounds->height(), kLineHeightFloor);
            const double distance = bounds->verticalDistance(point);
            if (distance > kBoundsTolerance * lineHeight) {
                extractor.trace("text-view: character bounds " + whole(distance) + "pt from pointer (line "
                    + whole(lineHeight) + "pt)");
                return std::nullopt;
            }
            sourcePrecision = probedAtPointer ? AnchorPrecision::Character : AnchorPrecision::Line;
        }
    }

    const auto window = textWindow(pointed, *length, AccessibilityExtractor::kMaxContinuationUTF16);
    const Utf16Range windowRange { window.lower, window.upper - window.lower };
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

    const auto anchor = AnchorResolver::resolve(*text, pointed - window.lower, sourcePrecision);
    AXCursorResult result;
    result.blocks = paragraphBlocks(*text, anchor.utf16Offset);
    if (result.blocks.empty()) {
        extractor.trace("text-view: nothing after anchor");
        return std::nullopt;
    }
    result.precision = anchor.precision;
    result.confidence = anchor.precision == AnchorPrecision::Character || anchor.precision == AnchorPrecision::Word
        ? ConfidenceCategory::High
        : ConfidenceCategory::Medium;
    result.truncated = window.truncated;
    result.strategy = std::string(AXCursorResult::kTextView);
    result.walkCut = false;
    extractor.trace("text-view: ok, " + std::to_string(result.blocks.size()) + " blocks, precision "
        + std::string(toString(result.precision)));
    return result;
}

} // namespace AXTextView

std::optional<AXCursorResult> AccessibilityExtractor::readTextView(const AXElement& element, ScreenPoint point)
{
    return AXTextView::read(*this, element, point);
}

} // namespace sayloft
