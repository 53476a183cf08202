/*
 * Tests ChartRange, which turns a stored defaults value into the home chart's day count. It also
 * writes the count under "homeChartDays" and reads it back, including across a JSON-file restart.
 * Lastly it maps a range to a picker segment and back.
 */
#include "dashboard/home/ChartRange.h"

#include "defaults/DefaultsValue.h"
#include "defaults/FakeDefaults.h"
#include "defaults/JsonFileDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace sayloft {
namespace {

TEST(ChartRangeTest, StoredValuesReadAsASafeDayCount)
{
    struct Case
    {
        const char* name;
        std::optional<DefaultsValue> stored;
        int expected;
    };
    // From the rows: absent, negative and non-numeric values read as 7. Whole numbers from 0 to
    // 366 are kept, anything larger is capped at 366, and positive fractions drop their fraction
    // (30.9 becomes 30).
    const Case cases[] = {
        { "absent", std::nullopt, 7 },
        { "seven", DefaultsValue(7), 7 },
        { "thirty", DefaultsValue(30), 30 },
        { "fourteen from elsewhere", DefaultsValue(14), 14 },
        { "zero", DefaultsValue(0), 0 },
        { "negative", DefaultsValue(-3), 7 },
        { "most negative", DefaultsValue(std::numeric_limits<std::int64_t>::min()), 7 },
        { "a leap year", DefaultsValue(366), 366 },
        { "millions", DefaultsValue(std::int64_t { 5'000'000 }), 366 },
        { "fractional", DefaultsValue(30.9), 30 },
        { "negative fraction", DefaultsValue(-0.5), 7 },
        { "huge double", DefaultsValue(1e300), 366 },
        { "text", DefaultsValue("30"), 7 },
        { "boolean", DefaultsValue(true), 7 },
        { "array", DefaultsValue(DefaultsArray { DefaultsValue(30) }), 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChartRange::fromStored(c.stored), c.expected);
    }
}

TEST(ChartRangeTest, WrittenRangeIsReadBack)
{
    FakeDefaults defaults;
    // An empty store reads as the default of 7.
    EXPECT_EQ(ChartRange::read(defaults), 7);
    ChartRange::write(defaults, 30);
    // The range is stored as a plain integer.
    EXPECT_EQ(defaults.value("homeChartDays"), DefaultsValue(30));
    EXPECT_EQ(ChartRange::read(defaults), 30);
}

TEST(ChartRangeTest, ThirtyDaysSurviveARestart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path config = folder.filePath("config").toStdString();
    const std::filesystem::path data = folder.filePath("data").toStdString();
    {
        JsonFileDefaults defaults(config, data);
        ChartRange::write(defaults, 30);
    } // written out when the defaults go, as at quit
    // Reopened from the same two paths, the value written before is back.
    JsonFileDefaults reopened(config, data);
    EXPECT_EQ(ChartRange::read(reopened), 30);
}

TEST(ChartRangeTest, OnlySevenAndThirtySelectASegment)
{
    // Only 7 and 30 have a segment, 0 and 1; any other count gives -1, with no segment selected.
    EXPECT_EQ(ChartRange::segmentOf(7), 0);
    EXPECT_EQ(ChartRange::segmentOf(30), 1);
    EXPECT_EQ(ChartRange::segmentOf(14), -1);
    EXPECT_EQ(ChartRange::segmentOf(0), -1);
    EXPECT_EQ(ChartRange::daysOfSegment(0), 7);
    EXPECT_EQ(ChartRange::daysOfSegment(1), 30);
}

} // namespace
} // namespace sayloft
