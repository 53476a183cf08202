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

// The whole text of `element`, whose length is `length`, up to kMaxContinuationUTF16 units, as a
// refinement hint whose blocks from an offset are the text's paragraphs from there; absent (and
// traced) when it holds none.
std::optional<AnchorRefinementHint> wholeTextHint(
    AccessibilityExtractor& extractor, const AXElement& element, std::optional<std::int64_t> length)
{
    if (!length || *length < 1) {
        extractor.trace("focus: " + extractor.describe(element) + " has no text");
        return std::nullopt;
    }
    const Utf16Range range { 0, std::min(*length, AccessibilityExtractor::kMaxContinuationUTF16) };
    const std::optional<std::u16string> text = textInRange(extractor, element, range);
    if (!text) {
        return std::nullopt;
    }
    extractor.trace("focus: whole text, " + std::to_string(text->size()) + " units");
    const ScreenRect frame = AX::frame(element).value_or(ScreenRect());
    return extractor.makeRefinementHint(
        *text, frame, [text = *text](std::int64_t from) { return AXTextView::paragraphBlocks(text, from); }, element);
}

// The multi-line text area of the application's windows with the largest frame, among the first
// kMaxShownElements elements, asked level by level; of areas of equal frames, the one with the most
// characters. A Wayland window cannot say where it is on screen, so there no area has a frame and
// the longest text wins. Absent when there is none.
std::optional<AXElement> largestTextArea(const AXElement& app)
{
    std::vector<AXElement> level = AX::children(app);
    std::vector<AXElement> areas;
    std::vector<double> sizes; // each area's frame's, 0 where it has none
    std::size_t asked = 0;
    while (!level.empty() && asked < kMaxShownElements) {
        if (level.size() > kMaxShownElements - asked) {
            level.resize(kMaxShownElements - asked);
        }
        asked += level.size();
        const auto answers = AX::multipleOfEach(level, { "AXRole", "AXChildren", "AXPosition", "AXSize" });
        std::vector<AXElement> next;
        for (std::size_t i = 0; i < level.size() && i < answers.size(); ++i) {
            const auto& facts = answers[i];
            if (AX::string(AX::find(facts, "AXRole")) == u"AXTextArea" && areas.size() < kMaxShownTextAreas) {
                const std::optional<ScreenRect> frame
                    = AX::frame(AX::find(facts, "AXPosition"), AX::find(facts, "AXSize"));
                areas.push_back(level[i]);
                sizes.push_back(frame ? frame->width() * frame->height() : 0.0);
            }
            const std::vector<AXElement> kids = AX::elements(AX::find(facts, "AXChildren"));
            next.insert(next.end(), kids.begin(), kids.end());
        }
        level = std::move(next);
    }
    const auto lengths = AX::multipleOfEach(areas, { "AXNumberOfCharacters" });
    std::optional<std::size_t> largest;
    std::int64_t largestLength = 0;
    for (std::size_t i = 0; i < areas.size() && i < lengths.size(); ++i) {
        const std::int64_t length = AX::integer(AX::find(lengths[i], "AXNumberOfCharacters")).value_or(0);
        if (length > 0
            && (!largest || sizes[i] > sizes[*largest] || (sizes[i] == sizes[*largest] && length > largestLength))) {
            largest = i;
            largestLength = length;
        }
    }
    if (!largest) {
        return std::nullopt;
    }
    areas[*largest].setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    return areas[*largest];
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
    return wholeTextHint(extractor, *focused, AX::integer(*focused, "AXNumberOfCharacters"));
}

std::vector<std::int32_t> shownApplications(AccessibilityExtractor& extractor)
{
    const AXResult<std::vector<std::int32_t>> pids = extractor.backend().shownApplicationPids();
    if (!pids.ok()) {
        extractor.trace(
            "shown: cannot tell which applications are on screen (" + std::string(toString(pids.error())) + ")");
        return {};
    }
    extractor.trace("shown: " + std::to_string(pids.value().size()) + " applications on screen");
    return pids.value();
}

std::optional<AnchorRefinementHint> shownTextHint(AccessibilityExtractor& extractor, std::int32_t pid)
{
    const AXElement app = extractor.backend().applicationElement(pid);
    app.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    std::optional<AXElement> chosen = AX::element(app, "AXFocusedUIElement");
    std::optional<std::int64_t> length;
    if (chosen) {
        chosen->setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
        if (AX::isSecure(*chosen)) {
            extractor.trace("shown: pid " + std::to_string(pid) + " has a password field focused: not read");
            return std::nullopt;
        }
        length = AX::integer(*chosen, "AXNumberOfCharacters");
        if (length.value_or(0) < 1) {
            chosen.reset();
        }
    }
    if (!chosen) {
        chosen = largestTextArea(app);
        if (chosen) {
            length = AX::integer(*chosen, "AXNumberOfCharacters");
        }
    }
    if (!chosen) {
        extractor.trace("shown: pid " + std::to_string(pid) + " shows no text");
        return std::nullopt;
    }
    return wholeTextHint(extractor, *chosen, length);
}

} // namespace sayloft::AXFocusReading
