#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

// Which voice reads the text of one application, chosen by the user on the Voices page and looked up
// by the coordinator with the application's desktop-file id. A plain value, identified by bundleID.
struct AppVoiceRule
{
    // The voice of a rule: a system voice with its identifier, or the online voice the settings hold.
    struct Voice
    {
        enum class Kind { Apple, Eleven };

        static Voice apple(std::string identifier) { return { Kind::Apple, std::move(identifier) }; }
        static Voice eleven() { return { Kind::Eleven, {} }; }

        Kind kind = Kind::Eleven;
        std::string identifier; // the system voice identifier (UTF-8); empty for Eleven

        bool operator==(const Voice&) const = default;

        // {"apple": {"_0": identifier}} or {"eleven": {}}.
        nlohmann::json toJson() const;
        // Exactly one of the keys "apple" and "eleven" must be there (other keys are ignored), else
        // the error text is kWrongKeyCount; "apple" needs an object with a string under "_0",
        // "eleven" an object whose contents are not read.
        static std::variant<Voice, std::string> fromJson(const nlohmann::json& value);
    };

    static constexpr const char* kWrongKeyCount = "Invalid number of keys found, expected one.";

    std::string bundleID; // the application's desktop-file id; the rule's identity
    std::string appName; // the name the list shows
    Voice voice;

    bool operator==(const AppVoiceRule&) const = default;

    // {"bundleID": string, "appName": string, "voice": voice}; all three keys required.
    nlohmann::json toJson() const;
    // The rule, or the text of the first decoding error.
    static std::variant<AppVoiceRule, std::string> fromJson(const nlohmann::json& value);

    // A JSON array of rules; nothing when the value is not an array or any element fails to decode.
    static nlohmann::json toJson(const std::vector<AppVoiceRule>& rules);
    static std::optional<std::vector<AppVoiceRule>> listFromJson(const nlohmann::json& value);
};

} // namespace sayloft
