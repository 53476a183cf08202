#include "extraction/AXSelectionObserver.h"

#include "UTF16Text.h"
#include "UnicodeText.h"
#include "ax/AccessibilityBackend.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXLeafCleanup.h"
#include "extraction/AXSheet.h"
#include "extraction/AccessibilityExtractor.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace sayloft {

namespace AXSelectionObserver {

namespace {

// What a text stands in for each of the objects inside it with.
constexpr char16_t kObjectPlaceholder = u'\uFFFC';

bool isBlank(const std::optional<std::u16string>& text)
{
    return !text || Unicode::trimWhitespaceAndNewlines(*text).empty();
}

std::string length(const std::u16string& text)
{
    return std::to_string(text.size());
}

// The text of the selected marker range of an element that offers marker texts.
std::optional<std::u16string> markerText(const AXElement& element)
{
    const auto range = element.attribute("AXSelectedTextMarkerRange");
    if (!range.ok()) {
        return std::nullopt;
    }
    return AX::string(element.parameterizedAttribute("AXStringForTextMarkerRange", range.value()));
}

// Appends the innermost web area of a chain, once.
void addWebArea(const std::vector<AXElement>& chain, std::vector<AXElement>& areas)
{
    for (const auto& element : chain) {
        if (AX::string(element, "AXRole") == u"AXWebArea") {
            if (std::find(areas.begin(), areas.end(), element) == areas.end()) {
                areas.push_back(element);
            }
            return;
        }
    }
}

// A selection in an inner web area or text area below a Google Docs document's root, breadth first.
std::optional<std::u16string> docsInnerSelection(AccessibilityExtractor& extractor, const AXElement& root)
{
    std::deque<AXElement> queue { root };
    for (int taken = 0; !queue.empty() && taken < kDocsInnerSearchLimit; ++taken) {
        const auto element = queue.front();
        queue.pop_front();
        const auto role = AX::string(element, "AXRole").value_or(u"");
        if (!(element == root) && (role == u"AXWebArea" || role == u"AXTextArea")) {
            auto selected = AX::string(element, "AXSelectedText");
            if (!isBlank(selected)) {
                extractor.trace("selection: found in a Google Docs inner " + Unicode::toUtf8(role) + " ("
                    + length(*selected) + " chars)");
                return selected;
            }
        }
        for (const auto& child : AX::children(element)) {
            queue.push_back(child);
        }
    }
    return std::nullopt;
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::string googleDocsHint()
{
    return "Google Docs hides highlighted text from reading apps until you turn on its screen reader support: in "
           "the Doc press Ctrl+Alt+Z (or Tools \u203A Accessibility \u203A Turn on screen reader support), then "
           "also tick \u201CTurn on braille support\u201D in Tools \u203A Accessibility.";
}

SelectionObservation observe(AccessibilityExtractor& extractor, std::int32_t frontPID, ScreenPoint point)
{
    SelectionObservation observation;
    observation.frontmostPID = frontPID;

    const auto app = extractor.backend().applicationElement(frontPID);
    app.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    const auto focused = AX::element(app, "AXFocusedUIElement");
    if (!focused) {
        return observation;
    }
    focused->setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    observation.focusedElementPID = focused->pid().optional();

    if (AX::isSecure(*focused)) {
        observation.isSecure = true;
        return observation;
    }

    // The focused element's facts in one request: each request is a round trip to the application.
    const auto facts = AX::multiple(*focused,
        { "AXSelectedText", "AXSelectedTextRange", "AXRole", "AXNumberOfCharacters", "AXPosition", "AXSize" });
    const auto selectedText = AX::string(AX::find(facts, "AXSelectedText"));
    const auto selectedRange = AX::range(AX::find(facts, "AXSelectedTextRange"));
    std::optional<std::u16string> rangeText;
    if (isBlank(selectedText) && selectedRange && selectedRange->isFound() && selectedRange->length >= 1
        && selectedRange->length <= kMaxRangeText) {
        rangeText = AX::string(focused->parameterizedAttribute("AXStringForRange", AXValue(*selectedRange)));
    }

    const auto role = AX::string(AX::find(facts, "AXRole"));
    auto valueLength = AX::integer(AX::find(facts, "AXNumberOfCharacters"));
    if (!valueLength) {
        if (const auto value = AX::string(*focused, "AXValue")) {
            valueLength = UTF16Text::length(*value);
        }
    }
    const auto frame = AX::frame(AX::find(facts, "AXPosition"), AX::find(facts, "AXSize"));
    const std::optional<std::string> roleText
        = role ? std::optional<std::string>(Unicode::toUtf8(*role)) : std::nullopt;

    SelectionObservation direct = observation;
    direct.selectedText = selectedText;
    direct.selectedRange = selectedRange;
    direct.textForSelectedRange = rangeText;
    direct.focusedRole = roleText;
    direct.focusedValueLength = valueLength;
    direct.pointerOverFocusedElement = frame && frame->contains(point);
    const auto& shown = isBlank(selectedText) ? rangeText : selectedText;
    if (shown && holdsOnlyPlaceholders(*shown)) {
        if (auto inner = childrenSelection(*focused)) {
            extractor.trace("selection: read from the selected children (" + length(*inner) + " chars)");
            direct.selectedText = std::move(inner);
            direct.textForSelectedRange.reset();
        }
    }
    if (!isBlank(selectedText.value_or(u"") + rangeText.value_or(u""))) {
        return direct;
    }

    if (auto markers = markerSelection(*focused); !isBlank(markers)) {
        extractor.trace("selection: found via text markers on the focused element (" + length(*markers) + " chars)");
        observation.selectedText = std::move(markers);
        observation.focusedRole = roleText;
        return observation;
    }

    // A spreadsheet keeps the focus on the pane that shows its sheet while cells are selected; the
    // sheet tells its selected cells, a line a row, and nothing while only the cell cursor is on it.
    if (const auto sheet = AXSheet::sheetInPane(*focused)) {
        sheet->setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
        if (auto cells = AX::string(*sheet, "AXSelectedText"); !isBlank(cells)) {
            extractor.trace("selection: the sheet's selected cells (" + length(*cells) + " chars)");
            direct.selectedText = std::move(cells);
            direct.textForSelectedRange.reset();
            return direct;
        }
    }

    // The focus's ancestors are walked once for the page and the document checks: one round trip a level.
    const auto focusChain = extractor.ancestors(*focused, kChainLength);
    if (auto web = webPageSelection(extractor, app, focusChain, point, frontPID)) {
        extractor.trace("selection: found in web page content (" + length(*web) + " chars)");
        observation.focusedElementPID = frontPID;
        observation.selectedText = std::move(web);
        observation.focusedRole = "AXWebArea";
        return observation;
    }

    if (isGoogleDocs(focusChain)) {
        const auto names = AX::attributeNames(*focused);
        const auto characters = AX::integer(*focused, "AXNumberOfCharacters");
        extractor.trace("google docs: focused " + extractor.describe(*focused) + ", AXSelectedText="
            + flag(names.contains("AXSelectedText")) + ", markers=" + flag(names.contains("AXSelectedTextMarkerRange"))
            + ", value=" + std::to_string(characters.value_or(-1)) + " chars");
        direct.selectionHint = googleDocsHint();
    }
    return direct;
}

std::optional<std::u16string> markerSelection(const AXElement& element)
{
    if (!AX::parameterizedNames(element).contains("AXStringForTextMarkerRange")) {
        return std::nullopt;
    }
    return markerText(element);
}

std::optional<std::u16string> webPageSelection(AccessibilityExtractor& extractor, const AXElement& app,
    const std::vector<AXElement>& focusChain, ScreenPoint point, std::int32_t pid)
{
    std::vector<AXElement> areas;
    addWebArea(focusChain, areas);
    if (const auto hit = extractor.hitTest(app, point)) {
        // The focus's own chain needs no second walk.
        if (hit->pid().optional() == pid && (focusChain.empty() || *hit != focusChain.front())) {
            addWebArea(extractor.ancestors(*hit, kChainLength), areas);
        }
    }

    if (!areas.empty() && isGoogleDocs(focusChain)) {
        if (auto inner = docsInnerSelection(extractor, areas.front())) {
            return inner;
        }
    }

    for (const auto& area : areas) {
        area.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
        if (auto selected = AX::string(area, "AXSelectedText"); !isBlank(selected)) {
            return selected;
        }
        if (!AX::parameterizedNames(area).contains("AXStringForTextMarkerRange")) {
            continue;
        }
        auto markers = markerText(area);
        if (!isBlank(markers) && UTF16Text::length(*markers) <= kMaxWebMarkerText) {
            return markers;
        }
    }
    return std::nullopt;
}

bool holdsOnlyPlaceholders(std::u16string_view text)
{
    bool placeholder = false;
    for (const char16_t c : text) {
        if (c == kObjectPlaceholder) {
            placeholder = true;
        } else if (!Unicode::isWhitespace(c) && !Unicode::isNewline(c)) {
            return false;
        }
    }
    return placeholder;
}

std::optional<std::u16string> childrenSelection(const AXElement& element)
{
    // Depth first, in document order: the selected parts of the children, each a leaf framed where
    // the child stands on screen.
    std::vector<AccessibilityExtractor::Leaf> leaves;
    int visited = 0;
    const std::function<void(const AXElement&, int)> collect = [&](const AXElement& parent, int depth) {
        const auto children = AX::children(parent);
        visited += static_cast<int>(children.size());
        if (children.empty() || visited > kChildSelectionLimit) {
            return;
        }
        const auto facts = AX::multipleOfEach(children, { "AXSelectedText", "AXPosition", "AXSize" });
        for (std::size_t i = 0; i < children.size() && i < facts.size(); ++i) {
            auto selected = AX::string(AX::find(facts[i], "AXSelectedText"));
            if (isBlank(selected)) {
                continue;
            }
            if (holdsOnlyPlaceholders(*selected)) {
                if (depth < kChildSelectionDepth) {
                    collect(children[i], depth + 1);
                }
                continue;
            }
            std::erase(*selected, kObjectPlaceholder);
            leaves.push_back(AccessibilityExtractor::Leaf { children[i], std::move(*selected),
                AX::frame(AX::find(facts[i], "AXPosition"), AX::find(facts[i], "AXSize")) });
        }
    };
    collect(element, 0);
    std::u16string text;
    for (const auto& block : AXLeafCleanup::paragraphs(leaves, 0)) {
        if (block.text.empty()) {
            continue;
        }
        text += (text.empty() ? u"" : u"\n\n") + block.text;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

bool isGoogleDocs(const std::vector<AXElement>& focusChain)
{
    for (const auto& element : focusChain) {
        if (AX::string(element, "AXRole") != u"AXWebArea") {
            continue;
        }
        std::u16string address;
        const auto url = element.attribute("AXURL");
        if (const auto* found = url.ok() ? url.value().as<AXUrl>() : nullptr) {
            address = Unicode::fromUtf8(found->text);
        } else {
            address = AX::string(element, "AXDocument").value_or(u"");
        }
        if (address.find(kGoogleDocsDocumentPath) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace AXSelectionObserver

SelectionObservation AccessibilityExtractor::observeSelection(std::int32_t frontPID, ScreenPoint point)
{
    return AXSelectionObserver::observe(*this, frontPID, point);
}

} // namespace sayloft
