#include "Json.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sayloft;

TEST(JsonTest, ReadsFieldsDefensively)
{
    const auto value = Json::parse(R"({"s":"caf\u00e9","n":1.5,"i":3,"f":4.0,"b":true,"big":1e300,"neg":-2})");
    ASSERT_TRUE(value);
    EXPECT_EQ(Json::string(*value, "s"), "caf\xC3\xA9");
    EXPECT_EQ(Json::u16string(*value, "s"), u"caf\u00E9");
    EXPECT_EQ(Json::number(*value, "n"), 1.5);
    EXPECT_EQ(Json::integer(*value, "i"), 3);
    EXPECT_EQ(Json::integer(*value, "f"), 4);
    EXPECT_EQ(Json::integer(*value, "n"), std::nullopt);
    EXPECT_EQ(Json::integer(*value, "big"), std::nullopt);
    EXPECT_EQ(Json::boolean(*value, "b"), true);
    EXPECT_EQ(Json::string(*value, "n"), std::nullopt);
    EXPECT_EQ(Json::number(*value, "missing"), std::nullopt);
    EXPECT_EQ(Json::number(nlohmann::json::array(), "n"), std::nullopt);
}

TEST(JsonTest, CorruptTextIsAbsent)
{
    for (const char* text : { "", "{", "{\"a\":", "nul", "[1,2" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Json::parse(text), std::nullopt);
    }
}

// Objects and arrays in turn, `levels` deep with the outermost counted: {"a":[{"a":[...]}]}.
std::string nested(int levels)
{
    std::string open;
    std::string close;
    for (int level = 0; level < levels; ++level) {
        open += level % 2 == 0 ? "{\"a\":" : "[";
        close.insert(0, level % 2 == 0 ? "}" : "]");
    }
    return open + "1" + close;
}

TEST(JsonTest, TextNestedDeeperThanTheLimitIsAbsent)
{
    const struct
    {
        const char* name;
        std::string text;
        int maxDepth;
        bool isRead;
    } cases[] = {
        { "at the limit", nested(Json::kMaxDepth), Json::kMaxDepth, true },
        { "one level more", nested(Json::kMaxDepth + 1), Json::kMaxDepth, false },
        { "20,000 levels", nested(20000), Json::kMaxDepth, false },
        { "deep after shallow", "[1,{\"b\":2}," + nested(Json::kMaxDepth) + "]", Json::kMaxDepth, false },
        { "brackets inside a string", R"({"a":")" + std::string(1000, '[') + R"("})", Json::kMaxDepth, true },
        { "a limit of the caller's", nested(300), 300, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Json::parse(c.text, c.maxDepth).has_value(), c.isRead);
    }
}

TEST(JsonTest, DumpNeverThrowsAndFiniteOr)
{
    nlohmann::json value = std::string("bad \xFF utf8");
    EXPECT_NO_THROW(Json::dump(value));
    EXPECT_EQ(Json::finiteOr(NAN, 0.0), 0.0);
    EXPECT_EQ(Json::finiteOr(INFINITY, 1.0), 1.0);
    EXPECT_EQ(Json::finiteOr(2.5, 0.0), 2.5);
    EXPECT_EQ(Json::fromU16(u"\U0001F600").get<std::string>(), "\xF0\x9F\x98\x80");
}
