#pragma once

namespace sayloft {

// Stored dates are seconds since 2001-01-01 00:00:00 UTC ("reference seconds"), as the stored JSON expects.
namespace ReferenceDate {

// Unix time of the reference date.
inline constexpr double kUnixOffset = 978307200.0;

// The wall-clock time now, in reference seconds.
double now();

inline double fromUnix(double unixSeconds)
{
    return unixSeconds - kUnixOffset;
}
inline double toUnix(double referenceSeconds)
{
    return referenceSeconds + kUnixOffset;
}

// A calendar day in the local time zone (the TZ environment decides).
struct CivilDay
{
    int year = 2001;
    int month = 1;
    int day = 1;
    bool operator==(const CivilDay&) const = default;
};

// The local calendar day of a reference date; non-finite input gives the reference day itself.
CivilDay localDay(double referenceSeconds);

} // namespace ReferenceDate
} // namespace sayloft
