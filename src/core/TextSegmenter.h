#pragma once

#include "ReadingRecords.h"
#include "UTF16Text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// One utterance: its text as found in the block (after reference markers were removed), the same
// text prepared for speech, the position of its block in the caller's block list and the position
// of its paragraph among the block's paragraphs (the utterances of one paragraph are consecutive).
struct SpeechChunk
{
    std::u16string text;
    std::u16string spokenText;
    int blockIndex = 0;
    int paragraphIndex = 0;

    bool operator==(const SpeechChunk&) const = default;
};

// Cuts the text of a reading block into utterances: paragraphs, then sentences, then pieces no
// longer than a UTF-16 limit, each with its spoken form. Stateless and safe on any thread; the
// spoken form reads the speech clean-up switch and the pronunciation rules, which their owners
// change on the main thread. All lengths and offsets are UTF-16 code units, and no cut ever falls
// inside a user-perceived character (surrogate pair, combining sequence, emoji sequence).
namespace TextSegmenter {

// The paragraphs of a text, each trimmed and non-empty: a blank line ends a paragraph, and a line
// that starts in lower case after a line without closing punctuation is joined to it as a wrapped line.
std::vector<std::u16string> paragraphs(std::u16string_view text);

// A wrapped line joined to the text before it: a hyphen at a line end is dropped ("exam-" "ple"),
// kept after a compound prefix ("well-" "known"); otherwise the two are joined with one space.
std::u16string joinWrappedLines(std::u16string_view previous, std::u16string_view next);

// The eleven characters that end a line's sentence: . ! ? : ; … " ” ’ ) ]
std::u16string_view terminalPunctuation();
// Whether the text's last user-perceived character is one of terminalPunctuation().
bool endsWithTerminalPunctuation(std::u16string_view text);

// The sentences of a text as UTF-16 ranges in text order, covering the whole text with each
// sentence's trailing spaces and line break: SentenceBoundaries::ranges.
std::vector<Utf16Range> sentenceRanges(std::u16string_view text);

// The sentences of a paragraph, trimmed of white space and line breaks, empty ones dropped.
std::vector<std::u16string> sentences(std::u16string_view paragraph);

// A sentence cut into pieces of at most maxUTF16 units, preferably after "; ", ": ", ", ", "— "
// or "– " beyond the first third of the limit, else before the last space or tab, else at the
// last user-perceived character boundary within the limit. Always makes progress, even when a
// single character is longer than the limit: a limit below 1 gives one character per piece.
std::vector<std::u16string> splitLong(std::u16string_view sentence, std::int64_t maxUTF16);

// What the speech engine is given for a piece: invisible characters dropped, white space folded,
// cleaned for speech, numbers rewritten, pronunciation rules applied, leading bullets removed.
// May be empty.
std::u16string speechNormalized(std::u16string_view piece);

// The utterances of one block, in order; pieces whose spoken form is empty give no chunk.
std::vector<SpeechChunk> chunks(std::u16string_view blockText, int blockIndex, std::int64_t maxUTF16);
// The utterances of every block in order, each block's index being its position in the list.
std::vector<SpeechChunk> chunks(const std::vector<ReadingBlock>& blocks, std::int64_t maxUTF16);

// The first chunk of a reading cut in two at the earliest ", ", "; ", ": ", " — " or " – " that
// lies between minUTF16 and maxUTF16 and leaves more than minUTF16 units after it, so that speech
// can start sooner. The chunk comes back unchanged when it is not longer than maxUTF16, when no
// such mark exists, or when either half would have nothing to speak.
std::vector<SpeechChunk> splitLeading(const SpeechChunk& chunk, std::int64_t maxUTF16, std::int64_t minUTF16);

} // namespace TextSegmenter
} // namespace sayloft
