#pragma once

#include "ReferenceDate.h"

#include <cstdint>
#include <optional>

namespace sayloft {

// The calendar that days are counted in (listening statistics, the dashboard's day strip): which day a
// moment falls on and when a day starts. Moments are reference seconds. Day arithmetic is the
// proleptic Gregorian calendar's and needs no time zone. Implementations are safe on any thread.
class Calendar
{
public:
    Calendar() = default;
    virtual ~Calendar() = default;
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    // The day the moment falls on.
    virtual ReferenceDate::CivilDay dayOf(double referenceSeconds) const = 0;
    // The first moment of the day; absent when the day cannot be expressed.
    virtual std::optional<double> startOf(ReferenceDate::CivilDay day) const = 0;

    // The day `days` days after (before, when negative) the given one; absent outside the years
    // this calendar can number (-9999 to 9999), so arithmetic never wraps.
    static std::optional<ReferenceDate::CivilDay> addingDays(ReferenceDate::CivilDay day, std::int64_t days);
};

// The user's local calendar: the TZ environment decides where a day begins.
class LocalCalendar final : public Calendar
{
public:
    ReferenceDate::CivilDay dayOf(double referenceSeconds) const override;
    std::optional<double> startOf(ReferenceDate::CivilDay day) const override;
};

} // namespace sayloft
