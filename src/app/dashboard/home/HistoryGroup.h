#pragma once

#include "settings/ListenEntry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QTimeZone;

namespace sayloft {

// One line of the listening history: consecutive listens of one application, of one kind, on one
// day and close in time, folded together. Identified by the id of its first (newest) listen.
// A plain value; made on the main thread while the home page is drawn.
struct HistoryGroup
{
    // What the home page passes as the gap: a quarter of an hour, in seconds.
    static constexpr double kDefaultGap = 900.0;

    std::string id; // the first listen's id
    std::u16string appName; // shared by all its listens
    std::optional<std::u16string> bundleID; // the first listen's
    bool wasSelection = false; // shared by all its listens
    std::int64_t count = 1; // listens folded in, at least 1
    std::int64_t words = 0; // their words added up
    double date = 0.0; // the first listen's date, reference seconds
    double earliest = 0.0; // the last folded listen's date, reference seconds

    bool operator==(const HistoryGroup&) const = default;

    // Folds `entries` in the order given. A listen joins only the last group made so far, and only
    // when its application name (exactly) and kind match, it falls on the same day in `timeZone` as
    // the group's `earliest`, and `earliest` minus its date is less than `gap` seconds (a NaN is not
    // less). Groups come back in the order they were started.
    static std::vector<HistoryGroup> group(
        const std::vector<ListenEntry>& entries, double gap, const QTimeZone& timeZone);
};

} // namespace sayloft
