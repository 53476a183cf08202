#pragma once

#include "dashboard/home/ChartGeometry.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace sayloft {

// The bar area of the listening chart: one bar (or a dot) per day, painted from chartGeometry, with
// the day under the pointer tracked over each day's full-height column. For assistive technology
// every column is one element named by the chart ("Jan 5, 2026, 120 words"). Main thread; owned by
// the chart.
class ChartBars : public QWidget
{
    Q_OBJECT

public:
    explicit ChartBars(QWidget* parent = nullptr);

    // New days (oldest first), the stored range and each column's accessible name. A hovered day
    // that still exists stays hovered.
    void setDays(std::vector<ListeningStats::Day> days, int range, std::vector<QString> names);

    const std::vector<ListeningStats::Day>& days() const { return m_days; }
    std::optional<int> hovered() const { return m_hover.hovered(); }
    // The layout at the current size, with the current hover's opacities.
    ChartGeometry geometry() const;
    // The accessible name of column `index`; empty outside the days.
    QString columnName(int index) const;

signals:
    void hoveredChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void pointerAt(std::optional<int> column);

    std::vector<ListeningStats::Day> m_days;
    std::vector<QString> m_names;
    int m_range = 7;
    ChartHover m_hover;
    // The column the pointer was last seen in, whose exit the next move reports.
    std::optional<int> m_pointerColumn;
};

} // namespace sayloft
