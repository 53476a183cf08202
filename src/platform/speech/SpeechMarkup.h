#pragma once

#include "UTF16Text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// A text as the speech service is given it: SSML with a mark before each word, so that the service
// reports where its speech stands, word by word. The text is escaped, so that page text holding
// markup ("<audio …>", "&lt;") is read as written and never taken as SSML. Marks are named "w0",
// "w1", … in word order; a word is a run of characters between whitespace. Immutable; any thread.
class SpeechMarkup
{
public:
    explicit SpeechMarkup(std::u16string_view text);

    // The whole document, UTF-8: `<speak>…</speak>`.
    const std::string& ssml() const { return m_ssml; }
    // Each word's place in the original text, in UTF-16 units, in mark order.
    const std::vector<Utf16Range>& words() const { return m_words; }
    // The word a mark names; absent for a name this markup did not write.
    std::optional<Utf16Range> wordOf(std::string_view mark) const;

private:
    std::string m_ssml;
    std::vector<Utf16Range> m_words;
};

} // namespace sayloft
