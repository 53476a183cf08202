/*
 * Checks the Format functions and FormatCache against fixed text for a fixed locale and zone:
 * grouped and compact numbers, date skeletons, times of day, relative phrases, and empty text for
 * moments that are not finite. Every call passes its locale and zone explicitly, so the host's own
 * settings never reach the results. The batch call shortTimes and the cache are checked against
 * the one-off functions rather than against literals, so they must agree with whatever those
 * produce. A second namespace block checks the C locale on its own.
 */
#include "ui/Format.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sayloft {
namespace {

// Monday 2026-01-05 20:41:07 UTC, which is 15:41:07 in New York.
constexpr double kMonday = 1767645667.0;
// Pinned so that separators, month names and the day period in the expected strings are fixed;
// kNewYork is a named zone, so its summer-time rules apply to the July and 200-days-earlier
// moments below.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QTimeZone kNewYork("America/New_York");

// ICU writes a narrow no-break space between the time and its day period.
QString english(const char* text)
{
    // Expected strings mark the separator with "_": english("3:41_PM") gives "3:41", U+202F, "PM".
    return QString::fromUtf8(text).replace(QStringLiteral("_"), QString(QChar(0x202F)));
}

TEST(FormatTest, NumbersAreGroupedOrCompactInTheLocale)
{
    struct Case
    {
        qint64 value;
        const char* grouped;
        const char* compact;
    };
    // Compact keeps one decimal only below two integer digits: 1234 gives "1.2K", 12345 gives
    // "12K", 3400000 gives "3.4M". A negative value keeps its sign in both forms.
    const Case cases[] = {
        { 0, "0", "0" },
        { 999, "999", "999" },
        { 1000, "1,000", "1K" },
        { 1234, "1,234", "1.2K" },
        { 12345, "12,345", "12K" },
        { 3400000, "3,400,000", "3.4M" },
        { -1234, "-1,234", "-1.2K" },
    };
    for (const Case& c : cases) {
        // Many cases share one test, so the trace names the value that failed.
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Format::grouped(c.value, kEnglish), QString::fromUtf8(c.grouped));
        EXPECT_EQ(Format::compact(c.value, kEnglish), QString::fromUtf8(c.compact));
    }
    // The separator is the language's own.
    EXPECT_EQ(Format::grouped(12345, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("12.345"));
}

TEST(FormatTest, DatesFollowTheSkeletonInTheZone)
{
    struct Case
    {
        const char* skeleton;
        double when;
        const char* expected;
    };
    // Skeleton letters name fields, not their order: EEEE is the full weekday, MMM the short
    // month, d the day and y the year, and the locale arranges them and adds the commas.
    const Case cases[] = {
        { "EEEEMMMd", kMonday, "Monday, Jan 5" },
        { "MMMd", kMonday, "Jan 5" },
        { "EEE", kMonday, "Mon" },
        { "yMMMd", kMonday, "Jan 5, 2026" },
        // 04:00 UTC on Tuesday is still Monday evening in New York.
        { "EEEEMMMd", kMonday + 7.5 * 3600, "Monday, Jan 5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skeleton);
        EXPECT_EQ(Format::skeleton(c.when, c.skeleton, kEnglish, kNewYork), QString::fromUtf8(c.expected));
    }
    // The same moment in UTC has already crossed midnight, so the day changes with the zone.
    EXPECT_EQ(Format::skeleton(kMonday + 7.5 * 3600, "EEEEMMMd", kEnglish, QTimeZone::utc()),
        QStringLiteral("Tuesday, Jan 6"));
}

TEST(FormatTest, TimesOfDayInTheZone)
{
    // 20:41 UTC is 15:41 in New York, written on a 12-hour clock for English.
    EXPECT_EQ(Format::shortTime(kMonday, kEnglish, kNewYork), english("3:41_PM"));
    EXPECT_EQ(Format::mediumTime(kMonday, kEnglish, kNewYork), english("3:41:07_PM"));
    EXPECT_EQ(Format::shortTime(kMonday, kEnglish, QTimeZone::utc()), english("8:41_PM"));
    EXPECT_EQ(
        Format::shortTime(kMonday, QLocale(QLocale::German, QLocale::Germany), kNewYork), QStringLiteral("15:41"));
    // A zone made from a bare offset keeps that offset.
    EXPECT_EQ(Format::shortTime(kMonday, kEnglish, QTimeZone(2 * 3600)), english("10:41_PM"));
}

TEST(FormatTest, ManyTimesAtOnceMatchOneAtATime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN sits in the middle to check that it keeps its slot rather than being dropped; 200
    // days before falls in New York's summer time, so a batch that applied one offset to every
    // moment would differ from the one-off call.
    const std::vector<double> moments { kMonday, kMonday + 3600 * 9, nan, kMonday - 86400 * 200 };
    for (const QTimeZone& zone : { kNewYork, QTimeZone(2 * 3600) }) {
        SCOPED_TRACE(zone.id().toStdString());
        const QStringList times = Format::shortTimes(moments, kEnglish, zone);
        // An assertion, not an expectation, because the loop below indexes all four entries.
        ASSERT_EQ(times.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(times[i], Format::shortTime(moments[static_cast<std::size_t>(i)], kEnglish, zone)) << i;
        }
    }
    EXPECT_TRUE(Format::shortTimes({}, kEnglish, kNewYork).isEmpty());
}

// One cache asked in turn for several locales, zones and patterns (and each twice, the second time
// from a kept formatter) answers exactly what the one-off functions do.
TEST(FormatTest, TheCacheAnswersAsTheOneOffFunctionsDo)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const double july = kMonday + 86400.0 * 190; // summer time in New York
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FormatCache cache;
    // Locales, zones, moments and patterns are interleaved, so a cache that kept too little of its
    // key would answer with the previous combination's text.
    for (int pass = 0; pass < 2; ++pass) {
        for (const QLocale& locale : { kEnglish, german }) {
            for (const QTimeZone& zone : { kNewYork, QTimeZone(2 * 3600), QTimeZone::utc() }) {
                SCOPED_TRACE(locale.name().toStdString() + " " + zone.id().toStdString());
                for (const double moment : { kMonday, july, nan }) {
                    for (const char* pattern : { "EEEEMMMd", "yMMMd", "EEE" }) {
                        EXPECT_EQ(cache.skeleton(moment, pattern, locale, zone),
                            Format::skeleton(moment, pattern, locale, zone))
                            << pattern;
                    }
                }
                const std::vector<double> moments { july, kMonday, nan };
                EXPECT_EQ(cache.shortTimes(moments, locale, zone), Format::shortTimes(moments, locale, zone));
            }
            for (const qint64 value : { qint64 { 0 }, qint64 { 1234567 }, qint64 { -42 } }) {
                EXPECT_EQ(cache.grouped(value, locale), Format::grouped(value, locale));
            }
        }
    }
    // A null pattern pointer gives empty text.
    EXPECT_TRUE(cache.skeleton(kMonday, nullptr, kEnglish, kNewYork).isEmpty());
}

TEST(FormatTest, RelativeDatesUseTheLargestWholeUnitAndNamedDays)
{
    struct Case
    {
        double secondsFromNow;
        const char* expected;
    };
    // The largest whole unit is taken by truncation: -125 seconds is "2 minutes ago" and -90
    // minutes is "1 hour ago". A day either way is named, and -26 hours is still "yesterday"; -7
    // days is "last week" and -400 days is "last year".
    const Case cases[] = {
        { 0, "now" },
        { -30, "30 seconds ago" },
        { -60, "1 minute ago" },
        { -125, "2 minutes ago" },
        { -2 * 3600, "2 hours ago" },
        { -90 * 60, "1 hour ago" },
        { -86400, "yesterday" },
        { -26 * 3600, "yesterday" },
        { -3 * 86400, "3 days ago" },
        { 3 * 86400, "in 3 days" },
        { 86400, "tomorrow" },
        { -7 * 86400, "last week" },
        { -14 * 86400, "2 weeks ago" },
        { -60 * 86400, "2 months ago" },
        { -400 * 86400, "last year" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Now is fixed at kMonday, so the phrase never depends on the clock.
        EXPECT_EQ(Format::relative(kMonday + c.secondsFromNow, kMonday, kEnglish), QString::fromUtf8(c.expected));
    }
}

TEST(FormatTest, DatesThatAreNotNumbersGiveNoText)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A value that is not finite, given as either the moment or as now, gives empty text.
    EXPECT_TRUE(Format::shortTime(nan, kEnglish, kNewYork).isEmpty());
    EXPECT_TRUE(Format::skeleton(inf, "MMMd", kEnglish, kNewYork).isEmpty());
    EXPECT_TRUE(Format::relative(nan, kMonday, kEnglish).isEmpty());
    EXPECT_TRUE(Format::relative(kMonday, inf, kEnglish).isEmpty());
}

} // namespace
} // namespace sayloft

namespace sayloft {
namespace {

// A bare environment gives the C locale: it reads as English, with grouping and plural forms.
TEST(FormatTest, TheCLocaleReadsAsEnglish)
{
    EXPECT_EQ(Format::grouped(1840, QLocale::c()), QStringLiteral("1,840"));
    // 1000 is 60 seconds before 1060, so a whole minute in the past.
    EXPECT_EQ(Format::relative(1000.0, 1060.0, QLocale::c()), QStringLiteral("1 minute ago"));
}

} // namespace
} // namespace sayloft
