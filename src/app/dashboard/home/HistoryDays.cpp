/*
 * Prepares the Home page history: filters the newest listens by a search text and a kind, titles
 * calendar days, and builds day sections. groupedByDay runs the filter, folds the result into
 * lines with HistoryGroup::group, and walks the lines newest first. It opens a section whenever
 * the day's title changes and stops at kMaxSections. All dates arrive as reference seconds and are
 * turned into calendar days in the given time zone.
 */
#include "dashboard/home/HistoryDays.h"

#include "NumberConversion.h"
#include "ReferenceDate.h"
#include "settings/SpacesAndTabs.h"
#include "ui/Format.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace sayloft {

namespace {

QDate dayIn(double referenceSeconds, const QTimeZone& timeZone)
{
    // Converts to Unix time and rounds to whole milliseconds before asking the zone for the
    // calendar date.
    const double unixMillis = std::round(ReferenceDate::toUnix(referenceSeconds) * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(saturatingInt(unixMillis), timeZone).date();
}

} // namespace

namespace HistoryDays {

QString query(const QString& search)
{
    return trimmedOfSpacesAndTabs(search).toLower();
}

std::vector<ListenEntry> filtered(const std::vector<ListenEntry>& entries, const QString& search, int filter)
{
    const QString needle = query(search);
    std::vector<ListenEntry> kept;
    // The cap is applied before the search, so a match older than the newest 150 listens is never
    // found.
    const std::size_t considered = std::min(entries.size(), kMaxListens);
    for (std::size_t i = 0; i < considered; ++i) {
        const ListenEntry& entry = entries[i];
        // An empty query keeps every listen. Otherwise the match is a case-insensitive substring
        // of the application name.
        if (!needle.isEmpty() && !QString::fromStdU16String(entry.appName).toLower().contains(needle)) {
            continue;
        }
        // Highlight keeps only selections. Mouse and any other unknown value keep only
        // non-selections. For example, a filter of 5 behaves like Mouse.
        const bool kindPasses = filter == All || (filter == Highlight ? entry.wasSelection : !entry.wasSelection);
        if (kindPasses) {
            kept.push_back(entry);
        }
    }
    return kept;
}

std::optional<QString> relativeDayTitle(double date, double now, const QTimeZone& timeZone)
{
    const QDate day = dayIn(date, timeZone);
    const QDate today = dayIn(now, timeZone);
    if (day == today) {
        return QStringLiteral("Today");
    }
    // The calendar day before today in the zone, so a listen at 23:59 yesterday is "Yesterday"
    // even if only minutes old.
    if (day == today.addDays(-1)) {
        return QStringLiteral("Yesterday");
    }
    return std::nullopt;
}

QString dayTitle(double date, double now, const QTimeZone& timeZone, const QLocale& locale)
{
    if (std::optional<QString> relative = relativeDayTitle(date, now, timeZone)) {
        return *relative;
    }
    return Format::skeleton(ReferenceDate::toUnix(date), "EEEEMMMd", locale, timeZone);
}

} // namespace HistoryDays

std::vector<HistoryDay> groupedByDay(const std::vector<ListenEntry>& entries, const QString& search, int filter,
    double now, const QTimeZone& timeZone, const QLocale& locale)
{
    std::vector<HistoryDay> sections;
    const auto lines = HistoryGroup::group(HistoryDays::filtered(entries, search, filter), HistoryDays::kGap, timeZone);
    // Lines come newest first, so a day's lines follow each other: its title is made once.
    QDate lastDay;
    for (const HistoryGroup& line : lines) {
        const QDate day = dayIn(line.date, timeZone);
        if (sections.empty() || day != lastDay) {
            lastDay = day;
            QString title = HistoryDays::dayTitle(line.date, now, timeZone, locale);
            // A new calendar day whose title equals the last section's joins that section rather
            // than repeating the heading.
            if (!sections.empty() && sections.back().title == title) {
                sections.back().lines.push_back(line);
                continue;
            }
            // The check comes before opening a section, so the first line of a seventh day ends
            // the walk and every older line is dropped.
            if (sections.size() == HistoryDays::kMaxSections) {
                break;
            }
            sections.push_back({ std::move(title), {} });
        }
        sections.back().lines.push_back(line);
    }
    return sections;
}

} // namespace sayloft
