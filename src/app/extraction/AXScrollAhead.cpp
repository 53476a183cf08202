#include "extraction/AXScrollAhead.h"

#include "ax/AXValue.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXSheet.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace sayloft::AXScrollAhead {

namespace {

constexpr std::string_view kDown = "AXScrollDownByPage";
constexpr std::string_view kUp = "AXScrollUpByPage";
constexpr std::string_view kLineUp = "AXDecrement";

// The vertical scroll bar of the scroll area that holds `root` (a sheet sits in its document, one
// level further down): taller than it is wide.
std::optional<AXElement> verticalScrollBar(const AXElement& root)
{
    auto area = AX::element(root, "AXParent");
    if (area && AX::string(*area, "AXRole") != u"AXScrollArea") {
        area = AXSheet::isSheet(root) ? AX::element(*area, "AXParent") : std::nullopt;
    }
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

// The rows of a sheet shown after `reached`, when a page scrolled it out of view: rows tell their
// number, and the page must show the row right after it (else rows went by unread). Absent when
// they do not tell, or rows were passed over.
std::optional<std::vector<AXElement>> rowsAfter(const std::vector<AXElement>& children, const AXElement& reached)
{
    const auto last = AX::integer(reached, "AXIndex");
    if (!last || children.empty()) {
        return std::nullopt;
    }
    const auto numbers = AX::multipleOfEach(children, { "AXIndex" });
    std::vector<AXElement> out;
    std::optional<std::int64_t> first;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const auto index = AX::integer(AX::find(numbers[i], "AXIndex"));
        if (!index) {
            return std::nullopt;
        }
        if (*index > *last) {
            first = first ? std::min(*first, *index) : *index;
            out.push_back(children[i]);
        }
    }
    if (!first || *first > *last + 1) {
        return std::nullopt;
    }
    return out;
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

std::optional<Pager> Pager::begin(const AXElement& root, const AXElement& last)
{
    auto bar = verticalScrollBar(root);
    if (!bar) {
        return std::nullopt;
    }
    auto reached = childOfRoot(root, last);
    if (!reached) {
        return std::nullopt;
    }
    Pager pager(root, std::move(*bar), std::move(*reached));
    pager.m_start = position(pager.m_bar);
    pager.m_sheet = AXSheet::isSheet(root);
    return pager;
}

Pager::Pager(AXElement root, AXElement bar, AXElement reached)
    : m_root(std::move(root))
    , m_bar(std::move(bar))
    , m_reached(std::move(reached))
{
}

bool Pager::nextPage(const AccessibilityExtractor& extractor, std::vector<Leaf>& into, Budget& budget)
{
    while (!m_ended && m_pages < kMaxPages && !budget.isExhausted()) {
        budget.throwIfCancelled();
        const auto before = position(m_bar);
        if (m_bar.performAction(kDown) != AXError::Success) {
            break;
        }
        const auto after = position(m_bar);
        if (before && after && *after <= *before) {
            break; // at the end already: nothing moved
        }
        ++m_pages;
        const auto moved = before && after ? std::optional<double>(*after - *before) : std::nullopt;
        if (!m_page) {
            m_page = moved;
        }
        m_wholePages += !moved || !m_page || *moved >= *m_page ? 1 : 0;
        const auto children = AX::children(m_root);
        const auto at = std::find(children.begin(), children.end(), m_reached);
        std::optional<std::vector<AXElement>> following;
        if (at != children.end()) {
            following.emplace(std::next(at), children.end());
        } else {
            following = rowsAfter(children, m_reached);
        }
        if (!following) {
            // A paragraph taller than the window went by whole: the place is lost, and the reading
            // ends rather than skip or repeat text.
            extractor.trace("scroll-ahead: the last paragraph read left the view");
            break;
        }
        const std::vector<AXElement> shown = std::move(*following);
        if (shown.empty()) {
            if (!after) {
                break; // without a position there is no telling that the end has come
            }
            continue;
        }
        const auto leavesBefore = into.size();
        for (const auto& leaves : AXLeafWalk::collectApart(extractor, shown, budget, AXLeafWalk::Visit {})) {
            into.insert(into.end(), leaves.begin(), leaves.end());
        }
        if (m_sheet) {
            const std::vector<Leaf> cells(into.begin() + static_cast<std::ptrdiff_t>(leavesBefore), into.end());
            into.resize(leavesBefore);
            const auto rows = AXSheet::rowsOf(cells);
            into.insert(into.end(), rows.begin(), rows.end());
        }
        m_reached = shown.back();
        if (into.size() == leavesBefore && at == children.end()) {
            // A page of a sheet's rows without a word: the end of what the sheet holds.
            break;
        }
        return true;
    }
    m_ended = true;
    return false;
}

void Pager::putBack()
{
    const int wholePages = std::exchange(m_wholePages, 0);
    m_pages = 0;
    m_page.reset();
    for (int i = 0; i < wholePages; ++i) {
        if (m_bar.performAction(kUp) != AXError::Success) {
            return;
        }
    }
    if (!m_start) {
        return;
    }
    for (int i = 0; i < kMaxFineSteps; ++i) {
        const auto now = position(m_bar);
        if (!now || *now <= *m_start || m_bar.performAction(kLineUp) != AXError::Success) {
            return;
        }
    }
}

int readOn(const AccessibilityExtractor& extractor, const AXElement& root, const AXElement& last,
    std::vector<Leaf>& into, Budget& budget)
{
    auto pager = Pager::begin(root, last);
    if (!pager) {
        return 0;
    }
    // A reading cancelled on the way still leaves the view where the user had it.
    try {
        while (pager->nextPage(extractor, into, budget)) {
        }
    } catch (...) {
        pager->putBack();
        throw;
    }
    const int pages = pager->pages();
    if (pages > 0) {
        extractor.trace("scroll-ahead: read on through " + std::to_string(pages) + " pages below the window");
    }
    pager->putBack();
    return pages;
}

} // namespace sayloft::AXScrollAhead
