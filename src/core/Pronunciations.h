#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// One pronunciation fix: every whole-word occurrence of `word`, in any letter case, is spoken as
// `sayAs`. Both texts are kept exactly as given; trimming happens when rules are compiled.
struct PronunciationRule
{
    std::string id; // upper-case UUID text
    std::u16string word;
    std::u16string sayAs;

    bool operator==(const PronunciationRule&) const = default;
};

// JSON form: {"id": UUID text, "word": string, "sayAs": string}. Decoding needs all three keys with
// the right types (and a UUID in "id"); anything else yields nothing. Other keys are ignored.
nlohmann::json toJson(const PronunciationRule& rule);
std::optional<PronunciationRule> pronunciationRuleFromJson(const nlohmann::json& value);
// A JSON array of rules; nothing when the value is not an array or any element fails to decode.
nlohmann::json toJson(const std::vector<PronunciationRule>& rules);
std::optional<std::vector<PronunciationRule>> pronunciationRulesFromJson(const nlohmann::json& value);

// The process-wide pronunciation rules and the operation that applies them to spoken text.
// The rule set is compiled once per assignment and published as one immutable snapshot, so any
// thread may apply rules while another assigns a new list.
namespace Pronunciations {

// The list as last assigned, unchanged (untrimmed, unsorted); empty at start.
std::vector<PronunciationRule> rules();
// Stores the whole list and publishes its compiled form.
void setRules(std::vector<PronunciationRule> rules);
// Whether the published compiled set holds at least one rule.
bool hasRules();

// The list to assign: the user's rules in their order, then the shared rules whose lower-cased word
// no user rule has. Shared rules come from the network, so one whose word is longer than
// kMaxSharedWordLength or whose spoken form is longer than kMaxSharedSayAsLength UTF-16 units, or
// that holds a control character, is left out.
inline constexpr std::size_t kMaxSharedWordLength = 64;
inline constexpr std::size_t kMaxSharedSayAsLength = 128;
std::vector<PronunciationRule> combined(
    const std::vector<PronunciationRule>& userRules, const std::vector<PronunciationRule>& sharedRules);

// The text with the published rules applied: whole words, ignoring case, longest word first, each
// rule seeing the previous rules' output. A text never grows past 4 × its length + 256 units: once a
// rule would pass that bound, it and the later rules are skipped for this text.
std::u16string apply(std::u16string_view text);
// The same with the given list, compiled for this call only; the published rules are not touched.
std::u16string apply(std::u16string_view text, const std::vector<PronunciationRule>& rules);

} // namespace Pronunciations
} // namespace sayloft
