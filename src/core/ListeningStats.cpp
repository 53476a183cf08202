#include "ListeningStats.h"

#include "Calendar.h"
#include "Json.h"
#include "NumberConversion.h"
#include "UnicodeText.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <limits>

namespace sayloft {

namespace {

std::string dayKey(const ReferenceDate::CivilDay& day)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year, day.month, day.day);
    return text;
}

} // namespace

void ListeningStats::record(std::int64_t words, double seconds, double at, const Calendar& calendar)
{
    // Infinite seconds would be written as null and the stored value would no longer read back.
    const double usableSeconds = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
    if (words <= 0 && usableSeconds <= 0.0) {
        return;
    }
    const std::int64_t usableWords = words > 0 ? words : 0;
    // Counts only grow; a sum past the largest count stays there instead of wrapping.
    totalWords = saturatingAdd(totalWords, usableWords);
    const double sum = totalSeconds + usableSeconds;
    totalSeconds = std::isfinite(sum) ? sum : std::numeric_limits<double>::max();

    const ReferenceDate::CivilDay day = calendar.dayOf(at);
    auto& dayWords = dailyWords[dayKey(day)];
    dayWords = saturatingAdd(dayWords, usableWords);

    if (dailyWords.size() > kMaxDays) {
        const auto cutoff = Calendar::addingDays(day, -static_cast<std::int64_t>(kMaxDays)).value_or(day);
        dailyWords.erase(dailyWords.begin(), dailyWords.lower_bound(dayKey(cutoff)));
    }
}

std::int64_t ListeningStats::words(double on, const Calendar& calendar) const
{
    const auto it = dailyWords.find(dayKey(calendar.dayOf(on)));
    return it == dailyWords.end() ? 0 : it->second;
}

std::int64_t ListeningStats::currentStreak(double today, const Calendar& calendar) const
{
    const auto hasWords = [this](const ReferenceDate::CivilDay& day) {
        const auto it = dailyWords.find(dayKey(day));
        return it != dailyWords.end() && it->second >= 1;
    };
    std::optional<ReferenceDate::CivilDay> day = calendar.dayOf(today);
    if (!hasWords(*day)) {
        // Nothing heard yet today does not break the streak.
        day = Calendar::addingDays(*day, -1);
    }
    std::int64_t streak = 0;
    while (day && hasWords(*day)) {
        ++streak;
        day = Calendar::addingDays(*day, -1);
    }
    return streak;
}

std::vector<ListeningStats::Day> ListeningStats::recentDays(int count, double today, const Calendar& calendar) const
{
    std::vector<Day> days;
    const ReferenceDate::CivilDay todayDay = calendar.dayOf(today);
    for (std::int64_t offset = static_cast<std::int64_t>(count) - 1; offset >= 0; --offset) {
        const auto day = Calendar::addingDays(todayDay, -offset);
        const auto start = day ? calendar.startOf(*day) : std::nullopt;
        if (!start) {
            continue;
        }
        const auto it = dailyWords.find(dayKey(*day));
        days.push_back({ *start, it == dailyWords.end() ? 0 : it->second });
    }
    return days;
}

std::int64_t ListeningStats::countWords(std::u16string_view text)
{
    std::int64_t count = 0;
    bool pieceCounts = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = Unicode::codePointAt(text, i, &units);
        i += units;
        if (Unicode::isWhitespace(c)) {
            count += pieceCounts ? 1 : 0;
            pieceCounts = false;
            continue;
        }
        pieceCounts = pieceCounts || Unicode::isLetterOrNumber(c);
    }
    return count + (pieceCounts ? 1 : 0);
}

nlohmann::json ListeningStats::toJson() const
{
    nlohmann::json days = nlohmann::json::object();
    for (const auto& [key, count] : dailyWords) {
        days[key] = count;
    }
    return { { "totalWords", totalWords }, { "totalSeconds", Json::finiteOr(totalSeconds, 0.0) },
        { "dailyWords", days } };
}

std::optional<ListeningStats> ListeningStats::fromJson(const nlohmann::json& value)
{
    const auto words = Json::integer(value, "totalWords");
    const auto seconds = Json::number(value, "totalSeconds");
    if (!words || *words < 0 || !seconds || *seconds < 0.0) {
        return std::nullopt;
    }
    const auto daysIt = value.find("dailyWords");
    if (daysIt == value.end() || !daysIt->is_object()) {
        return std::nullopt;
    }
    ListeningStats stats;
    stats.totalWords = *words;
    stats.totalSeconds = *seconds;
    const auto& days = *daysIt;
    for (auto it = days.begin(); it != days.end(); ++it) {
        const auto count = Json::integer(days, it.key());
        if (!count || *count < 0) {
            return std::nullopt;
        }
        stats.dailyWords.emplace(it.key(), *count);
    }
    return stats;
}

} // namespace sayloft
