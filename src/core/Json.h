#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace sayloft {

// Reading stored JSON defensively: a wrong type or a missing key is "absent", never an exception,
// so a corrupt or partial stored value falls back to defaults instead of taking the program down.
namespace Json {

// The deepest nesting of arrays and objects, the outermost counted, that parse() accepts: far
// deeper than anything the program stores or a server answers, and shallow enough that code which
// walks a value recursively never runs out of stack.
inline constexpr int kMaxDepth = 64;

// Parses UTF-8 text; nothing when it is not valid JSON or nests deeper than `maxDepth`. A text
// that nests too deep is refused while it is read, so no deep value is ever built. Every JSON
// that comes from disk or a server goes through here with the default limit.
std::optional<nlohmann::json> parse(std::string_view text, int maxDepth = kMaxDepth);

std::optional<std::string> string(const nlohmann::json& object, std::string_view key);
std::optional<std::u16string> u16string(const nlohmann::json& object, std::string_view key);
// Finite numbers only: NaN and infinities are absent.
std::optional<double> number(const nlohmann::json& object, std::string_view key);
// Integral numbers within the range of int64 (a finite double with no fraction counts).
std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key);
std::optional<bool> boolean(const nlohmann::json& object, std::string_view key);

// A JSON string value from UTF-16 text.
nlohmann::json fromU16(std::u16string_view text);

// Writes compactly; invalid UTF-8 in strings is replaced rather than throwing.
std::string dump(const nlohmann::json& value);

// A number safe to store: non-finite becomes the fallback.
inline double finiteOr(double value, double fallback)
{
    return value - value == 0.0 ? value : fallback;
}

} // namespace Json
} // namespace sayloft
