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
// scrolls back to where the user had the view (to within a line). The caret and the selection are
// never touched.
// Every function makes accessibility requests: run them on the extractor's queue.
namespace AXScrollAhead {

using Leaf = AccessibilityExtractor::Leaf;
using Budget = AccessibilityExtractor::Budget;

inline constexpr int kMaxPages = 400; // pages scrolled in one reading
inline constexpr int kMaxFineSteps = 200; // line steps that put the view back exactly

// Whether a document may hold more below the window than it lists: the last leaf read from it
// (`lastFrame`) is on screen and reaches down to about the bottom of the root's frame.
bool mayGoOnBelow(const AXElement& root, const std::optional<ScreenRect>& lastFrame);

// One reading's way down a document below the window, a page at a time, so that a reading can
// bring the next part into view only as its speech reaches it: where the view stood at the start,
// the scroll bar, the last child of the root read and the pages scrolled so far. Lives on the
// extractor's queue, between the calls of one reading.
class Pager
{
public:
    // For the children of `root` after the one that holds `last` (a leaf read from below `root`);
    // absent when the root does not sit in a scroll area with a vertical scroll bar, or `last` is
    // not below it. Scrolls nothing.
    static std::optional<Pager> begin(const AXElement& root, const AXElement& last);

    // Scrolls down by pages until one brings paragraphs after the last one read into view, and
    // appends their leaves to `into`, within `budget`. False (and nothing appended) once the
    // document's end has come or the place was lost: no page will bring more. Throws TaskCancelled
    // when the budget's flag is set; the pages scrolled so far stay counted for putBack().
    bool nextPage(const AccessibilityExtractor& extractor, std::vector<Leaf>& into, Budget& budget);
    // Scrolls back to where the view stood at begin(): a page at a time for the pages scrolled
    // whole, then by lines. Afterwards the pager starts from there again, at its end.
    void putBack();
    int pages() const { return m_pages; }

private:
    Pager(AXElement root, AXElement bar, AXElement reached);

    AXElement m_root;
    AXElement m_bar;
    AXElement m_reached; // the last child of the root read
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
