#include "extraction/AXFocusReading.h"

#include "AnchorResolver.h"
#include "UTF16Text.h"
#include "ax/AccessibilityBackend.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXTextView.h"
#include "extraction/AccessibilityExtractor.h"

#include <algorithm>
#include <string>

namespace sayloft::AXFocusReading {
namespace {

// The element of application `pid` that has the keyboard, with the extractor's time-out; absent
// (and traced) when it names none. A password field is never read: it throws SecureField.
std::optional<AXElement> focusedElement(AccessibilityExtractor& extractor, std::int32_t pid)
{
    const AXElement app = extractor.backend().applicationElement(pid);
    app.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    std::optional<AXElement> focused = AX::element(app, "AXFocusedUIElement");
    if (!focused) {
        extractor.trace("focus: no focused element");
        return std::nullopt;
    }
    focused->setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    if (AX::isSecure(*focused)) {
        throw ReadingError(ReadingError::Kind::SecureField);
    }
    return focused;
}

// The text of `focused` in `range`, asked by range, else cut from its whole value; absent (and
// traced) when neither gives any.
std::optional<std::u16string> textInRange(
    AccessibilityExtractor& extractor, const AXElement& focused, const Utf16Range& range)
{
    std::optional<std::u16string> text = AX::string(focused.parameterizedAttribute("AXStringForRange", AXValue(range)));
    if (!text) {
        if (const std::optional<std::u16string> value = AX::string(focused, "AXValue")) {
            text = UTF16Text::substring(*value, range);
        }
    }
    if (!text || text->empty()) {
        extractor.trace("focus: could not fetch the text");
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<std::int32_t> focusedApplication(AccessibilityExtractor& extractor)
{
    const AXResult<std::int32_t> pid = extractor.backend().focusedApplicationPid();
    if (!pid.ok()) {
        extractor.trace("focus: no application has the keyboard (" + std::string(toString(pid.error())) + ")");
        return std::nullopt;
    }
    extractor.trace("focus: application pid " + std::to_string(pid.value()));
    return pid.value();
}

std::optional<AXCursorResult> fromTextCursor(AccessibilityExtractor& extractor, std::int32_t pid)
{
    const std::optional<AXElement> focused = focusedElement(extractor, pid);
    if (!focused) {
        return std::nullopt;
    }
    const auto facts = AX::multiple(*focused, { "AXSelectedTextRange", "AXNumberOfCharacters" });
    const std::optional<Utf16Range> caret = AX::range(AX::find(facts, "AXSelectedTextRange"));
    std::optional<std::int64_t> length = AX::integer(AX::find(facts, "AXNumberOfCharacters"));
    if (!caret || !caret->isFound() || !length || *length < 1) {
        extractor.trace("focus: " + extractor.describe(*focused) + " has no text or no text cursor");
        return std::nullopt;
    }
    const std::int64_t start = std::clamp(caret->location, std::int64_t { 0 }, *length);
    // The text just before the cursor too, so that the start can move back to its word's beginning.
    const AXTextView::TextWindow window
        = AXTextView::textWindow(std::min(start, *length - 1), *length, AccessibilityExtractor::kMaxContinuationUTF16);
    const Utf16Range range { window.lower, window.upper - window.lower };
    const std::optional<std::u16string> text = textInRange(extractor, *focused, range);
    if (!text) {
        return std::nullopt;
    }
    const ResolvedAnchor anchor = AnchorResolver::resolve(*text, start - window.lower, AnchorPrecision::Character);
    AXCursorResult result;
    result.blocks = AXTextView::paragraphBlocks(*text, anchor.utf16Offset);
    if (result.blocks.empty()) {
        extractor.trace("focus: nothing after the text cursor");
        return std::nullopt;
    }
    result.precision = anchor.precision;
    result.confidence = ConfidenceCategory::High;
    result.truncated = window.truncated;
    result.strategy = std::string(AXCursorResult::kTextView);
    extractor.trace("focus: ok, " + std::to_string(result.blocks.size()) + " blocks from the text cursor");
    return result;
}

std::optional<AnchorRefinementHint> focusedTextHint(AccessibilityExtractor& extractor, std::int32_t pid)
{
    const std::optional<AXElement> focused = focusedElement(extractor, pid);
    if (!focused) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> length = AX::integer(*focused, "AXNumberOfCharacters");
    if (!length || *length < 1) {
        extractor.trace("focus: " + extractor.describe(*focused) + " has no text");
        return std::nullopt;
    }
    const Utf16Range range { 0, std::min(*length, AccessibilityExtractor::kMaxContinuationUTF16) };
    const std::optional<std::u16string> text = textInRange(extractor, *focused, range);
    if (!text) {
        return std::nullopt;
    }
    extractor.trace("focus: whole text, " + std::to_string(text->size()) + " units");
    const ScreenRect frame = AX::frame(*focused).value_or(ScreenRect());
    return extractor.makeRefinementHint(
        *text, frame, [text = *text](std::int64_t from) { return AXTextView::paragraphBlocks(text, from); }, *focused);
}

} // namespace sayloft::AXFocusReading
