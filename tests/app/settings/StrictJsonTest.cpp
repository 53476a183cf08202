/*
 * Tests the StrictJson readers, which read a value of one JSON type under a key and throw
 * DecodingError when a required key is missing or null or when the value has another type, and
 * object(), which accepts only a JSON object as a body. A table of cases puts each value under "v"
 * of a small object and runs one reader on it, expecting either the value read or the throw.
 */
#include "settings/StrictJson.h"

#include "HttpTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace sayloft {
namespace {

using namespace StrictJson;

// Each reader against one value under "v": what it reads, or that it throws.
TEST(StrictJson, RequiredAndOptionalValuesKeepTheirTypes)
{
    // Wraps the value text as {"v":<value>,"other":1}; for "5" that is {"v":5,"other":1}, and the
    // extra key shows a reader looks only at its own.
    const auto read = [](const char* value, const std::function<void(const nlohmann::json&)>& reader) {
        const auto object = nlohmann::json::parse(std::string("{\"v\":") + value + ",\"other\":1}");
        reader(object);
    };
    // -9007199254740993 is one past 2^53 in magnitude, which a double cannot hold exactly, so its
    // equality shows integers are kept as 64-bit; 3.0 reads as 3, while 1.5 and
    // 9223372036854775808, which is 2^63, throw.
    const struct
    {
        const char* name;
        const char* value; // JSON text; "missing" leaves the key out
        std::function<void(const nlohmann::json&)> reader;
        bool throws;
    } cases[] = {
        { "string", R"("é😀")", [](const auto& o) { EXPECT_EQ(requiredString(o, "v"), QStringLiteral("é😀")); }, false },
        { "string from a number", "5", [](const auto& o) { requiredString(o, "v"); }, true },
        { "required null", "null", [](const auto& o) { requiredString(o, "v"); }, true },
        { "optional null", "null", [](const auto& o) { EXPECT_EQ(optionalString(o, "v"), std::nullopt); }, false },
        { "optional of another type", "true", [](const auto& o) { optionalString(o, "v"); }, true },
        { "integer", "-9007199254740993", [](const auto& o) { EXPECT_EQ(requiredInteger(o, "v"), -9007199254740993); },
            false },
        { "integer with a zero fraction", "3.0", [](const auto& o) { EXPECT_EQ(optionalInteger(o, "v"), 3); }, false },
        { "fraction", "1.5", [](const auto& o) { requiredInteger(o, "v"); }, true },
        { "past 64 bits", "9223372036854775808", [](const auto& o) { requiredInteger(o, "v"); }, true },
        { "integer from text", R"("3")", [](const auto& o) { optionalInteger(o, "v"); }, true },
        { "boolean", "false", [](const auto& o) { EXPECT_EQ(optionalBoolean(o, "v"), false); }, false },
        { "boolean from a number", "0", [](const auto& o) { optionalBoolean(o, "v"); }, true },
        { "array", "[1,2]", [](const auto& o) { EXPECT_EQ(requiredArray(o, "v").size(), 2u); }, false },
        { "array from an object", "{}", [](const auto& o) { requiredArray(o, "v"); }, true },
        { "string map", R"({"a":"b"})",
            [](const auto& o) {
                // The map reader yields QString keys and values; one non-string value anywhere in
                // the object makes the whole read throw.
                EXPECT_EQ(optionalStringMap(o, "v"), (std::map<QString, QString> { { "a", "b" } }));
            },
            false },
        { "map with a number", R"({"a":"b","c":1})", [](const auto& o) { optionalStringMap(o, "v"); }, true },
    };
    // Cases expecting a value run their own EXPECT_EQ inside the reader; EXPECT_NO_THROW around it
    // also fails the case if a DecodingError escapes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_THROW(read(c.value, c.reader), DecodingError);
        } else {
            EXPECT_NO_THROW(read(c.value, c.reader));
        }
    }
    // With the key missing, a required read throws while an optional read gives nullopt, the same
    // as for a null value.
    EXPECT_THROW(requiredString(nlohmann::json::object(), "v"), DecodingError) << "missing";
    EXPECT_EQ(optionalString(nlohmann::json::object(), "v"), std::nullopt);
}

TEST(StrictJson, ABodyMustBeAJsonObject)
{
    // A valid object body is parsed and returned, so its members can be read directly.
    EXPECT_EQ(object(QByteArray(R"({"a":1})")).at("a"), 1);
    // An empty body, an array, a bare string, a truncated object and markup all throw, whether
    // parsing fails or succeeds with a non-object.
    for (const char* body : { "", "[]", "\"text\"", "{\"a\":", "<html>" }) {
        SCOPED_TRACE(body);
        EXPECT_THROW(object(QByteArray(body)), DecodingError);
    }
    // The overload taking an already parsed json applies the same object-only rule.
    EXPECT_THROW(object(nlohmann::json::array()), DecodingError);
}

} // namespace
} // namespace sayloft
