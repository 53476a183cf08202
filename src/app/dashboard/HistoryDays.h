#pragma once

#include "settings/ListenEntry.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class QTimeZone;

namespace sayloft {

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

// The search text with spaces and tabs trimmed from both ends, lower-cased.
QString query(const QString& search);

// The first kMaxListens of `entries` (newest first), then those whose lower-cased application
// name contains the query and whose kind passes `filter`: 0 all, 2 highlights only, any other
// value readings from the pointer only. Order is kept.
std::vector<ListenEntry> filtered(const std::vector<ListenEntry>& entries, const QString& search, int filter);

// "Today" or "Yesterday" for a date (reference seconds) on the same or the previous calendar day
// as `now` in `timeZone`; nothing for any other day.
std::optional<QString> relativeDayTitle(double date, double now, const QTimeZone& timeZone);

} // namespace HistoryDays
} // namespace sayloft
