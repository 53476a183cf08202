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
    constexpr int kMaxRootClimb = 40;
    auto current = element;
    for (int i = 0; i < kMaxRootClimb; ++i) {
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

std::optional<AXElement> pageBeforeUndrawn(const AXElement& root, const AXElement& last)
{
    auto current = last;
    for (int i = 0; i < kMaxClimb && current != root; ++i) {
        const auto parent = AX::element(current, "AXParent");
        if (!parent) {
            return std::nullopt;
        }
        const auto siblings = AX::children(*parent);
        const auto at = std::find(siblings.begin(), siblings.end(), current);
        if (at != siblings.end() && std::next(at) != siblings.end()) {
            const auto facts = AX::multipleOfEach({ current, *std::next(at) }, { "AXRole", "AXPosition", "AXSize" });
            if (facts.size() < 2) {
                return std::nullopt;
            }
            const auto role = AX::string(AX::find(facts[0], "AXRole"));
            const auto page = AX::frame(AX::find(facts[0], "AXPosition"), AX::find(facts[0], "AXSize"));
            const auto next = AX::frame(AX::find(facts[1], "AXPosition"), AX::find(facts[1], "AXSize"));
            const bool alike = role && role == AX::string(AX::find(facts[1], "AXRole")) && page && next
                && next->width() >= kPageLikeness * page->width() && next->height() >= kPageLikeness * page->height();
            // A later sibling of another kind or size ends the search: the page is no page of a
            // document whose pages are drawn on demand.
            if (alike && AX::children(*std::next(at)).empty()) {
                return current;
            }
            return std::nullopt;
        }
        current = *parent;
    }
    return std::nullopt;
}

std::optional<Pager> Pager::begin(const AXElement& root, const AXElement& last)
{
    if (auto bar = verticalScrollBar(root)) {
        auto reached = childOfRoot(root, last);
        if (!reached) {
            return std::nullopt;
        }
        Pager pager(Way::ScrollBar, root, std::move(*bar), std::move(*reached));
        pager.m_start = position(pager.m_bar);
        pager.m_sheet = AXSheet::isSheet(root);
        return pager;
    }
    auto page = pageBeforeUndrawn(root, last);
    const auto pages = page ? AX::element(*page, "AXParent") : std::nullopt;
    const auto frame = page ? AX::frame(*page) : std::nullopt;
    if (!pages || !frame) {
        return std::nullopt;
    }
    Pager pager(Way::ShowingPages, *pages, AXElement(), *page);
    pager.m_first = *page;
    pager.m_corner = ScreenPoint { frame->minX(), frame->minY() };
    return pager;
}

Pager::Pager(Way way, AXElement root, AXElement bar, AXElement reached)
    : m_way(way)
    , m_root(std::move(root))
    , m_bar(std::move(bar))
    , m_reached(std::move(reached))
{
}

bool Pager::nextShownPage(const AccessibilityExtractor& extractor, std::vector<Leaf>& into, Budget& budget)
{
    while (!m_ended && m_pages < kMaxPages && !budget.isExhausted()) {
        budget.throwIfCancelled();
        const auto pages = AX::children(m_root);
        const auto at = std::find(pages.begin(), pages.end(), m_reached);
        if (at == pages.end() || std::next(at) == pages.end()) {
            break; // the document's end, or the place was lost
        }
        const auto page = *std::next(at);
        if (page.performAction("AXScrollToVisible") != AXError::Success) {
            break;
        }
        ++m_pages;
        m_reached = page;
        // The program draws the page it was asked to show a moment later; a page without text stays empty.
        std::vector<Leaf> leaves;
        for (int look = 0; look < kDrawPolls && leaves.empty(); ++look) {
            budget.throwIfCancelled();
            if (look > 0) {
                extractor.pause(kDrawPoll);
            }
            for (auto& apart : AXLeafWalk::collectApart(extractor, { page }, budget, AXLeafWalk::Visit {})) {
                leaves.insert(leaves.end(), apart.begin(), apart.end());
            }
        }
        if (leaves.empty()) {
            extractor.trace("scroll-ahead: page " + std::to_string(m_pages) + " shown no text");
            continue;
        }
        into.insert(into.end(), leaves.begin(), leaves.end());
        return true;
    }
    m_ended = true;
    return false;
}

bool Pager::nextPage(const AccessibilityExtractor& extractor, std::vector<Leaf>& into, Budget& budget)
{
    if (m_way == Way::ShowingPages) {
        return nextShownPage(extractor, into, budget);
    }
    // What the window lists after the last child read first: a read whose time ran out stopped
    // before the window's end.
    if (!m_ended && m_pages == 0 && !m_sheet && !budget.isExhausted()) {
        const auto children = AX::children(m_root);
        const auto at = std::find(children.begin(), children.end(), m_reached);
        if (at != children.end() && std::next(at) != children.end()) {
            const std::vector<AXElement> listed(std::next(at), children.end());
            for (const auto& leaves : AXLeafWalk::collectApart(extractor, listed, budget, AXLeafWalk::Visit {})) {
                into.insert(into.end(), leaves.begin(), leaves.end());
            }
            m_reached = listed.back();
            if (!into.empty()) {
                return true;
            }
        }
    }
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
    if (m_way == Way::ShowingPages) {
        if (std::exchange(m_pages, 0) > 0 && m_corner) {
            m_first.scrollToPoint(*m_corner);
        }
        m_reached = m_first;
        return;
    }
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
