#include "TextSegmenter.h"

#include "NumberSpeech.h"
#include "Pronunciations.h"
#include "SentenceBoundaries.h"
#include "SpeechCleanup.h"
#include "TextBreaks.h"
#include "UTF16Text.h"
#include "UnicodeText.h"

#include <array>
#include <functional>
#include <set>

namespace sayloft::TextSegmenter {

namespace {

using WordSet = std::set<std::u16string, std::less<>>;

// Words after which a hyphen at a line end belongs to the word ("self-" "aware" stays "self-aware").
const WordSet& compoundPrefixes()
{
    static const WordSet words = { u"self", u"well", u"non", u"co", u"anti", u"pre", u"post", u"multi", u"ex", u"long",
        u"high", u"low", u"full", u"half", u"cross", u"open", u"short", u"one", u"two", u"three", u"four", u"five",
        u"real", u"state", u"end", u"user", u"first", u"second", u"third", u"all", u"semi", u"sub", u"inter", u"over" };
    return words;
}

constexpr std::u16string_view kTerminalPunctuation = u".!?:;\u2026\"\u201D\u2019)]";

// Preferred places to cut a long sentence, best first: each of these characters followed by a space
// ("; ", ": ", ", ", "\u2014 ", "\u2013 "). The cut falls after the character, before its space.
constexpr std::u16string_view kCutMarks = u";:,\u2014\u2013";

// Places to cut the first utterance of a reading; the earliest wins and stays with the head.
constexpr std::array<std::u16string_view, 5> kLeadMarks = { u", ", u"; ", u": ", u" \u2014 ", u" \u2013 " };

bool isInvisible(char32_t c)
{
    return c == 0x00AD || c == 0x200B || c == 0xFEFF;
}

std::int64_t len(std::u16string_view text)
{
    return UTF16Text::length(text);
}

std::u16string_view slice(std::u16string_view text, std::int64_t from, std::int64_t to)
{
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// Start of the run of letters that ends at `end`, walking back whole characters (a letter with its
// combining marks is one letter); `end` itself when the character before it is no letter. Only
// the run is scanned, so joining stays linear however long the paragraph has grown.
std::size_t letterRunStart(std::u16string_view text, std::size_t end)
{
    TextBreaks graphemes(BreakKind::Grapheme, text.substr(0, end));
    auto start = static_cast<std::int64_t>(end);
    while (start > 0) {
        const auto before = graphemes.preceding(start);
        if (before == TextBreaks::kDone
            || !Unicode::isLetter(Unicode::codePointAt(text, static_cast<std::size_t>(before)))) {
            break;
        }
        start = before;
    }
    return static_cast<std::size_t>(start);
}

// Joins in place, so that a paragraph of many wrapped lines is built in linear time.
void appendWrappedLine(std::u16string& previous, std::u16string_view next)
{
    if (previous.size() >= 2 && previous.back() == u'-' && SentenceBoundaries::startsWithLowercase(next)) {
        const auto hyphen = previous.size() - 1;
        const auto runStart = letterRunStart(previous, hyphen);
        if (runStart < hyphen) {
            const auto word = Unicode::toLower(std::u16string_view(previous).substr(runStart, hyphen - runStart));
            if (!compoundPrefixes().contains(word)) {
                previous.pop_back();
            }
            previous += next;
            return;
        }
    }
    previous += u' ';
    previous += next;
}

// Where to cut a non-empty rest longer than max (which may be 0 or negative): always a character
// boundary greater than 0, so each pass takes at least one character.
std::int64_t findCut(std::u16string_view rest, std::int64_t max, TextBreaks& graphemes)
{
    if (max >= 2) {
        // The last place of each mark that lies wholly within the limit and starts beyond a third of
        // it, found in one backward pass: only those count, the best mark first.
        std::array<std::int64_t, kCutMarks.size()> last {};
        std::size_t missing = kCutMarks.size();
        for (auto p = std::min(max, len(rest)) - 2; p > max / 3 && missing > 0; --p) {
            if (rest[static_cast<std::size_t>(p) + 1] != u' ') {
                continue;
            }
            const auto mark = kCutMarks.find(rest[static_cast<std::size_t>(p)]);
            if (mark != std::u16string_view::npos && last[mark] == 0) {
                last[mark] = p;
                --missing;
            }
        }
        for (const auto p : last) {
            if (p > 0 && graphemes.isBoundary(p + 1)) {
                return p + 1;
            }
        }
        // Below 2 no space can lie inside the limit after position 0.
        for (auto p = std::min(max, len(rest)) - 1; p > 0; --p) {
            if (Unicode::isSpaceOrTab(rest[static_cast<std::size_t>(p)]) && graphemes.isBoundary(p)) {
                return p;
            }
        }
    }
    if (max >= 1) {
        if (const auto cut = UTF16Text::snapDown(max, rest); cut > 0) {
            return cut;
        }
    }
    const auto firstEnd = graphemes.following(0);
    return firstEnd == TextBreaks::kDone ? len(rest) : firstEnd;
}

// The earliest lead mark inside [min, windowEnd) whose end is a character boundary; its end, or -1.
std::int64_t earliestLeadCut(std::u16string_view text, std::int64_t min, std::int64_t windowEnd)
{
    TextBreaks graphemes(BreakKind::Grapheme, text);
    const auto window = text.substr(0, static_cast<std::size_t>(std::max<std::int64_t>(windowEnd, 0)));
    std::int64_t best = -1;
    for (const auto mark : kLeadMarks) {
        auto from = static_cast<std::size_t>(std::max<std::int64_t>(min, 0));
        while (true) {
            const auto p = window.find(mark, from);
            if (p == std::u16string_view::npos) {
                break;
            }
            const auto end = static_cast<std::int64_t>(p + mark.size());
            if (best >= 0 && end >= best) {
                break;
            }
            if (graphemes.isBoundary(end)) {
                best = end;
                break;
            }
            from = p + 1;
        }
    }
    return best;
}

} // namespace

std::u16string_view terminalPunctuation()
{
    return kTerminalPunctuation;
}

bool endsWithTerminalPunctuation(std::u16string_view text)
{
    if (text.empty() || kTerminalPunctuation.find(text.back()) == std::u16string_view::npos) {
        return false;
    }
    // The mark must be a character of its own, not the end of a longer cluster.
    TextBreaks graphemes(BreakKind::Grapheme, text);
    return graphemes.isBoundary(len(text) - 1);
}

std::u16string joinWrappedLines(std::u16string_view previous, std::u16string_view next)
{
    std::u16string joined(previous);
    appendWrappedLine(joined, next);
    return joined;
}

std::vector<std::u16string> paragraphs(std::u16string_view text)
{
    std::vector<std::u16string> result;
    std::u16string current;
    bool hasCurrent = false;

    const auto takeLine = [&](std::u16string_view raw) {
        const auto line = Unicode::trimSpacesAndTabs(raw);
        if (line.empty()) {
            if (hasCurrent) {
                result.push_back(std::move(current));
                current.clear();
                hasCurrent = false;
            }
        } else if (!hasCurrent) {
            current.assign(line);
            hasCurrent = true;
        } else if (!endsWithTerminalPunctuation(current) && SentenceBoundaries::startsWithLowercase(line)) {
            appendWrappedLine(current, line);
        } else {
            result.push_back(std::move(current));
            current.assign(line);
        }
    };

    // Every newline character is a single UTF-16 unit, and a carriage return with a line feed is one break.
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!Unicode::isNewline(text[i])) {
            continue;
        }
        takeLine(text.substr(lineStart, i - lineStart));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
        lineStart = i + 1;
    }
    takeLine(text.substr(std::min(lineStart, text.size())));
    if (hasCurrent) {
        result.push_back(std::move(current));
    }
    return result;
}

std::vector<Utf16Range> sentenceRanges(std::u16string_view text)
{
    return SentenceBoundaries::ranges(text);
}

std::vector<std::u16string> sentences(std::u16string_view paragraph)
{
    std::vector<std::u16string> result;
    for (const auto& range : sentenceRanges(paragraph)) {
        const auto sentence = UTF16Text::substring(paragraph, range);
        if (!sentence) {
            continue;
        }
        if (const auto trimmed = Unicode::trimWhitespaceAndNewlines(*sentence); !trimmed.empty()) {
            result.emplace_back(trimmed);
        }
    }
    return result;
}

std::vector<std::u16string> splitLong(std::u16string_view sentence, std::int64_t maxUTF16)
{
    if (len(sentence) <= maxUTF16) {
        if (sentence.empty()) {
            return {};
        }
        return { std::u16string(sentence) };
    }
    std::vector<std::u16string> pieces;
    auto rest = sentence;
    // An empty rest is longer than a negative limit, yet has nothing left to cut.
    while (!rest.empty() && len(rest) > maxUTF16) {
        // Boundaries are those of the rest as a text of its own, as the pieces will be spoken.
        TextBreaks graphemes(BreakKind::Grapheme, rest);
        const auto cut = findCut(rest, maxUTF16, graphemes);
        if (const auto piece = Unicode::trimSpacesAndTabs(slice(rest, 0, cut)); !piece.empty()) {
            pieces.emplace_back(piece);
        }
        rest = Unicode::trimSpacesAndTabs(rest.substr(static_cast<std::size_t>(cut)));
    }
    if (!rest.empty()) {
        pieces.emplace_back(rest);
    }
    return pieces;
}

std::u16string speechNormalized(std::u16string_view piece)
{
    // Invisible characters go first, so one between two spaces does not split their run.
    std::u16string folded;
    folded.reserve(piece.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < piece.size();) {
        std::size_t units = 1;
        const auto c = Unicode::codePointAt(piece, i, &units);
        const auto at = i;
        i += units;
        if (isInvisible(c)) {
            continue;
        }
        if (c < 0x80 ? (c == u' ' || (c >= u'\t' && c <= u'\r')) : Unicode::isWhitespace(c)) {
            pendingSpace = !folded.empty();
            continue;
        }
        if (pendingSpace) {
            folded += u' ';
            pendingSpace = false;
        }
        folded.append(piece.substr(at, units));
    }
    std::u16string text(Unicode::trimSpacesAndTabs(folded));

    text = SpeechCleanup::clean(text);
    text = NumberSpeech::normalize(text);
    if (!text.empty() && Pronunciations::hasRules()) {
        text = Pronunciations::apply(text);
    }
    while (!text.empty() && SentenceBoundaries::kBullets.find(text.front()) != std::u16string_view::npos) {
        text = std::u16string(Unicode::trimSpacesAndTabs(std::u16string_view(text).substr(1)));
    }
    return text;
}

std::vector<SpeechChunk> chunks(std::u16string_view blockText, int blockIndex, std::int64_t maxUTF16)
{
    std::vector<SpeechChunk> result;
    // Reference markers go before the text is cut, so a marker never stands alone in a piece and
    // chunk texts match what is spoken.
    std::u16string withoutMarkers;
    if (SpeechCleanup::enabled() && blockText.find(u'[') != std::u16string_view::npos) {
        withoutMarkers = SpeechCleanup::removingReferenceMarkers(blockText);
        blockText = withoutMarkers;
    }
    int paragraphIndex = 0;
    for (const auto& paragraph : paragraphs(blockText)) {
        for (const auto& sentence : sentences(paragraph)) {
            for (auto& piece : splitLong(sentence, maxUTF16)) {
                auto spoken = speechNormalized(piece);
                if (!spoken.empty()) {
                    result.push_back({ std::move(piece), std::move(spoken), blockIndex, paragraphIndex });
                }
            }
        }
        ++paragraphIndex;
    }
    return result;
}

std::vector<SpeechChunk> chunks(const std::vector<ReadingBlock>& blocks, std::int64_t maxUTF16)
{
    std::vector<SpeechChunk> result;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto blockChunks = chunks(blocks[i].text, static_cast<int>(i), maxUTF16);
        result.insert(
            result.end(), std::make_move_iterator(blockChunks.begin()), std::make_move_iterator(blockChunks.end()));
    }
    return result;
}

std::vector<SpeechChunk> splitLeading(const SpeechChunk& chunk, std::int64_t maxUTF16, std::int64_t minUTF16)
{
    const std::u16string_view text = chunk.text;
    const auto length = len(text);
    if (length <= maxUTF16) {
        return { chunk };
    }
    const auto cut = earliestLeadCut(text, minUTF16, std::min(maxUTF16, length));
    if (cut < 0 || cut >= length - minUTF16) {
        return { chunk };
    }
    const auto head = Unicode::trimSpacesAndTabs(slice(text, 0, cut));
    const auto tail = Unicode::trimSpacesAndTabs(slice(text, cut, length));
    auto headSpoken = speechNormalized(head);
    auto tailSpoken = speechNormalized(tail);
    // A head of only emoji and punctuation (or such a tail) would hand the engine an empty utterance.
    if (headSpoken.empty() || tailSpoken.empty()) {
        return { chunk };
    }
    return { SpeechChunk { std::u16string(head), std::move(headSpoken), chunk.blockIndex, chunk.paragraphIndex },
        SpeechChunk { std::u16string(tail), std::move(tailSpoken), chunk.blockIndex, chunk.paragraphIndex } };
}

} // namespace sayloft::TextSegmenter
