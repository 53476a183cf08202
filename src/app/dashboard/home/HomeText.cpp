/*
 * Maps the Home page's hours, counts and states to its fixed English strings and works out the
 * width of a most-heard bar; each function is pure and keeps no state.
 */
#include "dashboard/home/HomeText.h"

#include "ui/Format.h"

#include <algorithm>

namespace sayloft::HomeText {

QString greeting(int hour)
{
    // Hours 5 to 11 and 12 to 16 get their own greetings; anything else, 17 to 4 or a value out of
    // range, falls through to the evening.
    if (hour >= 5 && hour <= 11) {
        return QStringLiteral("Good morning");
    }
    if (hour >= 12 && hour <= 16) {
        return QStringLiteral("Good afternoon");
    }
    return QStringLiteral("Good evening");
}

QString streakText(std::int64_t streak)
{
    if (streak <= 0) {
        return QStringLiteral("No streak yet");
    }
    return QString::number(streak) + QStringLiteral("-day streak");
}

bool isStreakAccented(std::int64_t streak)
{
    return streak >= 1;
}

std::optional<QString> paceText(std::optional<std::int64_t> wordsPerMinute)
{
    if (!wordsPerMinute) {
        return std::nullopt;
    }
    return QString::number(*wordsPerMinute) + QStringLiteral(" words a minute");
}

QString totalAccessibleName(std::int64_t totalWords)
{
    return QString::number(totalWords) + QStringLiteral(" words listened");
}

QString playTitle(std::size_t unlistened, bool queuePlaying)
{
    if (queuePlaying) {
        return QStringLiteral("Playing…");
    }
    if (unlistened == 1) {
        return QStringLiteral("Play it");
    }
    return QStringLiteral("Play all ") + QString::number(unlistened);
}

double topAppBarWidth(double areaWidth, std::int64_t total, std::int64_t scale)
{
    // A scale of zero or less counts as 1 so the division is defined; an area 240 wide with total
    // 300 and scale 600 gives 120, and the floor of 4 keeps a tiny share visible.
    const double share = static_cast<double>(total) / static_cast<double>(std::max<std::int64_t>(scale, 1));
    return std::max(areaWidth * share, 4.0);
}

} // namespace sayloft::HomeText
