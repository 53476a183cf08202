#include "Calendar.h"

#include <ctime>

namespace sayloft {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's civil-day algorithm).
std::int64_t dayNumber(const ReferenceDate::CivilDay& day)
{
    const std::int64_t month = day.month;
    const std::int64_t year = static_cast<std::int64_t>(day.year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

ReferenceDate::CivilDay civilDay(std::int64_t number)
{
    number += 719468;
    const std::int64_t era = (number >= 0 ? number : number - 146096) / 146097;
    const std::int64_t dayOfEra = number - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return { static_cast<int>(year), static_cast<int>(month), static_cast<int>(day) };
}

constexpr int kMaxYear = 9999;
// Bounds every day count so the sums below stay far from overflow.
constexpr std::int64_t kMaxDayShift = 20000 * 366;

bool isNumberable(const ReferenceDate::CivilDay& day)
{
    return day.year >= -kMaxYear && day.year <= kMaxYear && day.month >= 1 && day.month <= 12 && day.day >= 1
        && day.day <= 31;
}

} // namespace

std::optional<ReferenceDate::CivilDay> Calendar::addingDays(ReferenceDate::CivilDay day, std::int64_t days)
{
    if (!isNumberable(day) || days > kMaxDayShift || days < -kMaxDayShift) {
        return std::nullopt;
    }
    const ReferenceDate::CivilDay result = civilDay(dayNumber(day) + days);
    if (!isNumberable(result)) {
        return std::nullopt;
    }
    return result;
}

ReferenceDate::CivilDay LocalCalendar::dayOf(double referenceSeconds) const
{
    return ReferenceDate::localDay(referenceSeconds);
}

std::optional<double> LocalCalendar::startOf(ReferenceDate::CivilDay day) const
{
    if (!isNumberable(day)) {
        return std::nullopt;
    }
    std::tm parts {};
    parts.tm_year = day.year - 1900;
    parts.tm_mon = day.month - 1;
    parts.tm_mday = day.day;
    parts.tm_isdst = -1; // let the zone decide whether summer time applies on that day
    const std::time_t time = std::mktime(&parts);
    // -1 is also the moment before 1970 in UTC, which is never the start of a day.
    if (time == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return ReferenceDate::fromUnix(static_cast<double>(time));
}

} // namespace sayloft
