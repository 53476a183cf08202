#include "ListeningStats.h"
#include "Calendar.h"
#include "Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace sayloft;
using ReferenceDate::CivilDay;

namespace {

// A calendar whose days begin `offset` seconds before UTC midnight (the suite runs in UTC), so a test
// can put local midnight anywhere without touching the process's time zone.
class ShiftedCalendar final : public Calendar
{
public:
    explicit ShiftedCalendar(double offset)
        : m_offset(offset)
    {
    }
    CivilDay dayOf(double referenceSeconds) const override { return m_utc.dayOf(referenceSeconds + m_offset); }
    std::optional<double> startOf(CivilDay day) const override
    {
        const auto start = m_utc.startOf(day);
        return start ? std::optional(*start - m_offset) : std::nullopt;
    }

private:
    LocalCalendar m_utc;
    double m_offset;
};

constexpr double kDay = 86400.0;
// 2025-03-05 00:00:00 UTC in reference seconds.
constexpr double kMarch5th2025 = 762825600.0;
// Mid-afternoon on 2025-03-05, the "today" of most cases.
constexpr double kToday = kMarch5th2025 + 15 * 3600.0;

std::string keyDaysBefore(int days)
{
    const auto day = Calendar::addingDays({ 2025, 3, 5 }, -days);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day->year, day->month, day->day);
    return text;
}

} // namespace

class ListeningStatsTest : public ::testing::Test
{
protected:
    ShiftedCalendar utc { 0.0 };
};

TEST_F(ListeningStatsTest, RecordClampsWhatWouldCountNegativelyOrNotAtAll)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::int64_t words;
        double seconds;
        std::int64_t totalWords;
        double totalSeconds;
        bool createsDay;
    };
    const Case cases[] = {
        { 0, 0.0, 0, 0.0, false },
        { -5, -2.0, 0, 0.0, false },
        { 0, nan, 0, 0.0, false },
        { 0, inf, 0, 0.0, false },
        { 0, 30.0, 0, 30.0, true },
        { -5, 10.0, 0, 10.0, true },
        { 5, nan, 5, 0.0, true },
        { 3, -inf, 3, 0.0, true },
        { 3, inf, 3, 0.0, true },
        { 7, 2.5, 7, 2.5, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.words) + " words, " + std::to_string(c.seconds) + " s");
        ListeningStats stats;
        stats.record(c.words, c.seconds, kToday, utc);
        EXPECT_EQ(stats.totalWords, c.totalWords);
        EXPECT_EQ(stats.totalSeconds, c.totalSeconds);
        if (c.createsDay) {
            EXPECT_EQ(stats.dailyWords, (std::map<std::string, std::int64_t> { { "2025-03-05", c.totalWords } }));
        } else {
            EXPECT_TRUE(stats.dailyWords.empty());
        }
        EXPECT_EQ(ListeningStats::fromJson(Json::parse(Json::dump(stats.toJson())).value()), stats);
    }
}

TEST_F(ListeningStatsTest, DayKeysFollowTheCalendarAcrossMidnight)
{
    const ShiftedCalendar threeHoursEast(3 * 3600.0);
    struct Case
    {
        const Calendar* calendar;
        double at;
        std::string key;
    };
    const Case cases[] = {
        { &utc, kMarch5th2025 - 0.001, "2025-03-04" },
        { &utc, kMarch5th2025, "2025-03-05" },
        { &threeHoursEast, kMarch5th2025 - 3 * 3600.0 - 1.0, "2025-03-04" },
        { &threeHoursEast, kMarch5th2025 - 3 * 3600.0, "2025-03-05" },
        { &utc, kMarch5th2025 - 729 * kDay, "2023-03-07" },
        { &utc, -1.0, "2000-12-31" },
        { &utc, utc.startOf({ 999, 1, 2 }).value() + 3600.0, "0999-01-02" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ListeningStats stats;
        stats.record(4, 1.0, c.at, *c.calendar);
        ASSERT_EQ(stats.dailyWords.size(), 1u);
        EXPECT_EQ(stats.dailyWords.begin()->first, c.key);
        EXPECT_EQ(stats.words(c.at, *c.calendar), 4);
    }

    // One evening in UTC falls on two local days three hours east.
    ListeningStats stats;
    stats.record(2, 1.0, kMarch5th2025 - 3 * 3600.0 - 60, threeHoursEast);
    stats.record(5, 1.0, kMarch5th2025 - 3 * 3600.0 + 60, threeHoursEast);
    EXPECT_EQ(stats.dailyWords, (std::map<std::string, std::int64_t> { { "2025-03-04", 2 }, { "2025-03-05", 5 } }));
    EXPECT_EQ(stats.words(kMarch5th2025 - 3 * 3600.0 + 60, threeHoursEast), 5);
    EXPECT_EQ(stats.totalWords, 7);
}

TEST_F(ListeningStatsTest, PruningKeepsTheLast400DaysOnlyOnceTheLimitIsPassed)
{
    struct Case
    {
        std::string name;
        int precedingDays; // entries on each of this many days before today
        bool pruned;
    };
    const Case cases[] = {
        { "the 401st key runs pruning, which keeps 401 days", 400, true },
        { "400 keys after the addition stay", 398, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListeningStats stats;
        for (int days = 1; days <= c.precedingDays; ++days) {
            stats.dailyWords[keyDaysBefore(days)] = 1;
        }
        stats.dailyWords[keyDaysBefore(500)] = 9;
        stats.record(1, 1.0, kToday, utc);
        EXPECT_EQ(stats.dailyWords.count(keyDaysBefore(500)), c.pruned ? 0u : 1u);
        EXPECT_EQ(stats.dailyWords.count(keyDaysBefore(c.precedingDays)), 1u);
        EXPECT_EQ(stats.dailyWords.size(), static_cast<std::size_t>(c.precedingDays + (c.pruned ? 1 : 2)));
    }
}

TEST_F(ListeningStatsTest, StreakEndsTodayOrYesterday)
{
    struct Case
    {
        std::string name;
        std::map<int, std::int64_t> wordsDaysBefore;
        std::int64_t streak;
    };
    const Case cases[] = {
        { "three days up to yesterday, none today", { { 1, 5 }, { 2, 5 }, { 3, 5 } }, 3 },
        { "today and yesterday, a gap before", { { 0, 5 }, { 1, 5 }, { 3, 5 } }, 2 },
        { "nothing today or yesterday", { { 2, 5 }, { 3, 5 } }, 0 },
        { "today with seconds only does not count", { { 0, 0 }, { 1, 5 } }, 1 },
        { "a day with 0 words breaks the streak", { { 0, 5 }, { 1, 0 }, { 2, 5 } }, 1 },
        { "nothing at all", {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListeningStats stats;
        for (const auto& [days, words] : c.wordsDaysBefore) {
            stats.dailyWords[keyDaysBefore(days)] = words;
        }
        EXPECT_EQ(stats.currentStreak(kToday, utc), c.streak);
    }
}

TEST_F(ListeningStatsTest, RecentDaysRunOldestFirstWithDayStarts)
{
    ListeningStats stats;
    stats.record(12, 60.0, kToday, utc);
    stats.record(3, 10.0, kToday - 2 * kDay, utc);
    stats.record(8, 10.0, kToday - 9 * kDay, utc);

    const auto days = stats.recentDays(7, kToday, utc);
    std::vector<ListeningStats::Day> expected;
    for (int back = 6; back >= 0; --back) {
        const std::int64_t words = back == 0 ? 12 : back == 2 ? 3 : 0;
        expected.push_back({ kMarch5th2025 - back * kDay, words });
    }
    EXPECT_EQ(days, expected);
    EXPECT_TRUE(stats.recentDays(0, kToday, utc).empty());
}

TEST(ListeningStatsCountWordsTest, CountsPiecesWithALetterOrNumber)
{
    struct Case
    {
        std::u16string text;
        std::int64_t words;
    };
    const Case cases[] = {
        { u"", 0 },
        { u"   \t ", 0 },
        { u"one two three", 3 },
        { u"hello , world", 2 },
        { u"3.14", 1 },
        { u"first\nsecond", 2 },
        { u"one\u00A0two\u2028three", 3 },
        { u"\U0001F600", 0 },
        { u"hi\U0001F600 there \U0001F600", 2 },
        { u"  \U0001D4B3  ", 1 },
        { u"-- ... !!", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(ListeningStats::countWords(c.text), c.words);
    }
}

TEST_F(ListeningStatsTest, JsonRoundTripUsesTheStoredKeys)
{
    ListeningStats stats;
    stats.record(120, 42.5, kToday, utc);
    stats.record(0, 3.0, kToday - kDay, utc);
    const nlohmann::json json = stats.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"totalWords":120,"totalSeconds":45.5,
        "dailyWords":{"2025-03-04":0,"2025-03-05":120}})"));
    EXPECT_EQ(ListeningStats::fromJson(Json::parse(Json::dump(json)).value()), stats);

    // Whole seconds may be stored as an integer.
    const auto whole
        = ListeningStats::fromJson(nlohmann::json::parse(R"({"totalWords":0,"totalSeconds":30,"dailyWords":{}})"));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->totalSeconds, 30.0);

    // A value that somehow holds a non-finite number is still written so that it reads back.
    ListeningStats broken;
    broken.totalSeconds = std::numeric_limits<double>::quiet_NaN();
    const auto reread = ListeningStats::fromJson(Json::parse(Json::dump(broken.toJson())).value());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->totalSeconds, 0.0);
}

TEST_F(ListeningStatsTest, CorruptOrPartialStoredValueReadsAsFreshAndIsWrittenWhole)
{
    const char* const stored[] = {
        R"({"totalWords":5,"totalSeconds":2.0,"dailyWords":{"2025-03-05":5})",
        R"({"totalWords":5,"totalSeconds":2.0})",
        R"({"totalWords":5,"dailyWords":{}})",
        R"({"totalSeconds":2.0,"dailyWords":{}})",
        R"({"totalWords":"5","totalSeconds":2.0,"dailyWords":{}})",
        R"({"totalWords":5.5,"totalSeconds":2.0,"dailyWords":{}})",
        R"({"totalWords":5,"totalSeconds":null,"dailyWords":{}})",
        R"({"totalWords":5,"totalSeconds":2.0,"dailyWords":[]})",
        R"({"totalWords":5,"totalSeconds":2.0,"dailyWords":{"2025-03-05":"5"}})",
        R"({"totalWords":-5,"totalSeconds":2.0,"dailyWords":{}})",
        R"({"totalWords":5,"totalSeconds":-2.0,"dailyWords":{}})",
        R"({"totalWords":5,"totalSeconds":2.0,"dailyWords":{"2025-03-05":-1}})",
        R"({"totalWords":18446744073709551615,"totalSeconds":2.0,"dailyWords":{}})",
        R"([5, 2.0, {}])",
        R"("listeningStats")",
        "",
    };
    for (const char* text : stored) {
        SCOPED_TRACE(text);
        const auto json = Json::parse(text);
        const auto decoded = json ? ListeningStats::fromJson(*json) : std::nullopt;
        EXPECT_EQ(decoded, std::nullopt);

        ListeningStats stats = decoded.value_or(ListeningStats {});
        EXPECT_EQ(stats, ListeningStats {});
        stats.record(4, 2.0, kToday, utc);
        const nlohmann::json written = stats.toJson();
        EXPECT_EQ(written.size(), 3u);
        EXPECT_EQ(ListeningStats::fromJson(written), stats);
    }
}

TEST_F(ListeningStatsTest, TotalsSaturateInsteadOfWrapping)
{
    ListeningStats stats;
    stats.totalWords = std::numeric_limits<std::int64_t>::max() - 1;
    stats.totalSeconds = std::numeric_limits<double>::max();
    stats.record(10, std::numeric_limits<double>::max(), kToday, utc);
    EXPECT_EQ(stats.totalWords, std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(std::isfinite(stats.totalSeconds));
    EXPECT_EQ(ListeningStats::fromJson(Json::parse(Json::dump(stats.toJson())).value()), stats);
}
