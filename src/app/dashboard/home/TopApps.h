#pragma once

#include "settings/ListenEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// The ranking behind the home page's "Most heard this week": words per application over the last
// seven days, largest first. Stateless; computed on the main thread each time the panel is drawn.
namespace TopApps {

// How far back a listen still counts, in seconds (seven days).
inline constexpr double kWindow = 604800.0;
// How many applications the panel lists.
inline constexpr std::size_t kShown = 4;

// One application's total.
struct AppTotal
{
    std::u16string appName;
    std::int64_t words = 0;
    std::optional<std::u16string> bundleID; // that of the first listen met for it (the newest)

    bool operator==(const AppTotal&) const = default;
};

// The totals of the listens dated strictly later than `now` − kWindow (reference seconds), by
// application name, largest first. The sort is stable over the order in which each name was first
// met, so equal totals keep the order of their newest listens. Empty when nothing counts.
std::vector<AppTotal> rank(const std::vector<ListenEntry>& entries, double now);

// The first kShown totals (all of them when fewer).
std::vector<AppTotal> top(const std::vector<ListenEntry>& entries, double now);

// What each row is measured against: the largest total, but at least 1.
std::int64_t scale(const std::vector<AppTotal>& ranked);

} // namespace TopApps
} // namespace sayloft
