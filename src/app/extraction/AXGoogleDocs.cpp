#include "extraction/AXGoogleDocs.h"

#include "extraction/AXHelpers.h"
#include "extraction/AccessibilityExtractor.h"
#include "Clock.h"
#include "NumberConversion.h"
#include "ax/AccessibilityBackend.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

namespace sayloft {

namespace AXGoogleDocs {

namespace {

// The outermost web area around the focused element of the application: the document's root.
std::optional<AXElement> documentRoot(AccessibilityExtractor& extractor, std::int32_t pid)
{
    const auto app = extractor.backend().applicationElement(pid);
    app.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    const auto focused = AX::element(app, "AXFocusedUIElement");
    if (!focused) {
        return std::nullopt;
    }
    const auto chain = extractor.ancestors(*focused, kChainLength);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (AX::string(*it, "AXRole") == u"AXWebArea") {
            return *it;
        }
    }
    return std::nullopt;
}

bool hasClass(const AXValue* classList, std::u16string_view name)
{
    const auto* list = classList ? classList->as<AXValue::List>() : nullptr;
    if (!list) {
        return false;
    }
    return std::any_of(list->begin(), list->end(), [name](const AXValue& entry) {
        const auto* text = entry.as<std::u16string>();
        return text && *text == name;
    });
}

void appendChildren(const AXValue* children, std::deque<AXElement>& queue)
{
    for (auto& child : AX::elements(children)) {
        queue.push_back(std::move(child));
    }
}

std::string whole(double value)
{
    return std::to_string(saturatingInt(value));
}

std::string size(const ScreenRect& frame)
{
    return whole(frame.width()) + "\u00D7" + whole(frame.height());
}

} // namespace

std::optional<ScreenRect> editorFrame(AccessibilityExtractor& extractor, std::int32_t pid)
{
    if (const auto& cached = extractor.docsEditorCache();
        cached && cached->pid == pid && extractor.clock().now() - cached->at < kCacheAge) {
        return cached->frame;
    }
    const auto root = documentRoot(extractor, pid);
    if (!root) {
        return std::nullopt;
    }

    std::optional<ScreenRect> candidate;
    std::string source = "fallback";
    bool matched = false;
    int taken = 0;
    std::deque<AXElement> queue { *root };
    while (!queue.empty() && taken < kEditorSearchLimit && !matched) {
        const auto element = queue.front();
        queue.pop_front();
        ++taken;
        const auto values
            = AX::multiple(element, { "AXDOMIdentifier", "AXDOMClassList", "AXChildren", "AXPosition", "AXSize" });
        const auto* classes = AX::find(values, "AXDOMClassList");
        matched = AX::string(AX::find(values, "AXDOMIdentifier")) == u"kix-appview"
            || hasClass(classes, u"kix-appview-editor") || hasClass(classes, u"kix-appview-editor-container");
        if (matched) {
            candidate = AX::frame(AX::find(values, "AXPosition"), AX::find(values, "AXSize"));
            if (candidate) {
                source = "DOM";
            }
        } else {
            appendChildren(AX::find(values, "AXChildren"), queue);
        }
    }
    if (!candidate) {
        if (const auto area = AX::frame(*root)) {
            candidate = ScreenRect(area->minX(), area->minY() + kFallbackTopCut, area->width(),
                std::max(0.0, area->height() - kFallbackTopCut));
        }
    }

    if (candidate && candidate->width() >= kMinEditorSide && candidate->height() >= kMinEditorSide) {
        extractor.trace("google docs: editor area " + size(*candidate) + " at y=" + whole(candidate->minY()) + " via "
            + source + " (" + std::to_string(taken) + " nodes)");
        extractor.setDocsEditorCache({ pid, *candidate, extractor.clock().now() });
        return candidate;
    }
    extractor.trace("google docs: editor area not usable (" + (candidate ? size(*candidate) : std::string("none"))
        + " via " + source + "); using whole window");
    return std::nullopt;
}

std::vector<ScreenRect> pageFrames(AccessibilityExtractor& extractor, std::int32_t pid, ScreenRect visible)
{
    std::vector<ScreenRect> pages;
    const auto root = documentRoot(extractor, pid);
    if (!root) {
        return pages;
    }
    int taken = 0;
    std::deque<AXElement> queue { *root };
    while (!queue.empty() && taken < kPageSearchLimit) {
        const auto element = queue.front();
        queue.pop_front();
        const auto values = AX::multiple(element, { "AXDOMClassList", "AXChildren", "AXPosition", "AXSize" });
        const auto* classes = AX::find(values, "AXDOMClassList");
        if (hasClass(classes, u"kix-page-paginated") || hasClass(classes, u"kix-page")) {
            const auto frame = AX::frame(AX::find(values, "AXPosition"), AX::find(values, "AXSize"));
            if (frame && frame->width() >= kMinPageWidth && frame->height() >= kMinPageHeight
                && frame->horizontalOverlap(visible) > 0 && frame->verticalOverlap(visible) > 0) {
                pages.push_back(*frame);
            }
        } else {
            appendChildren(AX::find(values, "AXChildren"), queue);
        }
        ++taken;
    }
    extractor.trace("google docs: " + std::to_string(pages.size()) + " visible page(s) found (" + std::to_string(taken)
        + " nodes)");
    return pages;
}

} // namespace AXGoogleDocs

std::optional<ScreenRect> AccessibilityExtractor::googleDocsEditorFrame(std::int32_t pid)
{
    return AXGoogleDocs::editorFrame(*this, pid);
}

std::vector<ScreenRect> AccessibilityExtractor::googleDocsPageFrames(std::int32_t pid, ScreenRect visible)
{
    return AXGoogleDocs::pageFrames(*this, pid, visible);
}

} // namespace sayloft
