#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sayloft {

// One finished reading in the listening history: where and how much was heard, never the text.
// A plain value, equal when every field is equal; identified by `id`.
struct ListenEntry
{
    std::string id; // upper-case UUID
    double date = 0.0; // when the reading took place, in reference seconds
    std::u16string appName;
    std::int64_t words = 0; // words heard
    double seconds = 0.0; // seconds of speech heard
    bool wasSelection = false; // a highlight rather than a reading from the pointer
    std::optional<std::u16string> bundleID; // the application's desktop-file id, when it has one

    bool operator==(const ListenEntry&) const = default;

    // The stored form: {"id", "date", "appName", "words", "seconds", "wasSelection", "bundleID" (only
    // when there is one)}.
    nlohmann::json toJson() const;
    // Nothing when a required key is missing or of another type; the id is read in either case.
    static std::optional<ListenEntry> fromJson(const nlohmann::json& value);
};

} // namespace sayloft
