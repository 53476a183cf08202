#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

class QLocale;

namespace sayloft {

// The texts of the Home page that follow a rule: the greeting, the hero's facts and labels, the
// history's word counts and the up-next button. Counts shown to the user carry the locale's
// grouping; streak days, words a minute and accessibility labels use plain digits. Main thread.
namespace HomeText {

// "Good morning" 5–11, "Good afternoon" 12–16, "Good evening" otherwise (hour 0–23).
QString greeting(int hour);

// "No streak yet", "1-day streak", "<n>-day streak"; the line is accented from one day on.
QString streakText(std::int64_t streak);
bool isStreakAccented(std::int64_t streak);

// "<w> words a minute"; nothing while no average pace is known (20 s or less listened in all).
std::optional<QString> paceText(std::optional<std::int64_t> wordsPerMinute);

// The total's accessibility label: plain digits, then " words listened".
QString totalAccessibleName(std::int64_t totalWords);

// The up-next play button: "Playing…" while the queue plays, else "Play it" for one unlistened
// highlight and "Play all <n>" for more.
QString playTitle(std::size_t unlistened, bool queuePlaying);

// The width of a most-heard bar in a bar area `areaWidth` wide: total ÷ scale of it, at least 4.
double topAppBarWidth(double areaWidth, std::int64_t total, std::int64_t scale);

} // namespace HomeText
} // namespace sayloft
