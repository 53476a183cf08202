#pragma once

#include "ListeningStats.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <optional>
#include <vector>

namespace sayloft {

class ChartBars;
class FormatCache;
class SegmentedControl;

// The words-per-day chart on the Home page's dark hero card: a caption with the shown days' total
// (or the hovered day's date and words), the range picker, the bars and a row of day labels. It
// shows the days it is given and computes nothing from the clock. No animation when the range
// changes: the page hands it the new days and it repaints at once. Main thread; owned by the hero.
class ListeningChart : public QWidget
{
    Q_OBJECT

public:
    // `formats` outlives the chart.
    ListeningChart(QLocale locale, QTimeZone timeZone, FormatCache& formats, QWidget* parent = nullptr);

    // `days` oldest first, today last; `range` the stored day count (it sets the gap, the labels and
    // the picker, whatever the number of days).
    void setDays(std::vector<ListeningStats::Day> days, int range);

    QString caption() const;
    std::optional<int> hovered() const;
    ChartBars* bars() const { return m_bars; }
    // The label row's texts: one per day for a range of 7, else the first date and "Today".
    const QStringList& labels() const { return m_labels; }

signals:
    // The user picked 7 or 30 days.
    void rangeChosen(int days);

private:
    void updateCaption();

    QLocale m_locale;
    QTimeZone m_timeZone;
    FormatCache& m_formats;
    int m_range = 7;
    QWidget* m_caption = nullptr; // painted, so that a new text never lays the card out again
    SegmentedControl* m_picker = nullptr;
    ChartBars* m_bars = nullptr;
    QWidget* m_labelRow = nullptr;
    QStringList m_labels;
};

} // namespace sayloft
