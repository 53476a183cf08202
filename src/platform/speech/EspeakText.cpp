/*
 * Converts UTF-16 text to UTF-8 in one pass while recording, for each code point, where it starts
 * in UTF-16 units. range() uses that table to turn a 1-based code point span back into a UTF-16
 * range.
 */
#include "speech/EspeakText.h"

#include <algorithm>

namespace sayloft {

namespace {

// Encodes by value range into one to four bytes, e.g. U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

EspeakText::EspeakText(std::u16string_view text)
{
    m_utf8.reserve(text.size());
    m_starts.reserve(text.size() + 1);
    std::int64_t i = 0;
    const auto length = UTF16Text::length(text);
    while (i < length) {
        m_starts.push_back(i);
        const std::int64_t units = UTF16Text::codePointLength(text, i);
        const char16_t unit = text[static_cast<std::size_t>(i)];
        char32_t c = unit;
        if (units == 2) {
            const char16_t trail = text[static_cast<std::size_t>(i + 1)];
            // Joins a surrogate pair, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(trail) - 0xDC00);
        } else if (UTF16Text::isLeadSurrogate(unit) || UTF16Text::isTrailSurrogate(unit)) {
            // A surrogate not taken as part of a pair becomes U+FFFD, so no surrogate is encoded
            // into the UTF-8.
            c = 0xFFFD;
        }
        appendUtf8(m_utf8, c);
        i += units;
    }
    m_starts.push_back(length);
}

std::optional<Utf16Range> EspeakText::range(std::int64_t position, std::int64_t length) const
{
    // Positions count from 1; zero or a position past the text gives no range.
    if (position < 1 || position > codePointCount())
        return std::nullopt;
    const std::int64_t first = position - 1;
    // Clamping keeps the end in the table, e.g. position 3 and length 10 over 4 code points ends
    // at entry 4, the end entry.
    const std::int64_t last = first + std::clamp<std::int64_t>(length, 0, codePointCount() - first);
    const auto start = m_starts[static_cast<std::size_t>(first)];
    return Utf16Range { start, m_starts[static_cast<std::size_t>(last)] - start };
}

} // namespace sayloft
