#include "NumberSpeech.h"

#include "RegexHelper.h"
#include "UnicodeText.h"

#include <array>

namespace sayloft::NumberSpeech {

namespace {

struct Rewrite
{
    Regex pattern;
    std::u16string_view replacement;
};

// "(1,234.50)" and "($500)" are accounting negatives; "(2020)" and "(1)" are years and list
// numbers, so a plain integer in parentheses keeps its plain reading.
std::u16string readAccountingNegative(std::u16string_view text, const RegexMatch& match)
{
    static const Regex figure(uR"(\d{1,3}(?:,\d{3})+(?:\.\d+)?|\d+\.\d+)");
    const auto leadingSign = match.group(text, 1);
    const auto number = match.group(text, 2);
    const auto trailingSign = match.group(text, 3);
    if (leadingSign.empty() && trailingSign.empty() && !figure.matchesWhole(number)) {
        return std::u16string(match.group(text, 0));
    }
    return std::u16string(u"minus ").append(leadingSign).append(number).append(trailingSign);
}

} // namespace

std::u16string normalize(std::u16string_view text)
{
    if (!Unicode::containsAny(text, Unicode::isNumber)) {
        return std::u16string(text);
    }
    static const std::array<Rewrite, 6> rules = { {
        // A minus sign, hyphen or en dash right before a digit, not after a word character, dot or
        // comma, is a sign: "-5", but not "item-5", "2-3" or "3.5-4". After a closing bracket or a
        // percent sign it separates or spans ("(123)-123-5678", "2%-10%"); after an opening one it
        // is still a sign ("(-5)").
        { Regex(uR"((?<![\w.,)\]%])[\x{2212}\-\x{2013}](?=\d))"), u"minus " },
        // An en or em dash between digits is a range: "5–10".
        { Regex(uR"((?<=\d)\s?[\x{2013}\x{2014}]\s?(?=\d))"), u" to " },
        { Regex(uR"(\x{00B1}\s?)"), u"plus or minus " },
        { Regex(uR"((\d)\s?K\b)"), u"$1 thousand" },
        { Regex(uR"((\d)\s?M\b)"), u"$1 million" },
        { Regex(uR"((\d)\s?(?:B|bn)\b)"), u"$1 billion" },
    } };
    std::u16string result(text);
    for (const auto& rule : rules) {
        result = rule.pattern.replaceAll(result, rule.replacement);
    }
    static const Regex parenthesized(uR"((?<![\w])\((\p{Sc}?)(\d[\d,.]*)(\p{Sc}?)\)(?![\w]))");
    const std::u16string_view current = result;
    return parenthesized.replaceAll(current, [&](const RegexMatch& m) { return readAccountingNegative(current, m); });
}

} // namespace sayloft::NumberSpeech
