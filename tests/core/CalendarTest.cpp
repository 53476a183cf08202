#include "Calendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace sayloft;
using ReferenceDate::CivilDay;

namespace {

// Switches the process's time zone for one test and puts the previous one back.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// 2025-03-05 00:00:00 UTC in reference seconds.
constexpr double kMarch5th2025 = 762825600.0;

} // namespace

TEST(CalendarTest, DayChangesAtLocalMidnight)
{
    const LocalCalendar calendar;
    {
        ScopedTimeZone zone("UTC");
        EXPECT_EQ(calendar.dayOf(0.0), (CivilDay { 2001, 1, 1 }));
        EXPECT_EQ(calendar.dayOf(-1.0), (CivilDay { 2000, 12, 31 }));
        EXPECT_EQ(calendar.dayOf(kMarch5th2025 - 0.5), (CivilDay { 2025, 3, 4 }));
        EXPECT_EQ(calendar.dayOf(kMarch5th2025), (CivilDay { 2025, 3, 5 }));
        EXPECT_EQ(calendar.startOf({ 2025, 3, 5 }), kMarch5th2025);
    }
    {
        // Three hours east of UTC: the local day begins at 21:00 UTC the evening before.
        ScopedTimeZone zone("XST-3");
        EXPECT_EQ(calendar.dayOf(kMarch5th2025 - 3 * 3600 - 1), (CivilDay { 2025, 3, 4 }));
        EXPECT_EQ(calendar.dayOf(kMarch5th2025 - 3 * 3600), (CivilDay { 2025, 3, 5 }));
        EXPECT_EQ(calendar.startOf({ 2025, 3, 5 }), kMarch5th2025 - 3 * 3600);
    }
}

TEST(CalendarTest, DaysAroundASummerTimeChangeStartAtMidnight)
{
    ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    const LocalCalendar calendar;
    const auto sunday = calendar.startOf({ 2025, 3, 9 });
    const auto monday = calendar.startOf({ 2025, 3, 10 });
    ASSERT_TRUE(sunday && monday);
    EXPECT_EQ(*monday - *sunday, 23 * 3600.0);
    EXPECT_EQ(calendar.dayOf(*monday - 1), (CivilDay { 2025, 3, 9 }));
    EXPECT_EQ(calendar.dayOf(*monday), (CivilDay { 2025, 3, 10 }));
}

TEST(CalendarTest, AddingDays)
{
    struct Case
    {
        CivilDay from;
        std::int64_t days;
        std::optional<CivilDay> expected;
    };
    const Case cases[] = {
        { { 2024, 2, 28 }, 1, CivilDay { 2024, 2, 29 } },
        { { 2024, 2, 29 }, 1, CivilDay { 2024, 3, 1 } },
        { { 2023, 2, 28 }, 1, CivilDay { 2023, 3, 1 } },
        { { 2025, 1, 1 }, -1, CivilDay { 2024, 12, 31 } },
        { { 2000, 3, 1 }, -1, CivilDay { 2000, 2, 29 } },
        { { 1900, 3, 1 }, -1, CivilDay { 1900, 2, 28 } },
        { { 2025, 3, 5 }, -400, CivilDay { 2024, 1, 30 } },
        { { 2025, 3, 5 }, 0, CivilDay { 2025, 3, 5 } },
        { { 9999, 12, 31 }, 1, std::nullopt },
        { { 2025, 3, 5 }, 1'000'000'000'000, std::nullopt },
        { { 2025, 3, 5 }, -1'000'000'000'000, std::nullopt },
        { { 2025, 13, 1 }, 1, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.year) + "-" + std::to_string(c.from.month) + "-" + std::to_string(c.from.day)
            + " + " + std::to_string(c.days));
        EXPECT_EQ(Calendar::addingDays(c.from, c.days), c.expected);
    }
}
