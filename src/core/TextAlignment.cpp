#include "TextAlignment.h"

#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace sayloft::TextAlignment {

namespace {

bool isLetterMarkOrNumber(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

} // namespace

std::u16string normalize(std::u16string_view word)
{
    const auto lower = Unicode::toLower(word);
    std::u16string kept;
    kept.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size();) {
        std::size_t units = 1;
        if (isLetterMarkOrNumber(Unicode::codePointAt(lower, i, &units))) {
            kept.append(lower, i, units);
        }
        i += units;
    }
    // Accessible text often arrives decomposed (NFD) while recognised text is precomposed; compare
    // both in one form.
    return Unicode::toNFC(kept);
}

std::vector<Token> tokenize(std::u16string_view text)
{
    std::vector<Token> tokens;
    TextBreaks breaks(BreakKind::Word, text);
    for (const auto& r : breaks.words()) {
        auto word = normalize(text.substr(static_cast<std::size_t>(r.location), static_cast<std::size_t>(r.length)));
        if (!word.empty()) {
            tokens.push_back({ std::move(word), r.location });
        }
    }
    return tokens;
}

std::optional<std::int64_t> offset(const std::vector<std::u16string>& run, std::u16string_view text, int minimumWords)
{
    std::vector<std::u16string> words;
    for (const auto& w : run) {
        if (auto normalized = normalize(w); !normalized.empty()) {
            words.push_back(std::move(normalized));
        }
    }
    const auto n = words.size();
    if (n == 0) {
        return std::nullopt;
    }
    const auto k = static_cast<std::size_t>(std::clamp<std::int64_t>(minimumWords, 1, static_cast<std::int64_t>(n)));
    const auto tokens = tokenize(text);
    const auto m = tokens.size();
    if (m < k) {
        return std::nullopt;
    }

    std::optional<std::int64_t> found;
    for (std::size_t i = 0; i + k <= m; ++i) {
        const auto compared = std::min(n, m - i);
        if (compared < k) {
            break;
        }
        bool matches = true;
        for (std::size_t j = 0; j < compared && matches; ++j) {
            matches = tokens[i + j].word == words[j];
        }
        if (matches) {
            if (found) {
                return std::nullopt; // ambiguous: the run occurs more than once
            }
            found = tokens[i].offset;
        }
    }
    return found;
}

std::vector<std::int64_t> places(const std::vector<std::u16string>& run, std::u16string_view text)
{
    std::vector<std::u16string> words;
    for (const std::u16string& word : run) {
        if (std::u16string normalized = normalize(word); !normalized.empty())
            words.push_back(std::move(normalized));
    }
    std::vector<std::int64_t> found;
    if (words.empty())
        return found;
    const std::vector<Token> tokens = tokenize(text);
    for (std::size_t i = 0; i + words.size() <= tokens.size(); ++i) {
        const bool here = std::equal(words.begin(), words.end(), tokens.begin() + std::ptrdiff_t(i),
            [](const std::u16string& w, const auto& t) { return w == t.word; });
        if (here)
            found.push_back(tokens[i].offset);
    }
    return found;
}

} // namespace sayloft::TextAlignment
