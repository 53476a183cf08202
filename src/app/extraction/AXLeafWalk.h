#pragma once

#include "Geometry.h"
#include "ax/AXElement.h"
#include "common/CancellationFlag.h"
#include "extraction/AccessibilityExtractor.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sayloft {

class Clock;

// One text leaf of another application's element tree: a static text, or one spoken table row.
struct AccessibilityExtractor::Leaf
{
    AXElement element; // where the text came from (for a table row: the row element)
    std::u16string text; // as read, untrimmed; for the pointed leaf, cut to start at the reading start
    std::optional<ScreenRect> frame; // global top-left screen points; absent when not reported
    bool isHeading = false; // lies inside an "AXHeading" element
    bool isTableRow = false; // one spoken line of a table
    // The height of one of its lines, once measured (a leaf may hold a whole paragraph of several
    // lines); absent: its frame's height.
    std::optional<double> lineHeight = std::nullopt;
    // Begins a paragraph wherever it sits: one line of a page set in from the line before it.
    bool opensParagraph = false;

    bool operator==(const Leaf&) const = default;
};

// What one walk may still spend: element visits, UTF-16 units of leaf text and time on the
// extractor's clock. Once any limit is reached it stays exhausted. It also carries the walk's
// cancellation flag, so that a walk whose result nobody wants any more stops at its next element
// instead of holding the extractor's queue. A plain value owned by the walk that made it; the
// clock must outlive it.
class AccessibilityExtractor::Budget
{
public:
    // Allowances of the forward walk in quick mode; a full walk has the extractor's limits.
    static constexpr std::int64_t kQuickNodes = 700;
    static constexpr std::int64_t kQuickChars = 3000;
    static constexpr double kQuickSeconds = 0.12;
    // Allowances for finding the pointed leaf, the same in both modes so that a quick and a full
    // reading at one point start at the same leaf.
    static constexpr std::int64_t kAlignmentNodes = 3000;
    static constexpr std::int64_t kAlignmentChars = 400000;
    static constexpr double kAlignmentSeconds = 1.5;

    // `deadline` is a time on `clock` (seconds).
    Budget(
        const Clock& clock, std::int64_t nodes, std::int64_t chars, double deadline, CancellationFlag cancelled = {});
    // The forward walk's budget of a walk that started at `start`.
    static Budget forWalk(const Clock& clock, bool quick, double start, CancellationFlag cancelled = {});
    // The budget for gathering the candidates of the pointed leaf.
    static Budget forAlignment(const Clock& clock, double start, CancellationFlag cancelled = {});

    // Counts one visit that read `chars` UTF-16 units; true while the walk may go on. Throws
    // TaskCancelled once the walk's flag is set.
    bool spend(std::int64_t chars);
    // Ends the walk before the first leaf for which `endsBefore` holds, asked of each leaf about to
    // be gathered in reading order (a table as one of its rows): a walk that reads no further than
    // one paragraph. Without it every leaf is gathered.
    void setEnd(std::function<bool(const Leaf&)> endsBefore) { m_endsBefore = std::move(endsBefore); }
    // The end set, taken off until it is set again.
    std::function<bool(const Leaf&)> takeEnd() { return std::exchange(m_endsBefore, {}); }
    // Whether `leaf` is gathered: false where the walk ends before it, the budget then exhausted.
    bool admits(const Leaf& leaf);
    // Throws TaskCancelled once the walk's flag is set.
    void throwIfCancelled() const { m_cancelled.throwIfCancelled(); }

    std::int64_t nodes() const { return m_nodes; }
    std::int64_t chars() const { return m_chars; }
    double deadline() const { return m_deadline; }
    bool isExhausted() const { return m_exhausted; }

private:
    const Clock* m_clock;
    std::int64_t m_nodes;
    std::int64_t m_chars;
    double m_deadline;
    bool m_exhausted = false;
    CancellationFlag m_cancelled;
    std::function<bool(const Leaf&)> m_endsBefore;
};

// Gathers the static-text leaves of an element tree in document order, within a budget. Tables
// met on the way are read through AXTableReader, which gathers its cells' text with collect().
// Every function makes accessibility requests: run them on the extractor's queue.
namespace AXLeafWalk {

using Leaf = AccessibilityExtractor::Leaf;
using Budget = AccessibilityExtractor::Budget;

// How one element is visited.
struct Visit
{
    bool inHeading = false; // an ancestor is a heading
    bool isRoot = false; // the walk's own root: never skipped and never read as a table
    bool skipLandmarks = false; // pass over navigation, banners and the like
};

// Roles whose subtree a walk never reads (controls, images, fields).
const std::set<std::u16string, std::less<>>& skipRoles();
// Subroles passed over when reading runs on into them from outside.
const std::set<std::u16string, std::less<>>& skipSubroles();
// Roles read as tables.
const std::set<std::u16string, std::less<>>& tableRoles();

// The attributes fetched in one request per visited element, in this order.
const std::vector<std::string>& visitAttributes();

// The first `count` user-perceived characters of a text, for excerpt lines.
std::u16string leadingCharacters(std::u16string_view text, int count);

// Whether a leaf's frame is too thin to hold visible text (2 points or less either way).
bool isHairline(const ScreenRect& frame);
// Whether `leaf` repeats the last leaf gathered: the same text drawn on the same line.
bool repeatsLast(const std::vector<Leaf>& leaves, const Leaf& leaf);
// The excerpt line of one leaf, for the developer log: `leaf "<30 characters>" frame=x,y w×h`.
std::string excerptLine(const std::u16string& text, const std::optional<ScreenRect>& frame);

// Visits `element` and its subtree depth first and appends the leaves found to `into`.
void collect(const AccessibilityExtractor& extractor, const AXElement& element, std::vector<Leaf>& into, Budget& budget,
    Visit visit);
// The leaves of each of `roots`, one list per root, each gathered as collect() gathers it; the
// roots and what lies below them are asked for a few at a time instead of one by one. `whole`, when
// given, is set to how many roots, from the first, were gathered before the budget ran out: the root
// being read then may have lost leaves, and those after it have none.
std::vector<std::vector<Leaf>> collectApart(const AccessibilityExtractor& extractor,
    const std::vector<AXElement>& roots, Budget& budget, Visit visit, std::size_t* whole = nullptr);
// Appends the leaves that follow `from` in document order, climbing at most 80 levels, up to `root`.
void forwardWalk(const AccessibilityExtractor& extractor, const AXElement& from, const AXElement& root,
    std::vector<Leaf>& into, Budget& budget);

} // namespace AXLeafWalk
} // namespace sayloft
