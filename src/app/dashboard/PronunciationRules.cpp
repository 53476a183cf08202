/*
 * Builds the new rule lists for adding or removing a pronunciation fix as pure functions over
 * copies, leaving storing and signalling to the caller.
 */
#include "dashboard/PronunciationRules.h"

#include "Uuid.h"
#include "settings/SpacesAndTabs.h"

#include <QStringView>

#include <algorithm>

namespace sayloft {

namespace {

std::u16string trimmedSpaces(std::u16string_view text)
{
    // Trims through QString so the same spaces-and-tabs rule as the page's Add button applies.
    return trimmedOfSpacesAndTabs(QString::fromStdU16String(std::u16string(text))).toStdU16String();
}

} // namespace

std::optional<RuleAddition> addRule(
    const std::vector<PronunciationRule>& rules, std::u16string_view word, std::u16string_view sayAs)
{
    std::u16string w = trimmedSpaces(word);
    std::u16string s = trimmedSpaces(sayAs);
    if (w.empty() || s.empty()) {
        return std::nullopt;
    }
    RuleAddition addition;
    const QStringView newWord(w);
    std::copy_if(
        rules.begin(), rules.end(), std::back_inserter(addition.withoutEarlier), [&](const PronunciationRule& rule) {
            // Case-insensitive, so adding "lehigh" to [Lehigh, Other] gives withoutEarlier [Other]
            // and rules [Other, lehigh].
            return QStringView(rule.word).compare(newWord, Qt::CaseInsensitive) != 0;
        });
    addition.rule = PronunciationRule { createUuid(), std::move(w), std::move(s) };
    addition.rules = addition.withoutEarlier;
    addition.rules.push_back(addition.rule);
    return addition;
}

std::vector<PronunciationRule> removeRule(std::vector<PronunciationRule> rules, const std::string& id)
{
    // Every rule with the id goes; an unknown id returns the list unchanged.
    std::erase_if(rules, [&](const PronunciationRule& rule) { return rule.id == id; });
    return rules;
}

} // namespace sayloft
