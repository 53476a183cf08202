#include "AtSpiRecentAnswers.h"

#include "AtSpiNodes.h"

namespace sayloft::atspi {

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
    for (auto it = shownCells.begin(); it != shownCells.end();) {
        const auto* n = nodes.find(it.key());
        it = !n || n->ref.bus == busName ? shownCells.erase(it) : std::next(it);
    }
}

void Backend::rememberTableCounts(AXNodeId table, int rows, int columns)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    for (auto it = tableCounts.begin(); it != tableCounts.end();) {
        it = now - it->at > kTableCountsMemory ? tableCounts.erase(it) : std::next(it);
    }
    tableCounts.insert(table, TableCounts { rows, columns, now });
}

std::optional<std::pair<int, int>> Backend::recentTableCounts(AXNodeId table) const
{
    std::lock_guard lock(mutex);
    const auto it = tableCounts.constFind(table);
    if (it == tableCounts.cend() || std::chrono::steady_clock::now() - it->at > kTableCountsMemory) {
        return std::nullopt;
    }
    return std::pair { it->rows, it->columns };
}

AtSpiRef Backend::sameCell(const AtSpiRef& table, int row, int column, const AtSpiRef& found, bool replace)
{
    constexpr int kMaxKept = 4096;
    const auto now = std::chrono::steady_clock::now();
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(table.bus, table.path).arg(row).arg(column);
    std::lock_guard lock(mutex);
    if (cellRefs.size() > kMaxKept) {
        for (auto it = cellRefs.begin(); it != cellRefs.end();) {
            it = now - it->second > kCellMemory ? cellRefs.erase(it) : std::next(it);
        }
    }
    const auto it = cellRefs.find(key);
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
    foundOffset = FoundOffset { text, point, offset, now };
}

std::optional<int> Backend::recentFoundOffset(const AtSpiRef& text, ScreenPoint point) const
{
    std::lock_guard lock(mutex);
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
        if (lastHit && lastHit->app == app && lastHit->point == point
            && (!lastHit->answered || std::chrono::steady_clock::now() - *lastHit->answered <= kHitMemory)) {
            const auto shared = lastHit->result;
            lock.unlock();
            return shared.get();
        }
        mine = ++hitSearches;
        lastHit = SharedHit { app, point, promise.get_future().share(), std::nullopt, mine };
    }
    std::optional<AXResult<AXElement>> found;
    try {
        found = find();
    } catch (...) {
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
        if (found->ok()) {
            lastHit->answered = std::chrono::steady_clock::now();
        } else {
            lastHit.reset();
        }
    }
    return *found;
}

} // namespace sayloft::atspi
