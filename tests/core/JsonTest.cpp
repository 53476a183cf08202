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

TEST(JsonTest, DumpNeverThrowsAndFiniteOr)
{
    nlohmann::json value = std::string("bad \xFF utf8");
    EXPECT_NO_THROW(Json::dump(value));
    EXPECT_EQ(Json::finiteOr(NAN, 0.0), 0.0);
    EXPECT_EQ(Json::finiteOr(INFINITY, 1.0), 1.0);
    EXPECT_EQ(Json::finiteOr(2.5, 0.0), 2.5);
    EXPECT_EQ(Json::fromU16(u"\U0001F600").get<std::string>(), "\xF0\x9F\x98\x80");
}
