#include "dashboard/home/HistoryGroup.h"

#include "ReferenceDate.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace sayloft {

namespace {

// Beyond this many seconds from 1970 a date is treated as lying on no day at all (QDateTime
// cannot represent it), so it never joins and never lets anything join it.
constexpr double kMaxUnixSeconds = 1.0e11;

// The day a moment falls on in one zone. Listens come in runs on the same day, so the bounds of
// the last day found are kept and a moment inside them needs no time-zone lookup.
class DayFinder
{
public:
    explicit DayFinder(const QTimeZone& timeZone)
        : m_zone(timeZone)
    {
    }

    std::optional<QDate> dayOf(double referenceSeconds)
    {
        const double unix = ReferenceDate::toUnix(referenceSeconds);
        if (!std::isfinite(unix) || std::fabs(unix) > kMaxUnixSeconds) {
            return std::nullopt;
        }
        const auto ms = static_cast<qint64>(std::floor(unix * 1000.0));
        if (m_day.isValid() && ms >= m_startMs && ms < m_endMs) {
            return m_day;
        }
        const QDate day = QDateTime::fromMSecsSinceEpoch(ms, m_zone).date();
        if (!day.isValid()) {
            return std::nullopt;
        }
        const QDateTime start = day.startOfDay(m_zone);
        const QDateTime end = day.addDays(1).startOfDay(m_zone);
        if (start.isValid() && end.isValid()) {
            m_day = day;
            m_startMs = start.toMSecsSinceEpoch();
            m_endMs = end.toMSecsSinceEpoch();
        }
        return day;
    }

private:
    const QTimeZone& m_zone;
    QDate m_day;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
};

} // namespace

std::vector<HistoryGroup> HistoryGroup::group(
    const std::vector<ListenEntry>& entries, double gap, const QTimeZone& timeZone)
{
    std::vector<HistoryGroup> groups;
    groups.reserve(entries.size()); // at most one group per listen: no regrowth while folding
    DayFinder days(timeZone);
    // The day of the last group's `earliest`; a join keeps it on that day, so it is worked out
    // once per group, and only when a listen gets as far as the day test.
    // An invalid date stands for a day that cannot be worked out (it joins nothing).
    bool lastDayKnown = false;
    QDate lastDay;
    for (const ListenEntry& entry : entries) {
        if (!groups.empty()) {
            HistoryGroup& last = groups.back();
            const bool close = last.earliest - entry.date < gap; // false for a NaN
            if (entry.appName == last.appName && entry.wasSelection == last.wasSelection && close) {
                if (!lastDayKnown) {
                    lastDay = days.dayOf(last.earliest).value_or(QDate());
                    lastDayKnown = true;
                }
                const std::optional<QDate> day = days.dayOf(entry.date);
                if (day && lastDay.isValid() && *day == lastDay) {
                    last.count += 1;
                    last.words += entry.words;
                    last.earliest = entry.date;
                    continue;
                }
            }
        }
        groups.push_back(HistoryGroup {
            entry.id, entry.appName, entry.bundleID, entry.wasSelection, 1, entry.words, entry.date, entry.date });
        lastDayKnown = false;
    }
    return groups;
}

} // namespace sayloft
