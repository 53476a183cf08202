/*
 * Builds the SSML by walking the text one code point at a time: each whitespace code point becomes
 * one space, and each word is written as a mark named by its index followed by its escaped text.
 * The word's UTF-16 range is stored at that same index, so wordOf() turns a reported mark name
 * back into a range by parsing its number.
 */
#include "speech/SpeechMarkup.h"

#include "UnicodeText.h"

#include <charconv>

namespace sayloft {

namespace {

// XML's five special characters as entities; characters XML 1.0 forbids (controls other than tab,
// line feed and carriage return, lone surrogates) become spaces, so the document always parses.
void appendEscaped(std::string& out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t units = 1;
        const char32_t c = Unicode::codePointAt(text, i, &units);
        const bool forbidden = (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0xD800 && c <= 0xDFFF)
            || c == 0xFFFE || c == 0xFFFF;
        switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        case U'"':
            out += "&quot;";
            break;
        case U'\'':
            out += "&apos;";
            break;
        default:
            // A forbidden code point becomes one space; any other is re-encoded from its own
            // UTF-16 units, so a surrogate pair becomes one four-byte UTF-8 sequence.
            out += forbidden ? std::string(" ") : Unicode::toUtf8(text.substr(i, units));
        }
        i += units;
    }
}

} // namespace

SpeechMarkup::SpeechMarkup(std::u16string_view text)
{
    m_ssml = "<speak>";
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t units = 1;
        const char32_t c = Unicode::codePointAt(text, i, &units);
        if (Unicode::isWhitespace(c)) {
            // One space per whitespace code point: runs keep their length but lose their kind, so
            // a line break or tab reaches the document as a plain space.
            m_ssml += ' ';
            i += units;
            continue;
        }
        std::size_t end = i;
        while (end < text.size()) {
            std::size_t wordUnits = 1;
            if (Unicode::isWhitespace(Unicode::codePointAt(text, end, &wordUnits)))
                break;
            end += wordUnits;
        }
        // Named by the count before this word is added, so mark "wn" matches m_words[n]: the first
        // word is "w0".
        m_ssml += "<mark name=\"w" + std::to_string(m_words.size()) + "\"/>";
        appendEscaped(m_ssml, text.substr(i, end - i));
        // The range counts in the original text, so escaping never shifts it.
        m_words.push_back({ static_cast<std::int64_t>(i), static_cast<std::int64_t>(end - i) });
        i = end;
    }
    m_ssml += "</speak>";
}

std::optional<Utf16Range> SpeechMarkup::wordOf(std::string_view mark) const
{
    // A name must be "w" followed by at least one character.
    if (mark.size() < 2 || mark.front() != 'w')
        return std::nullopt;
    std::size_t index = 0;
    const char* last = mark.data() + mark.size();
    const auto [end, error] = std::from_chars(mark.data() + 1, last, index);
    // from_chars rejects signs and spaces; trailing text ("w3x") or an index past the words ("w7"
    // with five words) gives nothing, while leading zeros parse, so "w03" names word 3.
    if (error != std::errc() || end != last || index >= m_words.size())
        return std::nullopt;
    return m_words[index];
}

} // namespace sayloft
