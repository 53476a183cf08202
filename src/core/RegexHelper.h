#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UTF16Text.h"

namespace sayloft {

// One match: the whole range and each capture group's range (kNotFound when the group did not take part).
struct RegexMatch
{
    Utf16Range range;
    std::vector<Utf16Range> groups; // groups[0] is the whole match

    std::u16string_view group(std::u16string_view text, std::size_t i) const;
};

// A regular expression in ICU syntax, compiled once. Keep instances in function-local statics
// (or other long-lived owners) and share them: every call makes its own matcher, so a Regex is
// safe to use from several threads at once. All offsets are UTF-16 units.
class Regex
{
public:
    enum class Case { Sensitive, Insensitive };

    // An invalid pattern gives a Regex that matches nothing; isValid() tells.
    explicit Regex(std::u16string_view pattern, Case caseMode = Case::Sensitive);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    bool isValid() const;

    bool contains(std::u16string_view text) const;
    // Whether the whole text matches.
    bool matchesWhole(std::u16string_view text) const;
    std::optional<RegexMatch> firstMatch(std::u16string_view text, std::int64_t from = 0) const;
    // Every non-overlapping match, left to right.
    std::vector<RegexMatch> allMatches(std::u16string_view text) const;
    // Calls visit for each match left to right; visit returns false to stop early.
    void forEachMatch(std::u16string_view text, const std::function<bool(const RegexMatch&)>& visit) const;

    // Replace every non-overlapping match; the template expands "$1" (and "\$" for a dollar).
    std::u16string replaceAll(std::u16string_view text, std::u16string_view replacementTemplate) const;
    // Replace every match with the replacement exactly as given (no template expansion).
    std::u16string replaceAllLiteral(std::u16string_view text, std::u16string_view replacement) const;
    // Replace every match with what the function makes of it.
    std::u16string replaceAll(
        std::u16string_view text, const std::function<std::u16string(const RegexMatch&)>& replacement) const;

    // The literal text quoted so that it matches only itself.
    static std::u16string escape(std::u16string_view literal);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft
