#include "ReferenceDate.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace sayloft::ReferenceDate {

double now()
{
    using namespace std::chrono;
    return fromUnix(duration<double>(system_clock::now().time_since_epoch()).count());
}

CivilDay localDay(double referenceSeconds)
{
    if (!std::isfinite(referenceSeconds)) {
        return {};
    }
    const double unixSeconds = std::floor(toUnix(referenceSeconds));
    // time_t covers any date a person can listen on; clamp so the conversion never overflows.
    const double bounded = std::fmax(-1e15, std::fmin(1e15, unixSeconds));
    const std::time_t time = static_cast<std::time_t>(bounded);
    std::tm parts {};
    if (!localtime_r(&time, &parts)) {
        return {};
    }
    return { parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday };
}

} // namespace sayloft::ReferenceDate
