#include "Pronunciations.h"

#include "Json.h"
#include "RegexHelper.h"
#include "TextBreaks.h"
#include "UnicodeText.h"
#include "Uuid.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <queue>
#include <unicode/uchar.h>
#include <unordered_map>
#include <unordered_set>

namespace sayloft {

nlohmann::json toJson(const PronunciationRule& rule)
{
    return nlohmann::json { { "id", rule.id }, { "word", Json::fromU16(rule.word) },
        { "sayAs", Json::fromU16(rule.sayAs) } };
}

std::optional<PronunciationRule> pronunciationRuleFromJson(const nlohmann::json& value)
{
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto id = Json::string(value, "id");
    auto word = Json::u16string(value, "word");
    auto sayAs = Json::u16string(value, "sayAs");
    if (!id || !isUuid(*id) || !word || !sayAs) {
        return std::nullopt;
    }
    std::transform(
        id->begin(), id->end(), id->begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return PronunciationRule { std::move(*id), std::move(*word), std::move(*sayAs) };
}

nlohmann::json toJson(const std::vector<PronunciationRule>& rules)
{
    auto array = nlohmann::json::array();
    for (const auto& rule : rules) {
        array.push_back(toJson(rule));
    }
    return array;
}

std::optional<std::vector<PronunciationRule>> pronunciationRulesFromJson(const nlohmann::json& value)
{
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<PronunciationRule> rules;
    rules.reserve(value.size());
    for (const auto& element : value) {
        auto rule = pronunciationRuleFromJson(element);
        if (!rule) {
            return std::nullopt;
        }
        rules.push_back(std::move(*rule));
    }
    return rules;
}

namespace Pronunciations {

namespace {

// One rule ready to apply. The pattern finds the word literally, ignoring case; the whole-word test
// (no letter or number on either side) is made by hand around each match, because compiling the
// same test into thousands of case-insensitive patterns costs far more than the check itself.
struct CompiledRule
{
    std::unique_ptr<Regex> pattern;
    std::u16string sayAs;
    // The first key run of the case-folded word (see forEachKeyRun). The rule can only match where
    // this run stands as a whole key run in the folded text, so texts without it skip the rule.
    // Empty for words without one ("&"): those are always tried.
    std::u16string key;
};

// Looks keys up by view, so that a text's runs need no string of their own.
struct KeyHash
{
    using is_transparent = void;
    std::size_t operator()(std::u16string_view key) const { return std::hash<std::u16string_view> {}(key); }
};

// An immutable compiled rule set. Published whole, so a reader never sees half an assignment.
struct CompiledRules
{
    std::vector<PronunciationRule> rules; // as assigned
    std::vector<CompiledRule> compiled; // in application order: longest word first
    // Rule indices by key, ascending.
    std::unordered_map<std::u16string, std::vector<std::uint32_t>, KeyHash, std::equal_to<>> byKey;
    std::vector<std::uint32_t> unkeyed;
};

using Snapshot = std::shared_ptr<const CompiledRules>;

// The published set. Readers copy the pointer under the lock and work on their copy, which stays
// alive (shared ownership) while a newer set is published; the lock is held only for the copy.
class PublishedRules
{
public:
    Snapshot load() const
    {
        std::lock_guard lock(m_mutex);
        return m_current;
    }
    void store(Snapshot next)
    {
        std::lock_guard lock(m_mutex);
        m_current.swap(next);
        // The old set is freed after the lock is released, by whichever holder lets go of it last.
    }

private:
    mutable std::mutex m_mutex;
    Snapshot m_current = std::make_shared<const CompiledRules>();
};

PublishedRules& published()
{
    static PublishedRules rules;
    return rules;
}

// Whether a code point of case-folded text ends a key run. The rule patterns compare texts under full
// case folding, which can turn a letter into a letter and a combining mark ("\u01F0" folds to "j" and
// U+030C, and "J" with U+030C matches it), so runs are taken from the folded text, where both
// spellings agree. A match stands between characters that are neither letters nor numbers, and
// every such character folds to code points that end a run here: all of them are neither letters nor
// numbers themselves, except the fold of the combining subscript iota U+0345, the letter iota, which
// therefore ends runs too. A key run is thus always whole in the folded text wherever the word matches.
bool endsKeyRun(char32_t folded)
{
    return folded == U'\u03B9' || !Unicode::isLetterOrNumberCategory(folded);
}

// Calls fn for every maximal key run of a case-folded text; fn returns false to stop.
template <typename Fn> void forEachKeyRun(std::u16string_view folded, Fn fn)
{
    std::size_t start = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t units = 1;
        const bool inKey = !endsKeyRun(Unicode::codePointAt(folded, i, &units));
        if (inKey && !inRun) {
            start = i;
            inRun = true;
        } else if (!inKey && inRun) {
            if (!fn(folded.substr(start, i - start))) {
                return;
            }
            inRun = false;
        }
        i += units;
    }
    if (inRun) {
        fn(folded.substr(start));
    }
}

std::u16string firstRunKey(std::u16string_view word)
{
    std::u16string key;
    forEachKeyRun(Unicode::foldCase(word), [&](std::u16string_view run) {
        key = run;
        return false;
    });
    return key;
}

std::size_t characterCount(std::u16string_view text)
{
    TextBreaks breaks(BreakKind::Grapheme, text);
    return breaks.segments().size();
}

Snapshot compile(std::vector<PronunciationRule> rules)
{
    struct Pending
    {
        std::u16string_view word;
        std::u16string_view sayAs;
        std::size_t length;
    };
    std::vector<Pending> pending;
    pending.reserve(rules.size());
    for (const auto& rule : rules) {
        const auto word = Unicode::trimSpacesAndTabs(rule.word);
        const auto sayAs = Unicode::trimSpacesAndTabs(rule.sayAs);
        if (!word.empty() && !sayAs.empty()) {
            pending.push_back({ word, sayAs, characterCount(word) });
        }
    }
    std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) { return a.length > b.length; });

    auto set = std::make_shared<CompiledRules>();
    set->compiled.reserve(pending.size());
    for (const auto& p : pending) {
        // Escaped whole: a word is never read as regular-expression syntax.
        auto pattern = std::make_unique<Regex>(Regex::escape(p.word), Regex::Case::Insensitive);
        if (!pattern->isValid()) {
            continue;
        }
        const auto index = static_cast<std::uint32_t>(set->compiled.size());
        auto key = firstRunKey(p.word);
        if (key.empty()) {
            set->unkeyed.push_back(index);
        } else {
            set->byKey[key].push_back(index);
        }
        set->compiled.push_back({ std::move(pattern), std::u16string(p.sayAs), std::move(key) });
    }
    set->rules = std::move(rules);
    return set;
}

bool isWordBoundaryBefore(std::u16string_view text, std::size_t offset)
{
    return offset == 0 || !Unicode::isLetterOrNumberCategory(Unicode::codePointBefore(text, offset));
}

bool isWordBoundaryAfter(std::u16string_view text, std::size_t offset)
{
    return offset >= text.size() || !Unicode::isLetterOrNumberCategory(Unicode::codePointAt(text, offset));
}

// Replaces every whole-word match, left to right and non-overlapping, with the spoken form as
// written (no template expansion). Nothing when the rule does not match.
std::optional<std::u16string> replaceWholeWords(const CompiledRule& rule, std::u16string_view text)
{
    std::u16string out;
    std::size_t copied = 0;
    std::size_t from = 0;
    bool replaced = false;
    while (from <= text.size()) {
        const auto match = rule.pattern->firstMatch(text, static_cast<std::int64_t>(from));
        if (!match || match->range.length == 0) {
            break;
        }
        const auto start = static_cast<std::size_t>(match->range.location);
        const auto end = static_cast<std::size_t>(match->range.end());
        if (isWordBoundaryBefore(text, start) && isWordBoundaryAfter(text, end)) {
            out.append(text.substr(copied, start - copied)).append(rule.sayAs);
            copied = end;
            from = end;
            replaced = true;
        } else {
            // Part of a longer word here; a whole-word match may still start inside this one.
            std::size_t units = 1;
            Unicode::codePointAt(text, start, &units);
            from = start + units;
        }
    }
    if (!replaced) {
        return std::nullopt;
    }
    out.append(text.substr(copied));
    return out;
}

std::u16string applyCompiled(const CompiledRules& set, std::u16string_view text)
{
    if (set.compiled.empty() || text.empty()) {
        return std::u16string(text);
    }
    const std::size_t limit = 4 * text.size() + 256;

    // Only rules whose key run occurs in the text can match, but a rule's spoken form may bring in
    // runs for later rules, so candidates are queued as their keys appear and still run in order.
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> candidates;
    std::unordered_set<const std::vector<std::uint32_t>*> seenKeys;
    auto admitRuns = [&](std::u16string_view source, std::int64_t after) {
        forEachKeyRun(Unicode::foldCase(source), [&](std::u16string_view run) {
            const auto found = set.byKey.find(run);
            if (found != set.byKey.end() && seenKeys.insert(&found->second).second) {
                for (const auto index : found->second) {
                    if (static_cast<std::int64_t>(index) > after) {
                        candidates.push(index);
                    }
                }
            }
            return true;
        });
    };
    admitRuns(text, -1);
    for (const auto index : set.unkeyed) {
        candidates.push(index);
    }

    std::u16string current(text);
    while (!candidates.empty()) {
        const auto index = candidates.top();
        candidates.pop();
        const auto& rule = set.compiled[index];
        auto replaced = replaceWholeWords(rule, current);
        if (!replaced) {
            continue;
        }
        if (replaced->size() > limit) {
            break; // rules that keep growing the text (a shared list built to do so) stop here
        }
        current = std::move(*replaced);
        admitRuns(rule.sayAs, index);
    }
    return current;
}

bool hasControlCharacter(std::u16string_view text)
{
    return Unicode::containsAny(text, [](char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; });
}

bool isAcceptableSharedRule(const PronunciationRule& rule)
{
    return rule.word.size() <= kMaxSharedWordLength && rule.sayAs.size() <= kMaxSharedSayAsLength
        && !hasControlCharacter(rule.word) && !hasControlCharacter(rule.sayAs);
}

} // namespace

std::vector<PronunciationRule> rules()
{
    return published().load()->rules;
}

void setRules(std::vector<PronunciationRule> rules)
{
    published().store(compile(std::move(rules)));
}

bool hasRules()
{
    return !published().load()->compiled.empty();
}

std::vector<PronunciationRule> combined(
    const std::vector<PronunciationRule>& userRules, const std::vector<PronunciationRule>& sharedRules)
{
    std::vector<PronunciationRule> result = userRules;
    std::unordered_set<std::u16string> userWords;
    for (const auto& rule : userRules) {
        userWords.insert(Unicode::toLower(rule.word));
    }
    for (const auto& rule : sharedRules) {
        if (isAcceptableSharedRule(rule) && !userWords.contains(Unicode::toLower(rule.word))) {
            result.push_back(rule);
        }
    }
    return result;
}

std::u16string apply(std::u16string_view text)
{
    const Snapshot set = published().load();
    return applyCompiled(*set, text);
}

std::u16string apply(std::u16string_view text, const std::vector<PronunciationRule>& rules)
{
    if (text.empty() || rules.empty()) {
        return std::u16string(text);
    }
    return applyCompiled(*compile(rules), text);
}

} // namespace Pronunciations
} // namespace sayloft
