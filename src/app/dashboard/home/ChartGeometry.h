#pragma once

#include "ListeningStats.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace sayloft {

// One day's place in the listening chart, in the bar area's coordinates (origin top left).
struct ChartColumn
{
    QRectF column; // the day's full-height column: the area that answers the pointer
    QRectF mark; // the bar, or the dot of a day without words, standing on the column's bottom
    bool isDot = false;
    double radius = 0.0; // the bar's corner radius; half the diameter for a dot
    double opacity = 1.0; // of coral for a bar; a dot is always white at kDotOpacity
};

// The bar area of the listening chart laid out for one size: one column per day, oldest on the
// left, bars square-root scaled against the heaviest day. A plain value computed on every paint.
struct ChartGeometry
{
    static constexpr double kWeekGap = 14.0; // between bars when the range is 7
    static constexpr double kMonthGap = 4.0; // any other range
    static constexpr double kMinBarWidth = 3.0;
    static constexpr double kMinBarHeight = 6.0;
    static constexpr double kMaxRadius = 6.0;
    static constexpr double kMaxDot = 6.0;
    static constexpr double kDotOpacity = 0.16;
    // The lightest non-empty day still gets this share of the height.
    static constexpr double kFloor = 0.08;

    double gap = 0.0;
    double barWidth = 0.0;
    std::int64_t maxWords = 1;
    std::vector<ChartColumn> columns;

    // The column under `point`, full height; none in a gap, above, below or beside the bars.
    std::optional<int> columnAt(QPointF point) const;
};

// Lays out `days` (oldest first, today last) in a `width` × `height` bar area. The gap follows the
// stored `range`, not the number of days; bars are never narrower than kMinBarWidth, so a long range
// may run past `width` (the painter clips it). `hovered` only sets the opacities.
ChartGeometry chartGeometry(
    const std::vector<ListeningStats::Day>& days, int range, double width, double height, std::optional<int> hovered);

// Coral's opacity for bar `index` of `count`: today full and the others 0.82 while nothing or the bar
// itself is hovered; 0.4 while another bar is.
double chartBarOpacity(int index, int count, std::optional<int> hovered);

// The day under the pointer. Entering a column takes the hover over; leaving clears it only while it
// is still that column's, so an exit reported after the next column's entry never clears the newer
// day. Main thread; owned by the chart.
class ChartHover
{
public:
    std::optional<int> hovered() const { return m_hovered; }
    // Whether the hovered day changed.
    bool enter(int index);
    bool leave(int index);
    bool clear();

private:
    std::optional<int> m_hovered;
};

} // namespace sayloft
