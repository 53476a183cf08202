/*
 * Reads parsed JSON replies key by key and throws DecodingError at the first value that is missing
 * or has the wrong type, naming the key and the problem. present() treats a null exactly like an
 * absent key: required() turns that into "is missing", while the optional readers return nullopt.
 * The type checks live in text() and integer(), which the required and optional readers share, so
 * both kinds reject the same wrong types.
 */
#include "settings/StrictJson.h"

#include "Json.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sayloft::StrictJson {

namespace {

[[noreturn]] void fail(std::string_view key, const char* problem)
{
    // Example: key name with "is missing" gives the message "name" is missing, with the key in
    // quotes.
    throw DecodingError("\"" + std::string(key) + "\" " + problem);
}

// The value under `key`; nothing when it is missing or null.
const nlohmann::json* present(const nlohmann::json& object, std::string_view key)
{
    const auto it = object.find(key);
    // A null counts as absent, so an optional reader returns nullopt instead of failing on a type.
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view key)
{
    const auto* value = present(object, key);
    if (!value) {
        fail(key, "is missing");
    }
    return *value;
}

QString text(const nlohmann::json& value, std::string_view key)
{
    if (!value.is_string()) {
        fail(key, "is not a string");
    }
    return QString::fromStdString(value.get_ref<const std::string&>());
}

std::int64_t integer(const nlohmann::json& value, std::string_view key)
{
    // The core's reading of whole numbers works on a member; give the value one.
    const auto number = value.is_number() ? Json::integer(nlohmann::json { { "n", value } }, "n") : std::nullopt;
    if (!number) {
        fail(key, "is not a 64-bit whole number");
    }
    return *number;
}

} // namespace

nlohmann::json object(const QByteArray& body)
{
    // The explicit length passes the whole body, whether or not it contains zero bytes.
    auto parsed = Json::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    if (!parsed) {
        throw DecodingError("the reply is not JSON");
    }
    if (!parsed->is_object()) {
        throw DecodingError("the reply is not a JSON object");
    }
    // Moving out of the optional avoids copying the parsed tree.
    return std::move(*parsed);
}

const nlohmann::json& object(const nlohmann::json& value)
{
    if (!value.is_object()) {
        throw DecodingError("an element is not a JSON object");
    }
    return value;
}

QString requiredString(const nlohmann::json& object, std::string_view key)
{
    return text(required(object, key), key);
}

std::optional<QString> optionalString(const nlohmann::json& object, std::string_view key)
{
    const auto* value = present(object, key);
    // A present value of any type other than a string still throws, so an optional key is never
    // silently skipped for having the wrong type.
    return value ? std::optional(text(*value, key)) : std::nullopt;
}

std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key)
{
    return integer(required(object, key), key);
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key)
{
    const auto* value = present(object, key);
    return value ? std::optional(integer(*value, key)) : std::nullopt;
}

std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key)
{
    const auto* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        fail(key, "is not a boolean");
    }
    return value->get<bool>();
}

const nlohmann::json& requiredArray(const nlohmann::json& object, std::string_view key)
{
    const auto& value = required(object, key);
    if (!value.is_array()) {
        fail(key, "is not a list");
    }
    return value;
}

std::optional<std::map<QString, QString>> optionalStringMap(const nlohmann::json& object, std::string_view key)
{
    const auto* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_object()) {
        fail(key, "is not an object");
    }
    std::map<QString, QString> result;
    // Each value must be a string; a failure names the map's key, not the entry's name.
    for (const auto& [name, entry] : value->items()) {
        result.emplace(QString::fromStdString(name), text(entry, key));
    }
    return result;
}

} // namespace sayloft::StrictJson
