#pragma once

#include "Pronunciations.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What adding a word to the user's pronunciation fixes gives: the list with the word's earlier
// rules taken out, the list with the new rule appended, and the new rule itself (the one a user
// who shares fixes sends). The Pronunciation page stores both lists in that order.
struct RuleAddition
{
    std::vector<PronunciationRule> withoutEarlier;
    std::vector<PronunciationRule> rules;
    PronunciationRule rule;
};

// Adds the fix "say `word` as `sayAs`": both texts trimmed of spaces and tabs; nothing when either
// is then empty. Every rule whose word equals the new word ignoring case goes; the others keep
// their order; the new rule, with a fresh id and the word's capitals as typed, comes last.
std::optional<RuleAddition> addRule(
    const std::vector<PronunciationRule>& rules, std::u16string_view word, std::u16string_view sayAs);

// `rules` without the rule of this id.
std::vector<PronunciationRule> removeRule(std::vector<PronunciationRule> rules, const std::string& id);

} // namespace sayloft
