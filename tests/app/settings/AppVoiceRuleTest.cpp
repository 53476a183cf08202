/*
 * Tests the JSON form of a per-app voice rule. A rule holds a bundle ID, an app name and a voice,
 * and the voice is either an apple voice with one string identifier under "_0" or an eleven voice
 * stored as an empty object. Encoding is checked against exact text. Voice decoding yields either
 * a Voice or an error message, rule decoding a variant that holds the rule on success, and list
 * decoding an optional vector that is empty as a whole when any element fails.
 */
#include "settings/AppVoiceRule.h"

#include "Json.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sayloft;

namespace {

using Voice = AppVoiceRule::Voice;

// Parses the test's own JSON and records a failure if it is invalid. It then returns a null JSON
// value, so the decoder under test still runs on it.
nlohmann::json parsed(const char* text)
{
    auto json = Json::parse(text);
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(nlohmann::json());
}

} // namespace

TEST(AppVoiceRuleTest, StoredForms)
{
    // The dumped keys come out in alphabetical order (appName, bundleID, voice) because
    // nlohmann::json keeps object keys sorted by default.
    const AppVoiceRule apple { "org.gnome.TextEditor", "Text Editor", Voice::apple("en-us+f3") };
    EXPECT_EQ(Json::dump(apple.toJson()),
        R"({"appName":"Text Editor","bundleID":"org.gnome.TextEditor","voice":{"apple":{"_0":"en-us+f3"}}})");
    const AppVoiceRule eleven { "firefox", "Firefox", Voice::eleven() };
    EXPECT_EQ(Json::dump(eleven.toJson()), R"({"appName":"Firefox","bundleID":"firefox","voice":{"eleven":{}}})");

    // A list of rules encoded and decoded again must come back equal, in the same order.
    const auto list = AppVoiceRule::listFromJson(AppVoiceRule::toJson({ apple, eleven }));
    EXPECT_EQ(list, (std::vector<AppVoiceRule> { apple, eleven }));
}

TEST(AppVoiceRuleTest, VoiceDecoding)
{
    struct Row
    {
        const char* json;
        std::variant<Voice, std::string> expected;
    };
    // The count behind this message covers only the known cases, "apple" and "eleven". {} and
    // {"system":…} have none, and apple plus eleven have two, so all three fail. An unknown extra
    // key such as "other", or extra keys inside the chosen case, are ignored.
    const std::string wrongCount = "Invalid number of keys found, expected one.";
    const std::string noIdentifier = "Expected a string under \"_0\" of \"apple\".";
    const Row rows[] = {
        { R"({"eleven":{}})", Voice::eleven() },
        { R"({"eleven":{"model":"x","_0":"y"}})", Voice::eleven() },
        { R"({"eleven":{},"other":1})", Voice::eleven() },
        { R"({"apple":{"_0":"en-gb"}})", Voice::apple("en-gb") },
        { R"({"apple":{"_0":"","extra":true}})", Voice::apple("") },
        { R"({"apple":{"_0":"en"},"eleven":{}})", wrongCount },
        { R"({})", wrongCount },
        { R"({"system":{"_0":"en"}})", wrongCount },
        { R"({"apple":{}})", noIdentifier },
        { R"({"apple":{"_0":5}})", noIdentifier },
        { R"({"apple":"en"})", noIdentifier },
        { R"({"eleven":null})", std::string("Expected an object under \"eleven\".") },
        { R"({"eleven":[]})", std::string("Expected an object under \"eleven\".") },
        { R"("eleven")", std::string("Expected an object for the voice.") },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(Voice::fromJson(parsed(row.json)), row.expected);
    }
    // The same message is exposed as a constant, so callers can compare against it, and it must
    // stay identical to this text.
    EXPECT_EQ(wrongCount, AppVoiceRule::kWrongKeyCount);
}

TEST(AppVoiceRuleTest, RuleAndListDecoding)
{
    // A rule needs string bundleID and appName plus a voice that decodes. Empty strings pass,
    // extra keys are ignored, and a wrongly typed or missing field refuses the rule.
    const std::pair<const char*, bool> rules[] = {
        { R"({"bundleID":"firefox","appName":"Firefox","voice":{"eleven":{}}})", true },
        { R"({"bundleID":"","appName":"","voice":{"apple":{"_0":"en"}},"extra":1})", true },
        { R"({"appName":"Firefox","voice":{"eleven":{}}})", false },
        { R"({"bundleID":"firefox","voice":{"eleven":{}}})", false },
        { R"({"bundleID":"firefox","appName":"Firefox"})", false },
        { R"({"bundleID":7,"appName":"Firefox","voice":{"eleven":{}}})", false },
        { R"({"bundleID":"firefox","appName":"Firefox","voice":{}})", false },
    };
    for (const auto& [json, decodes] : rules) {
        SCOPED_TRACE(json);
        EXPECT_EQ(std::holds_alternative<AppVoiceRule>(AppVoiceRule::fromJson(parsed(json))), decodes);
    }
    // One bad element fails the whole list.
    EXPECT_EQ(
        AppVoiceRule::listFromJson(parsed(
            R"([{"bundleID":"a","appName":"A","voice":{"eleven":{}}},{"bundleID":"b","appName":"B","voice":{}}])")),
        std::nullopt);
    // A single object in place of an array is refused. An empty array decodes to an empty list,
    // not to nullopt.
    EXPECT_EQ(AppVoiceRule::listFromJson(parsed(R"({"bundleID":"a"})")), std::nullopt);
    EXPECT_EQ(AppVoiceRule::listFromJson(parsed("[]")), std::vector<AppVoiceRule> {});
}
