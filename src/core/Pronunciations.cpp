#include "Pronunciations.h"

#include <nlohmann/json.hpp>

namespace sayloft {

nlohmann::json toJson(const PronunciationRule& rule)
{
    return nlohmann::json { { "id", rule.id } };
}

std::optional<PronunciationRule> pronunciationRuleFromJson(const nlohmann::json&)
{
    return std::nullopt;
}

nlohmann::json toJson(const std::vector<PronunciationRule>&)
{
    return nlohmann::json::array();
}

std::optional<std::vector<PronunciationRule>> pronunciationRulesFromJson(const nlohmann::json&)
{
    return std::nullopt;
}

namespace Pronunciations {

std::vector<PronunciationRule> rules()
{
    return {};
}

void setRules(std::vector<PronunciationRule>) { }

bool hasRules()
{
    return false;
}

std::vector<PronunciationRule> combined(
    const std::vector<PronunciationRule>& userRules, const std::vector<PronunciationRule>&)
{
    return userRules;
}

std::u16string apply(std::u16string_view text)
{
    return std::u16string(text);
}

std::u16string apply(std::u16string_view text, const std::vector<PronunciationRule>&)
{
    return std::u16string(text);
}

} // namespace Pronunciations
} // namespace sayloft
