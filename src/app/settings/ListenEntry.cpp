/*
 * Converts one listening-history entry to and from its stored JSON object. toJson writes
 * non-finite numbers as 0 so the object stays valid JSON. fromJson rejects the whole entry when
 * any required key is missing or of the wrong type, and it normalizes the id through
 * canonicalUuid.
 */
#include "settings/ListenEntry.h"

#include "Json.h"
#include "Uuid.h"

#include <nlohmann/json.hpp>

namespace sayloft {

nlohmann::json ListenEntry::toJson() const
{
    nlohmann::json object = {
        { "id", id },
        { "date", Json::finiteOr(date, 0.0) },
        { "appName", Json::fromU16(appName) },
        { "words", words },
        { "seconds", Json::finiteOr(seconds, 0.0) },
        { "wasSelection", wasSelection },
    };
    if (bundleID) {
        object["bundleID"] = Json::fromU16(*bundleID);
    }
    return object;
}

std::optional<ListenEntry> ListenEntry::fromJson(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto storedId = Json::string(value, "id");
    // An id that canonicalUuid cannot read makes the entry invalid, just like a missing one.
    auto id = storedId ? canonicalUuid(*storedId) : std::nullopt;
    const auto date = Json::number(value, "date");
    auto appName = Json::u16string(value, "appName");
    const auto words = Json::integer(value, "words");
    const auto seconds = Json::number(value, "seconds");
    const auto wasSelection = Json::boolean(value, "wasSelection");
    if (!id || !date || !appName || !words || !seconds || !wasSelection) {
        return std::nullopt;
    }
    std::optional<std::u16string> bundleID;
    // A missing or null bundleID means none, but a present non-string value rejects the entry.
    if (const auto bundle = value.find("bundleID"); bundle != value.end() && !bundle->is_null()) {
        bundleID = Json::u16string(value, "bundleID");
        if (!bundleID) {
            return std::nullopt;
        }
    }
    return ListenEntry { std::move(*id), *date, std::move(*appName), *words, *seconds, *wasSelection,
        std::move(bundleID) };
}

} // namespace sayloft
