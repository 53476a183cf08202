/*
 * Keeps short-lived answers from applications on the Backend so that a repeat question within a
 * memory window skips a bus round trip. Each memory is read and written under the backend mutex.
 * Each answer is stamped with the steady clock time it was found, and a lookup returns nothing
 * once that stamp is older than its memory. Most per-key memories sweep out expired entries when a
 * new one is stored. sharedHit lets threads asking about the same point of the same application
 * wait on one search through a shared future.
 */
#include "AtSpiRecentAnswers.h"

#include "AtSpiNodes.h"

namespace sayloft::atspi {

// Stamps every listed child with the same parent and time; ids missing from nodes or not of
// Kind::Object are skipped.
void Backend::rememberParentOf(const std::vector<AXNodeId>& children, const AtSpiRef& parent)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    for (const auto id : children) {
        if (auto* n = nodes.find(id); n && n->kind == Kind::Object) {
            n->parent = parent;
            n->parentSeen = now;
        }
    }
}

// An empty or stale parent counts as unknown, so windowOf asks the bus again.
std::optional<AtSpiRef> Backend::recentParent(AXNodeId id) const
{
    std::lock_guard lock(mutex);
    const auto* n = nodes.find(id);
    if (!n || n->kind != Kind::Object || n->parent.isNull()
        || std::chrono::steady_clock::now() - n->parentSeen > kParentMemory) {
        return std::nullopt;
    }
    return n->parent;
}

void Backend::rememberShownCells(AXNodeId table, ShownCells cells)
{
    const auto now = std::chrono::steady_clock::now();
    cells.at = now;
    std::lock_guard lock(mutex);
    // Expired tables are swept on each store, so the map holds only tables stored within
    // kShownCellsMemory.
    for (auto it = shownCells.begin(); it != shownCells.end();) {
        it = now - it->at > kShownCellsMemory ? shownCells.erase(it) : std::next(it);
    }
    shownCells.insert(table, cells);
}

std::optional<ShownCells> Backend::recentShownCells(AXNodeId table) const
{
    std::lock_guard lock(mutex);
    const auto it = shownCells.constFind(table);
    if (it == shownCells.cend() || std::chrono::steady_clock::now() - it->at > kShownCellsMemory) {
        return std::nullopt;
    }
    return *it;
}

void Backend::forgetShownCells(const QString& busName)
{
    std::lock_guard lock(mutex);
    // Drops entries of the bus that has gone, and entries whose node is no longer in nodes, since
    // their bus can no longer be checked.
    for (auto it = shownCells.begin(); it != shownCells.end();) {
        const auto* n = nodes.find(it.key());
        it = !n || n->ref.bus == busName ? shownCells.erase(it) : std::next(it);
    }
    for (auto it = cellsOfLines.begin(); it != cellsOfLines.end();) {
        const auto* n = nodes.find(it.key());
        it = !n || n->ref.bus == busName ? cellsOfLines.erase(it) : std::next(it);
    }
}

namespace {

// Keeps `value` for `key` in a memory of answers, first dropping those older than `memory`.
template <typename Value>
void keep(QHash<AXNodeId, std::pair<Value, std::chrono::steady_clock::time_point>>& kept, AXNodeId key, Value value,
    std::chrono::milliseconds memory)
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = kept.begin(); it != kept.end();) {
        it = now - it->second > memory ? kept.erase(it) : std::next(it);
    }
    // insert replaces any earlier value for the key, with the fresh time.
    kept.insert(key, { std::move(value), now });
}

// The value kept for `key` within `memory`.
template <typename Value>
std::optional<Value> kept(const QHash<AXNodeId, std::pair<Value, std::chrono::steady_clock::time_point>>& kept,
    AXNodeId key, std::chrono::milliseconds memory)
{
    const auto it = kept.constFind(key);
    if (it == kept.cend() || std::chrono::steady_clock::now() - it->second > memory) {
        return std::nullopt;
    }
    return it->first;
}

} // namespace

void Backend::rememberTableCounts(AXNodeId table, int rows, int columns)
{
    std::lock_guard lock(mutex);
    keep(tableCounts, table, std::pair { rows, columns }, kTableCountsMemory);
}

std::optional<std::pair<int, int>> Backend::recentTableCounts(AXNodeId table) const
{
    std::lock_guard lock(mutex);
    return kept(tableCounts, table, kTableCountsMemory);
}

void Backend::rememberRowOfCell(AXNodeId cell, AXNodeId row)
{
    std::lock_guard lock(mutex);
    keep(rowsOfCells, cell, row, kTableLinesMemory);
}

std::optional<AXNodeId> Backend::recentRowOfCell(AXNodeId cell) const
{
    std::lock_guard lock(mutex);
    return kept(rowsOfCells, cell, kTableLinesMemory);
}

void Backend::rememberCellsOfLine(AXNodeId line, std::vector<AXNodeId> cells)
{
    std::lock_guard lock(mutex);
    keep(cellsOfLines, line, std::move(cells), kTableLinesMemory);
}

std::optional<std::vector<AXNodeId>> Backend::recentCellsOfLine(AXNodeId line) const
{
    std::lock_guard lock(mutex);
    return kept(cellsOfLines, line, kTableLinesMemory);
}

AtSpiRef Backend::sameCell(const AtSpiRef& table, int row, int column, const AtSpiRef& found, bool replace)
{
    constexpr int kMaxKept = 4096;
    const auto now = std::chrono::steady_clock::now();
    // The key joins the table's bus and path with row and column, filling %1 to %4 in that order,
    // so one cell of one table always maps to one key.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(table.bus, table.path).arg(row).arg(column);
    std::lock_guard lock(mutex);
    // Expired refs are swept only once more than kMaxKept are held, so small maps are not walked
    // on every call.
    if (cellRefs.size() > kMaxKept) {
        for (auto it = cellRefs.begin(); it != cellRefs.end();) {
            it = now - it->second > kCellMemory ? cellRefs.erase(it) : std::next(it);
        }
    }
    const auto it = cellRefs.find(key);
    // Unless replace is set, a ref kept within kCellMemory wins over found and its time is
    // renewed, so a cell keeps one ref while it is asked about.
    if (!replace && it != cellRefs.end() && now - it->second <= kCellMemory) {
        it->second = now;
        return it->first;
    }
    cellRefs.insert(key, { found, now });
    return found;
}

void Backend::rememberFoundOffset(const AtSpiRef& text, ScreenPoint point, int offset)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    // Only one offset is kept; each new search replaces the last.
    foundOffset = FoundOffset { text, point, offset, now };
}

std::optional<int> Backend::recentFoundOffset(const AtSpiRef& text, ScreenPoint point) const
{
    std::lock_guard lock(mutex);
    // Reuse needs the same text object and exactly the same point.
    if (!foundOffset || !(foundOffset->text == text) || foundOffset->point != point
        || std::chrono::steady_clock::now() - foundOffset->at > kFoundOffsetMemory) {
        return std::nullopt;
    }
    return foundOffset->offset;
}

AXResult<AXElement> Backend::sharedHit(
    AXNodeId app, ScreenPoint point, const std::function<AXResult<AXElement>()>& find)
{
    std::promise<AXResult<AXElement>> promise;
    std::uint64_t mine = 0;
    {
        std::unique_lock lock(mutex);
        // A search still under way is joined whatever its age; a finished one only within
        // kHitMemory of its answer.
        if (lastHit && lastHit->app == app && lastHit->point == point
            && (!lastHit->answered || std::chrono::steady_clock::now() - *lastHit->answered <= kHitMemory)) {
            const auto shared = lastHit->result;
            lock.unlock();
            // get waits outside the lock until the running search sets the promise, and rethrows
            // if that search threw.
            return shared.get();
        }
        // The search number lets the finishing search tell whether lastHit is still its own, since
        // a search for another point may have replaced it.
        mine = ++hitSearches;
        lastHit = SharedHit { app, point, promise.get_future().share(), std::nullopt, mine };
    }
    std::optional<AXResult<AXElement>> found;
    try {
        found = find();
    } catch (...) {
        // Waiters get the exception through the future; the entry is dropped so the next caller
        // searches anew.
        promise.set_exception(std::current_exception());
        std::lock_guard lock(mutex);
        if (lastHit && lastHit->search == mine) {
            lastHit.reset();
        }
        throw;
    }
    promise.set_value(*found);
    std::lock_guard lock(mutex);
    if (lastHit && lastHit->search == mine) {
        // Only successful answers are kept for reuse; a failure clears the entry, though callers
        // already waiting still receive it.
        if (found->ok()) {
            lastHit->answered = std::chrono::steady_clock::now();
        } else {
            lastHit.reset();
        }
    }
    return *found;
}

} // namespace sayloft::atspi
