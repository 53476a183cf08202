#pragma once

#include "extraction/AXLeafWalk.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace sayloft {

// Reads a document on past the bottom of its window when the application holds elements only for
// what is on screen (LibreOffice Writer lists the paragraphs shown, and no others): it scrolls the
// document a page at a time with its vertical scroll bar, as a person clicking below the bar's
// thumb would, reads the paragraphs each page brings after the last one read, and at the end
// scrolls back to where the user had the view (to within a line). A document whose pages are drawn
// only once shown (Firefox's PDF viewer lists its later pages empty) has each next page brought into
// view, read once it is drawn, and the view put back where the page read first stood. The caret and
// the selection are never touched.
// Every function makes accessibility requests: run them on the extractor's queue.
namespace AXScrollAhead {

using Leaf = AccessibilityExtractor::Leaf;
using Budget = AccessibilityExtractor::Budget;

inline constexpr int kMaxPages = 400; // pages scrolled in one reading
inline constexpr int kMaxFineSteps = 200; // line steps that put the view back exactly
inline constexpr int kDrawPolls = 40; // looks at a page brought into view until it is drawn
inline constexpr double kDrawPoll = 0.05; // seconds between two looks
inline constexpr int kMaxClimb = 8; // levels above the last leaf read where its page is looked for
// A page not drawn yet is at least this share of the drawn page's width and height.
inline constexpr double kPageLikeness = 0.5;

// Whether a document may hold more below the window than it lists: the last leaf read from it
// (`lastFrame`) is on screen and reaches down to about the bottom of the root's frame.
bool mayGoOnBelow(const AXElement& root, const std::optional<ScreenRect>& lastFrame);

// The page that holds `last` (a leaf read from below `root`, itself or an ancestor below the root)
// when the page after it is not drawn yet: framed about as large as the page, of the same role,
// with no children. Absent otherwise, and for a page whose next sibling is drawn.
std::optional<AXElement> pageBeforeUndrawn(const AXElement& root, const AXElement& last);

// One reading's way down a document below the window, a page at a time, so that a reading can
// bring the next part into view only as its speech reaches it: where the view stood at the start,
// the scroll bar, the last child of the root read and the pages scrolled so far. Lives on the
// extractor's queue, between the calls of one reading.
class Pager
{
public:
    // For the children of `root` after the one that holds `last` (a leaf read from below `root`),
    // scrolled to by the root's vertical scroll bar; else for the pages after the one that holds
    // `last` when the next is not drawn yet (pageBeforeUndrawn). Absent when neither holds. Scrolls
    // nothing.
    static std::optional<Pager> begin(const AXElement& root, const AXElement& last);

    // Scrolls down by pages until one brings paragraphs after the last one read into view, and
    // appends their leaves to `into`, within `budget`; the first time, the paragraphs the window
    // lists after the last one read come first, unscrolled (a read whose time ran out stopped short
    // of the window's end). False (and nothing appended) once the
    // document's end has come or the place was lost: no page will bring more. Throws TaskCancelled
    // when the budget's flag is set; the pages scrolled so far stay counted for putBack().
    bool nextPage(const AccessibilityExtractor& extractor, std::vector<Leaf>& into, Budget& budget);
    // Scrolls back to where the view stood at begin(): a page at a time for the pages scrolled
    // whole, then by lines; or the page read first back to where it stood. Afterwards the pager
    // starts from there again, at its end.
    void putBack();
    int pages() const { return m_pages; }

private:
    enum class Way { ScrollBar, ShowingPages };
    Pager(Way way, AXElement root, AXElement bar, AXElement reached);
    bool nextShownPage(const AccessibilityExtractor& extractor, std::vector<Leaf>& into, Budget& budget);

    Way m_way;
    AXElement m_root; // ShowingPages: the element whose children are the pages
    AXElement m_bar;
    AXElement m_reached; // the last child of the root read
    std::optional<ScreenPoint> m_corner; // ShowingPages: where the first page's corner stood at begin()
    AXElement m_first; // ShowingPages: the page read first
    std::optional<double> m_start; // the bar's position at begin()
    std::optional<double> m_page; // how far one page moved the bar
    int m_pages = 0;
    int m_wholePages = 0; // the last page at the end of a document moves short of a page
    bool m_ended = false;
    bool m_sheet = false; // the root is a sheet: its cells are read a row a line
};

// Appends to `into` the leaves of the children of `root` that come into view after `last` (a
// leaf read from below `root`) as the document is scrolled down page by page, within `budget`.
// Does nothing when the root does not sit in a scroll area with a vertical scroll bar that can
// scroll by pages. Returns the number of pages scrolled (and scrolled back).
int readOn(const AccessibilityExtractor& extractor, const AXElement& root, const AXElement& last,
    std::vector<Leaf>& into, Budget& budget);

} // namespace AXScrollAhead
} // namespace sayloft
