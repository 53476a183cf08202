#pragma once

#include "dashboard/home/HistoryGroup.h"
#include "settings/ListenEntry.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QLocale;
class QTimeZone;

namespace sayloft {

// One day of the Home page's history: its title and its lines, newest first.
struct HistoryDay
{
    QString title;
    std::vector<HistoryGroup> lines;
    bool operator==(const HistoryDay&) const = default;
};

// The Home page's history before it is grouped: the search and the kind filter over the newest
// listens, and the titles of the day sections. Pure functions; main thread.
namespace HistoryDays {

// Only the newest listens are searched and shown, whatever the store holds.
inline constexpr std::size_t kMaxListens = 150;
inline constexpr std::size_t kMaxSections = 6;
// Listens closer than this (seconds) in one application, kind and day make one line.
inline constexpr double kGap = 900.0;

// The kind filter's values, as the picker's segments.
enum Filter { All = 0, Mouse = 1, Highlight = 2 };

// The search text with blanks and tabs trimmed from both ends, lower-cased.
QString query(const QString& search);

// The first kMaxListens of `entries` (newest first), then those whose lower-cased application
// name contains the query and whose kind passes `filter`: 0 all, 2 highlights only, any other
// value readings from the pointer only. Order is kept.
std::vector<ListenEntry> filtered(const std::vector<ListenEntry>& entries, const QString& search, int filter);

// "Today" or "Yesterday" for a date (reference seconds) on the same or the previous calendar day
// as `now` in `timeZone`; nothing for any other day.
std::optional<QString> relativeDayTitle(double date, double now, const QTimeZone& timeZone);

// The date's day title: relativeDayTitle, else the locale's full weekday, abbreviated month and day
// number ("Monday, Jan 5").
QString dayTitle(double date, double now, const QTimeZone& timeZone, const QLocale& locale);

} // namespace HistoryDays

// The history's day sections, newest first, at most HistoryDays::kMaxSections: the filtered listens
// folded into lines (HistoryGroup::group with HistoryDays::kGap), each filed under its date's day
// title; a line joins the last section when the titles are equal. `now` in reference seconds.
std::vector<HistoryDay> groupedByDay(const std::vector<ListenEntry>& entries, const QString& search, int filter,
    double now, const QTimeZone& timeZone, const QLocale& locale);
} // namespace sayloft
