/*
 * Builds a saved highlight's one-line list preview and converts it to and from the stored JSON
 * object. preview() walks the UTF-16 text by code point, then cuts it through
 * composedPrefixLength. fromJson() reads every required key before deciding, so any missing or
 * mistyped key rejects the whole item.
 */
#include "settings/QueueItem.h"

#include "Json.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "Uuid.h"

#include <nlohmann/json.hpp>

namespace sayloft {

namespace {

constexpr std::int64_t kPreviewLength = 140;

} // namespace

std::u16string QueueItem::preview() const
{
    std::u16string collapsed;
    collapsed.reserve(text.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = Unicode::codePointAt(text, i, &units);
        if (Unicode::isWhitespace(c)) {
            // A space is owed only after something was kept, so leading white space vanishes. It
            // is written only before the next kept character, so trailing white space vanishes
            // too. Example: "  a \n b  " becomes "a b".
            pendingSpace = !collapsed.empty();
        } else {
            if (pendingSpace) {
                collapsed += u' ';
                pendingSpace = false;
            }
            // Appends every unit of the code point, so a surrogate pair is never split.
            collapsed.append(text, i, units);
        }
        i += units;
    }
    const auto cut = UTF16Text::composedPrefixLength(collapsed, kPreviewLength);
    // When the prefix covers the whole collapsed text, it is returned without the ellipsis.
    if (cut == UTF16Text::length(collapsed)) {
        return collapsed;
    }
    collapsed.resize(std::size_t(cut));
    return collapsed + u"\u2026";
}

nlohmann::json QueueItem::toJson() const
{
    nlohmann::json object = {
        { "id", id },
        { "date", Json::finiteOr(date, 0.0) },
        { "appName", Json::fromU16(appName) },
        { "text", Json::fromU16(text) },
        { "listened", listened },
    };
    if (bundleID) {
        object["bundleID"] = Json::fromU16(*bundleID);
    }
    return object;
}

std::optional<QueueItem> QueueItem::fromJson(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto storedId = Json::string(value, "id");
    // The stored id goes through canonicalUuid; an id it cannot canonicalise rejects the item like
    // a missing key.
    auto id = storedId ? canonicalUuid(*storedId) : std::nullopt;
    auto date = Json::number(value, "date");
    auto appName = Json::u16string(value, "appName");
    auto text = Json::u16string(value, "text");
    auto listened = Json::boolean(value, "listened");
    if (!id || !date || !appName || !text || !listened) {
        return std::nullopt;
    }
    std::optional<std::u16string> bundleID;
    // A null bundleID reads as absent; any other non-string value rejects the item.
    if (const auto bundle = value.find("bundleID"); bundle != value.end() && !bundle->is_null()) {
        bundleID = Json::u16string(value, "bundleID");
        if (!bundleID) {
            return std::nullopt;
        }
    }
    return QueueItem { std::move(*id), *date, std::move(*appName), std::move(bundleID), std::move(*text), *listened };
}

} // namespace sayloft
