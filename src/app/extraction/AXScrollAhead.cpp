#include "extraction/AXScrollAhead.h"

#include "ax/AXValue.h"
#include "extraction/AXHelpers.h"

#include <algorithm>
#include <optional>
#include <string>

namespace sayloft::AXScrollAhead {

namespace {

constexpr std::string_view kDown = "AXScrollDownByPage";
constexpr std::string_view kUp = "AXScrollUpByPage";
constexpr std::string_view kLineUp = "AXDecrement";

// The vertical scroll bar of the scroll area that holds `root`: taller than it is wide.
std::optional<AXElement> verticalScrollBar(const AXElement& root)
{
    const auto area = AX::element(root, "AXParent");
    if (!area || AX::string(*area, "AXRole") != u"AXScrollArea") {
        return std::nullopt;
    }
    for (const auto& child : AX::children(*area)) {
        if (AX::string(child, "AXRole") != u"AXScrollBar") {
            continue;
        }
        const auto frame = AX::frame(child);
        if (frame && frame->height() > frame->width()) {
            return child;
        }
    }
    return std::nullopt;
}

std::optional<double> position(const AXElement& bar)
{
    const auto value = bar.attribute("AXValue");
    const auto* number = value.ok() ? value.value().as<double>() : nullptr;
    return number ? std::optional<double>(*number) : std::nullopt;
}

// The child of `root` that holds `element` (itself, or an ancestor below the root).
std::optional<AXElement> childOfRoot(const AXElement& root, const AXElement& element)
{
    constexpr int kMaxClimb = 40;
    auto current = element;
    for (int i = 0; i < kMaxClimb; ++i) {
        const auto parent = AX::element(current, "AXParent");
        if (!parent) {
            return std::nullopt;
        }
        if (*parent == root) {
            return current;
        }
        current = *parent;
    }
    return std::nullopt;
}

// Puts the view back where it was: a page at a time for the pages scrolled whole, then by lines
// for what the last page down scrolled short of a page at the end of the document.
void scrollBack(const AXElement& bar, int wholePages, std::optional<double> start)
{
    for (int i = 0; i < wholePages; ++i) {
        if (bar.performAction(kUp) != AXError::Success) {
            return;
        }
    }
    if (!start) {
        return;
    }
    for (int i = 0; i < kMaxFineSteps; ++i) {
        const auto now = position(bar);
        if (!now || *now <= *start || bar.performAction(kLineUp) != AXError::Success) {
            return;
        }
    }
}

} // namespace

bool mayGoOnBelow(const AXElement& root, const std::optional<ScreenRect>& lastFrame)
{
    // Paragraph spacing and a line cut by the window's edge leave the last listed text this far
    // above the bottom.
    constexpr double kBottomSlack = 40;
    const auto frame = AX::frame(root);
    return frame && lastFrame && lastFrame->minY() < frame->maxY() && lastFrame->maxY() >= frame->maxY() - kBottomSlack;
}

int readOn(const AccessibilityExtractor& extractor, const AXElement& root, const AXElement& last,
    std::vector<Leaf>& into, Budget& budget)
{
    const auto bar = verticalScrollBar(root);
    if (!bar) {
        return 0;
    }
    auto reached = childOfRoot(root, last);
    if (!reached) {
        return 0;
    }
    const auto start = position(*bar);
    int pages = 0;
    int wholePages = 0;
    std::optional<double> page; // how far one page moved the bar
    // A reading cancelled on the way still leaves the view where the user had it.
    try {
        while (pages < kMaxPages && !budget.isExhausted()) {
            budget.throwIfCancelled();
            const auto before = position(*bar);
            if (bar->performAction(kDown) != AXError::Success) {
                break;
            }
            const auto after = position(*bar);
            if (before && after && *after <= *before) {
                break; // at the end already: nothing moved
            }
            ++pages;
            const auto moved = before && after ? std::optional<double>(*after - *before) : std::nullopt;
            if (!page) {
                page = moved;
            }
            // The last page down at the end of a document moves short of a page.
            wholePages += !moved || !page || *moved >= *page ? 1 : 0;
            const auto children = AX::children(root);
            const auto at = std::find(children.begin(), children.end(), *reached);
            if (at == children.end()) {
                // A paragraph taller than the window went by whole: the place is lost, and the reading
                // ends rather than skip or repeat text.
                extractor.trace("scroll-ahead: the last paragraph read left the view");
                break;
            }
            const std::vector<AXElement> shown(std::next(at), children.end());
            if (shown.empty()) {
                if (!after) {
                    break; // without a position there is no telling that the end has come
                }
                continue;
            }
            for (const auto& leaves : AXLeafWalk::collectApart(extractor, shown, budget, AXLeafWalk::Visit {})) {
                into.insert(into.end(), leaves.begin(), leaves.end());
            }
            reached = shown.back();
        }
    } catch (...) {
        scrollBack(*bar, wholePages, start);
        throw;
    }
    if (pages > 0) {
        extractor.trace("scroll-ahead: read on through " + std::to_string(pages) + " pages below the window");
    }
    scrollBack(*bar, wholePages, start);
    return pages;
}

} // namespace sayloft::AXScrollAhead
