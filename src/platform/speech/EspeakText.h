#pragma once

#include "UTF16Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// A text as espeak-ng reads it: UTF-8, plus where each of its code points begins in the UTF-16
// original, so that espeak-ng's word positions (1-based, counted in code points) map back to UTF-16
// ranges. A lone surrogate becomes U+FFFD, still one code point for one unit. Immutable; any thread.
class EspeakText
{
public:
    explicit EspeakText(std::u16string_view text);

    const std::string& utf8() const { return m_utf8; }
    std::int64_t codePointCount() const { return static_cast<std::int64_t>(m_starts.size()) - 1; }

    // The UTF-16 range of `length` code points from the 1-based code point `position`, cut at the
    // text's end; absent when `position` lies outside the text.
    std::optional<Utf16Range> range(std::int64_t position, std::int64_t length) const;

private:
    std::string m_utf8;
    std::vector<std::int64_t> m_starts; // per code point, then the text's length
};

} // namespace sayloft
