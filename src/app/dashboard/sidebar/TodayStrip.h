#pragma once

#include "ListeningStats.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace sayloft {

class Calendar;
class StatsStore;

// The sidebar's foot: today's word count over "words today", and seven small bars for the last
// seven days (oldest first, today last). Computed from the stats and the current date each time
// the stats change or the strip is shown; it keeps no timer. One accessible element reading the
// count and its words. Main thread; the store and calendar outlive it.
class TodayStrip final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDays = 7;
    static constexpr qreal kBarWidth = 5;
    static constexpr qreal kBarSpacing = 3;
    static constexpr qreal kBarsHeight = 26;

    // One bar: its height and how it is filled.
    enum class BarFill { Today, Earlier, Empty };
    struct Bar
    {
        qreal height = 0;
        BarFill fill = BarFill::Empty;
        bool operator==(const Bar&) const = default;
    };
    // The bars of `days` (oldest first, the last being today): 3 high for a day without words, else
    // √(words ÷ peak) × 22 + 4, the peak being the week's largest count but at least 1.
    static std::vector<Bar> bars(const std::vector<ListeningStats::Day>& days);

    // `currentDate` answers the wall-clock time in reference seconds.
    TodayStrip(const StatsStore& stats, const Calendar& calendar, std::function<double()> currentDate,
        QWidget* parent = nullptr);

    // Reads the stats again (the store's change signal does this by itself).
    void refresh();
    // Where each bar is drawn, in the strip's coordinates, oldest first.
    std::vector<QRectF> barRects() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class BarsView;

    const StatsStore& m_stats;
    const Calendar& m_calendar;
    std::function<double()> m_currentDate;
    QLabel* m_count = nullptr;
    QLabel* m_caption = nullptr;
    BarsView* m_bars = nullptr;
};

} // namespace sayloft
