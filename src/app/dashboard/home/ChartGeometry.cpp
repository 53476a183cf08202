/*
 * Lays out the listening chart's bar area, finds the column under a point, and tracks the hovered
 * day. chartGeometry gives each day a full-height column. It sizes the bar by the square root of
 * the day's share of the heaviest day, or draws a dot when the day has no words. Each bar's
 * opacity comes from chartBarOpacity and the current hover. ChartHover's enter, leave and clear
 * report whether the hovered day changed, so a caller can skip work when nothing moved.
 */
#include "dashboard/home/ChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace sayloft {

// A linear scan that returns the first column holding the point. With a positive gap the columns
// never overlap, so at most one can match.
std::optional<int> ChartGeometry::columnAt(QPointF point) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QRectF& column = columns[i].column;
        // Half-open on the right and bottom, so a point on a shared edge belongs to one column only.
        if (point.x() >= column.left() && point.x() < column.right() && point.y() >= column.top()
            && point.y() < column.bottom()) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

double chartBarOpacity(int index, int count, std::optional<int> hovered)
{
    // Another bar is hovered, so this one dims, whatever its position.
    if (hovered && *hovered != index) {
        return 0.4;
    }
    // The last column is today. With count 7, index 6 gets 1.0 and indices 0 to 5 get 0.82.
    return index == count - 1 ? 1.0 : 0.82;
}

ChartGeometry chartGeometry(
    const std::vector<ListeningStats::Day>& days, int range, double width, double height, std::optional<int> hovered)
{
    ChartGeometry geometry;
    const int n = static_cast<int>(days.size());
    for (const auto& day : days) {
        // maxWords starts at 1 and only grows, so the division below always has a divisor of at
        // least the day's own words. A non-empty day's share is therefore in (0, 1].
        geometry.maxWords = std::max(geometry.maxWords, day.words);
    }
    geometry.gap = range == 7 ? ChartGeometry::kWeekGap : ChartGeometry::kMonthGap;
    // Example: width 300, range 7, seven days gives (300 − 14·6) / 7 ≈ 30.9 per bar. Example:
    // width 200, range 30, thirty days gives (200 − 4·29) / 30 = 2.8, raised to 3. The bars then
    // span 206, beyond the width. max(n, 1) keeps an empty list from dividing by zero.
    geometry.barWidth = std::max((width - geometry.gap * (n - 1)) / std::max(n, 1), ChartGeometry::kMinBarWidth);
    geometry.columns.reserve(days.size());

    const double w = geometry.barWidth;
    for (int i = 0; i < n; ++i) {
        ChartColumn column;
        const double left = i * (w + geometry.gap);
        column.column = QRectF(left, 0.0, w, height);
        const std::int64_t words = days[static_cast<std::size_t>(i)].words;
        // Zero or negative words draw a dot instead of a bar. The dot is centred in the column,
        // sits on its bottom, and is no wider than the bar or kMaxDot.
        if (words <= 0) {
            const double diameter = std::min(w, ChartGeometry::kMaxDot);
            column.isDot = true;
            column.radius = diameter / 2.0;
            column.opacity = ChartGeometry::kDotOpacity;
            column.mark = QRectF(left + (w - diameter) / 2.0, height - diameter, diameter, diameter);
        } else {
            const double share = static_cast<double>(words) / static_cast<double>(geometry.maxWords);
            // Square-root scaling lifted by kFloor. A share of 0.25 gives sqrt 0.5, and 0.5 × 0.92
            // + 0.08 = 0.54 of the height. The heaviest day gets exactly 1.0.
            const double fraction = std::sqrt(share) * (1.0 - ChartGeometry::kFloor) + ChartGeometry::kFloor;
            const double barHeight = std::max(fraction * height, ChartGeometry::kMinBarHeight);
            column.radius = std::min(w / 2.0, ChartGeometry::kMaxRadius);
            column.opacity = chartBarOpacity(i, n, hovered);
            column.mark = QRectF(left, height - barHeight, w, barHeight);
        }
        geometry.columns.push_back(column);
    }
    return geometry;
}

bool ChartHover::enter(int index)
{
    // Re-entering the hovered day reports no change, so the caller skips a repaint.
    const bool changed = m_hovered != index;
    m_hovered = index;
    return changed;
}

bool ChartHover::leave(int index)
{
    // An exit for a column that is no longer hovered is stale and ignored.
    if (m_hovered != index) {
        return false;
    }
    m_hovered.reset();
    return true;
}

bool ChartHover::clear()
{
    const bool changed = m_hovered.has_value();
    m_hovered.reset();
    return changed;
}

} // namespace sayloft
