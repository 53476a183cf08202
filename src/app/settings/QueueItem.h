#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace sayloft {

// One saved highlight in the queue: a piece of text taken from another application, to be read
// later. A plain value, equal when every field is equal; identified by `id`.
struct QueueItem
{
    std::string id; // upper-case UUID
    double date = 0.0; // when it was saved, in reference seconds
    std::u16string appName; // display name of the application the text came from
    std::optional<std::u16string> bundleID; // that application's desktop-file id, when it has one
    std::u16string text; // the saved text, whole
    bool listened = false; // read to its end from the queue

    bool operator==(const QueueItem&) const = default;

    // The text on one line for lists: white-space runs collapsed to one space, ends trimmed, cut
    // after 140 user-perceived characters with "…" appended.
    std::u16string preview() const;

    // The stored form: {"id", "date", "appName", "bundleID" (only when there is one), "text", "listened"}.
    nlohmann::json toJson() const;
    // Nothing when a required key is missing or of another type; the id is read in either case.
    static std::optional<QueueItem> fromJson(const nlohmann::json& value);
};

} // namespace sayloft
