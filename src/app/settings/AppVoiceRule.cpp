/*
 * Converts per-application voice rules to JSON and back. Each decoder returns either the value or
 * the text of the first error it met. A rule needs string "bundleID" and "appName" values plus a
 * "voice" object that holds exactly one of "apple" or "eleven". A list decodes all or nothing.
 */
#include "settings/AppVoiceRule.h"

#include "Json.h"

#include <nlohmann/json.hpp>

namespace sayloft {

nlohmann::json AppVoiceRule::Voice::toJson() const
{
    // Only Apple voices write their identifier, under "_0"; an Eleven voice writes an empty
    // "eleven" object.
    if (kind == Kind::Apple) {
        return nlohmann::json { { "apple", nlohmann::json { { "_0", identifier } } } };
    }
    return nlohmann::json { { "eleven", nlohmann::json::object() } };
}

std::variant<AppVoiceRule::Voice, std::string> AppVoiceRule::Voice::fromJson(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::string("Expected an object for the voice.");
    }
    const auto apple = value.find("apple");
    const auto eleven = value.find("eleven");
    // The sides are equal when both keys are present or both are absent: {"apple": {...},
    // "eleven": {}} and {} both give kWrongKeyCount.
    if ((apple == value.end()) == (eleven == value.end())) {
        return std::string(kWrongKeyCount);
    }
    if (apple != value.end()) {
        auto identifier = Json::string(*apple, "_0");
        if (!identifier) {
            return std::string("Expected a string under \"_0\" of \"apple\".");
        }
        return Voice::apple(std::move(*identifier));
    }
    // The contents of "eleven" are never read, but they must form an object.
    if (!eleven->is_object()) {
        return std::string("Expected an object under \"eleven\".");
    }
    return Voice::eleven();
}

nlohmann::json AppVoiceRule::toJson() const
{
    return nlohmann::json { { "bundleID", bundleID }, { "appName", appName }, { "voice", voice.toJson() } };
}

std::variant<AppVoiceRule, std::string> AppVoiceRule::fromJson(const nlohmann::json& value)
{
    auto bundleID = Json::string(value, "bundleID");
    auto appName = Json::string(value, "appName");
    if (!bundleID || !appName) {
        return std::string("Expected strings under \"bundleID\" and \"appName\".");
    }
    const auto voiceJson = value.find("voice");
    if (voiceJson == value.end()) {
        return std::string("No value under \"voice\".");
    }
    auto voice = Voice::fromJson(*voiceJson);
    // The voice's error text is passed on unchanged as the rule's error.
    if (auto* error = std::get_if<std::string>(&voice)) {
        return std::move(*error);
    }
    return AppVoiceRule { std::move(*bundleID), std::move(*appName), std::get<Voice>(std::move(voice)) };
}

nlohmann::json AppVoiceRule::toJson(const std::vector<AppVoiceRule>& rules)
{
    auto array = nlohmann::json::array();
    for (const auto& rule : rules) {
        array.push_back(rule.toJson());
    }
    return array;
}

std::optional<std::vector<AppVoiceRule>> AppVoiceRule::listFromJson(const nlohmann::json& value)
{
    // A value that is not an array gives nothing, while an empty array gives an empty list.
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<AppVoiceRule> rules;
    rules.reserve(value.size());
    for (const auto& element : value) {
        auto rule = fromJson(element);
        // One element that fails to decode rejects the whole list, and its error text is dropped.
        if (!std::holds_alternative<AppVoiceRule>(rule)) {
            return std::nullopt;
        }
        rules.push_back(std::get<AppVoiceRule>(std::move(rule)));
    }
    return rules;
}

} // namespace sayloft
