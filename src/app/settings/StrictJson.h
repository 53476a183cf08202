#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace sayloft {

// A server reply that does not have the form its reader needs: not JSON, a required key missing or
// null, or a value of another JSON type. The whole reply is then unusable; the text says why.
class DecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reading server replies all or nothing, the way the web clients need them: a required value must
// be there with its type; an optional one may be missing or null, but is never of another type.
// Every function throws DecodingError. Keys not asked for are ignored.
namespace StrictJson {

// The body as a JSON object.
nlohmann::json object(const QByteArray& body);
// The value as a JSON object (an element of a list, say).
const nlohmann::json& object(const nlohmann::json& value);

QString requiredString(const nlohmann::json& object, std::string_view key);
std::optional<QString> optionalString(const nlohmann::json& object, std::string_view key);
// Whole numbers within the 64-bit signed range (a number with a zero fraction counts).
std::int64_t requiredInteger(const nlohmann::json& object, std::string_view key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBoolean(const nlohmann::json& object, std::string_view key);
const nlohmann::json& requiredArray(const nlohmann::json& object, std::string_view key);
// An object whose values are all strings.
std::optional<std::map<QString, QString>> optionalStringMap(const nlohmann::json& object, std::string_view key);

} // namespace StrictJson
} // namespace sayloft
