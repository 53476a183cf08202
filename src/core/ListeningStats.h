#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class Calendar;

// The listening history reduced to numbers: words and seconds in all, and words per calendar day.
// It never holds any text. Also owns the one rule by which the program counts words.
// A plain value, used on the main thread by the stats store and the dashboard.
struct ListeningStats
{
    // The user-defaults key the stats store keeps the JSON form under.
    static constexpr std::string_view kDefaultsKey = "listeningStats";
    // Days kept before old ones are pruned, so the stored value stays small.
    static constexpr std::size_t kMaxDays = 400;

    std::int64_t totalWords = 0;
    double totalSeconds = 0.0;
    // Day key "YYYY-MM-DD" (so text order is date order) to words listened that day.
    std::map<std::string, std::int64_t> dailyWords;

    bool operator==(const ListeningStats&) const = default;

    // One day of recentDays: the day's first moment (reference seconds) and its words.
    struct Day
    {
        double date = 0.0;
        std::int64_t words = 0;
        bool operator==(const Day&) const = default;
    };

    // Adds one listening at the moment `at` (reference seconds). Negative words count as 0; seconds
    // that are negative or not finite count as 0; nothing is recorded when both are nothing.
    void record(std::int64_t words, double seconds, double at, const Calendar& calendar);
    // Words recorded for the day the moment falls on; 0 when none.
    std::int64_t words(double on, const Calendar& calendar) const;
    // Consecutive days with words, ending today, or yesterday while nothing was heard today yet.
    std::int64_t currentStreak(double today, const Calendar& calendar) const;
    // The last `count` days up to today, oldest first, with 0 for days without entries.
    std::vector<Day> recentDays(int count, double today, const Calendar& calendar) const;

    // Pieces between white space that hold at least one letter or number. UTF-16 text.
    static std::int64_t countWords(std::u16string_view text);

    // The stored form: {"totalWords": int, "totalSeconds": number, "dailyWords": {day key: int}}.
    nlohmann::json toJson() const;
    // Absent unless all three keys are there with counts of 0 or more and finite seconds.
    static std::optional<ListeningStats> fromJson(const nlohmann::json& value);
};

} // namespace sayloft
