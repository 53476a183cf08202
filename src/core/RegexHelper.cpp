#include "RegexHelper.h"

#include <unicode/regex.h>

namespace sayloft {

std::u16string_view RegexMatch::group(std::u16string_view text, std::size_t i) const
{
    if (i >= groups.size() || !groups[i].isFound()) {
        return {};
    }
    return text.substr(static_cast<std::size_t>(groups[i].location), static_cast<std::size_t>(groups[i].length));
}

struct Regex::Impl
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

icu::UnicodeString alias(std::u16string_view text)
{
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

RegexMatch currentMatch(const icu::RegexMatcher& matcher)
{
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    const int32_t count = matcher.groupCount();
    match.groups.reserve(static_cast<std::size_t>(count) + 1);
    for (int32_t g = 0; g <= count; ++g) {
        const int32_t start = matcher.start(g, status);
        const int32_t end = matcher.end(g, status);
        if (U_FAILURE(status) || start < 0) {
            status = U_ZERO_ERROR;
            match.groups.push_back({});
        } else {
            match.groups.push_back({ start, end - start });
        }
    }
    match.range = match.groups.front();
    return match;
}

} // namespace

Regex::Regex(std::u16string_view pattern, Case caseMode)
    : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    const uint32_t flags = caseMode == Case::Insensitive ? UREGEX_CASE_INSENSITIVE : 0;
    m_impl->pattern.reset(icu::RegexPattern::compile(alias(pattern), flags, parseError, status));
    if (U_FAILURE(status)) {
        m_impl->pattern.reset();
    }
}

Regex::~Regex() = default;

bool Regex::isValid() const
{
    return m_impl->pattern != nullptr;
}

void Regex::forEachMatch(std::u16string_view text, const std::function<bool(const RegexMatch&)>& visit) const
{
    if (!m_impl->pattern) {
        return;
    }
    const auto input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return;
    }
    while (matcher->find(status) && U_SUCCESS(status)) {
        if (!visit(currentMatch(*matcher))) {
            return;
        }
    }
}

bool Regex::contains(std::u16string_view text) const
{
    return firstMatch(text).has_value();
}

bool Regex::matchesWhole(std::u16string_view text) const
{
    if (!m_impl->pattern) {
        return false;
    }
    const auto input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(input, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

std::optional<RegexMatch> Regex::firstMatch(std::u16string_view text, std::int64_t from) const
{
    if (!m_impl->pattern || from < 0 || from > static_cast<std::int64_t>(text.size())) {
        return std::nullopt;
    }
    const auto input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(from, status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return currentMatch(*matcher);
}

std::vector<RegexMatch> Regex::allMatches(std::u16string_view text) const
{
    std::vector<RegexMatch> result;
    forEachMatch(text, [&](const RegexMatch& m) {
        result.push_back(m);
        return true;
    });
    return result;
}

std::u16string Regex::replaceAll(std::u16string_view text, std::u16string_view replacementTemplate) const
{
    if (!m_impl->pattern) {
        return std::u16string(text);
    }
    const auto input = alias(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(m_impl->pattern->matcher(input, status));
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    const icu::UnicodeString result = matcher->replaceAll(alias(replacementTemplate), status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    return std::u16string(result.getBuffer(), static_cast<std::size_t>(result.length()));
}

std::u16string Regex::replaceAll(
    std::u16string_view text, const std::function<std::u16string(const RegexMatch&)>& replacement) const
{
    std::u16string out;
    std::int64_t copied = 0;
    bool any = false;
    forEachMatch(text, [&](const RegexMatch& m) {
        if (!any) {
            out.reserve(text.size());
            any = true;
        }
        out.append(text.substr(static_cast<std::size_t>(copied), static_cast<std::size_t>(m.range.location - copied)));
        out.append(replacement(m));
        copied = m.range.end();
        return true;
    });
    if (!any) {
        return std::u16string(text);
    }
    out.append(text.substr(static_cast<std::size_t>(copied)));
    return out;
}

std::u16string Regex::replaceAllLiteral(std::u16string_view text, std::u16string_view replacement) const
{
    const std::u16string literal(replacement);
    return replaceAll(text, [&](const RegexMatch&) { return literal; });
}

std::u16string Regex::escape(std::u16string_view literal)
{
    // \Q...\E would break on a literal "\E"; quoting every ASCII non-alphanumeric is always safe.
    std::u16string out;
    out.reserve(literal.size() * 2);
    for (char16_t c : literal) {
        const bool plain = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7F;
        if (!plain) {
            out.push_back(u'\\');
        }
        out.push_back(c);
    }
    return out;
}

} // namespace sayloft
