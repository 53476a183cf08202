#include "dashboard/HistoryGroup.h"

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

std::optional<QDate> dayOf(double referenceSeconds, const QTimeZone& timeZone)
{
    const double unix = ReferenceDate::toUnix(referenceSeconds);
    if (!std::isfinite(unix) || std::fabs(unix) > kMaxUnixSeconds) {
        return std::nullopt;
    }
    const QDate day = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(unix * 1000.0)), timeZone).date();
    return day.isValid() ? std::optional(day) : std::nullopt;
}

} // namespace

std::vector<HistoryGroup> HistoryGroup::group(
    const std::vector<ListenEntry>& entries, double gap, const QTimeZone& timeZone)
{
    std::vector<HistoryGroup> groups;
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
                    lastDay = dayOf(last.earliest, timeZone).value_or(QDate());
                    lastDayKnown = true;
                }
                const std::optional<QDate> day = dayOf(entry.date, timeZone);
                if (day && lastDay.isValid() && *day == lastDay) {
                    last.count += 1;
                    last.words += entry.words;
                    last.earliest = entry.date;
                    continue;
                }
            }
        }
        groups.push_back(HistoryGroup { entry.id, entry.appName, entry.bundleID, entry.wasSelection, 1, entry.words,
            entry.date, entry.date });
        lastDayKnown = false;
    }
    return groups;
}

} // namespace sayloft
