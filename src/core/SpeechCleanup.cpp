#include "SpeechCleanup.h"

#include "RegexHelper.h"
#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <unicode/uchar.h>

namespace sayloft::SpeechCleanup {

namespace {

std::atomic<bool> g_enabled { true };

// Characters whose presence means the text may hold markup and must take the slow path.
constexpr std::u16string_view kMarkupHints = u"*_#>|`-~=:[";

// Mathematics, per mille, degrees and primes are read, so the filter keeps them.
constexpr std::array<std::u16string_view, 31> kKeepMath = {
    u"+",
    u"=",
    u"<",
    u">",
    u"\u00D7",
    u"\u00F7",
    u"\u00B1",
    u"\u2264",
    u"\u2265",
    u"\u2260",
    u"\u2248",
    u"\u221E",
    u"\u221A",
    u"\u2212",
    u"\u2211",
    u"\u220F",
    u"\u222B",
    u"\u2206",
    u"\u2202",
    u"\u2208",
    u"\u2209",
    u"\u2282",
    u"\u222A",
    u"\u2229",
    u"\u2200",
    u"\u2203",
    u"%",
    u"\u2030",
    u"\u00B0",
    u"\u2032",
    u"\u2033",
};

// Bullets, daggers, pilcrows, bars and the like: punctuation nobody wants read out.
constexpr std::array<std::u16string_view, 15> kDecorative = {
    u"\u2022",
    u"\u2023",
    u"\u25E6",
    u"\u2219",
    u"\u00B7",
    u"\u2043",
    u"\u203B",
    u"\u2756",
    u"\u00B6",
    u"\u2020",
    u"\u2021",
    u"\u2042",
    u"|",
    u"\u00A6",
    u"`",
};

// The bracketed reference markers of encyclopaedias and papers: "[12]", "[3–5]", "[a]", "[edit]".
constexpr std::u16string_view kReferenceMarker
    = uR"(\[(?:\d{1,3}(?:[,\x{2013}-]\d{1,3})*|[a-z]|citation needed|edit|note \d+|clarification needed)\])";

template <std::size_t N> bool isIn(const std::array<std::u16string_view, N>& set, std::u16string_view character)
{
    for (const auto& member : set) {
        if (member == character) {
            return true;
        }
    }
    return false;
}

bool isEmojiPresentationScalar(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION) || c == 0x20E3 || c == 0xFE0F;
}

bool isDroppedCategory(char32_t c)
{
    constexpr uint32_t dropped = U_GC_SM_MASK | U_GC_SK_MASK | U_GC_SO_MASK | U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK
        | U_GC_CO_MASK | U_GC_CN_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & dropped) != 0;
}

// Runs fn on each user-perceived character of the text.
template <typename Fn> void forEachCharacter(std::u16string_view text, Fn fn)
{
    TextBreaks breaks(BreakKind::Grapheme, text);
    std::int64_t start = breaks.first();
    if (start == TextBreaks::kDone) {
        return;
    }
    for (std::int64_t end = breaks.next(); end != TextBreaks::kDone; start = end, end = breaks.next()) {
        if (!fn(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)))) {
            return;
        }
    }
}

bool needsCleaning(std::u16string_view text)
{
    bool needed = false;
    forEachCharacter(text, [&](std::u16string_view character) {
        needed = (character.size() == 1 && kMarkupHints.find(character.front()) != std::u16string_view::npos)
            || !keep(character);
        return !needed;
    });
    return needed;
}

std::u16string replaceMarkdown(std::u16string text)
{
    struct Rewrite
    {
        Regex pattern;
        std::u16string_view replacement;
    };
    static const std::array<Rewrite, 9> markdown = { {
        { Regex(uR"(\*\*(.+?)\*\*)"), u"$1" }, // bold with asterisks
        { Regex(uR"(__(.+?)__)"), u"$1" }, // bold with underscores
        { Regex(uR"((?<![\w*])\*(?=\S)([^*\n]+?)(?<=\S)\*(?![\w*]))"), u"$1" }, // italic with single asterisks
        { Regex(uR"((?m)^\s{0,3}#{1,6}\s+)"), u"" }, // heading marks
        { Regex(uR"((?m)^\s{0,3}>\s+)"), u"" }, // quote marks
        { Regex(uR"((?m)^\s{0,3}[-*+]\s+(?=\S))"), u"" }, // list bullets
        // Runs of three or more of one symbol: divider lines, "!!!"; never dots, so "..." stays.
        { Regex(uR"(([^\w\s.])\1{2,})"), u" " }, { Regex(kReferenceMarker, Regex::Case::Insensitive), u"" },
        { Regex(uR"((?<=[\p{L}\p{N}])_(?=[\p{L}\p{N}]))"), u" " }, // snake_case
    } };
    for (const auto& rewrite : markdown) {
        text = rewrite.pattern.replaceAll(text, rewrite.replacement);
    }
    return text;
}

// "| a | b |" is read "a, b"; a single bar is left to the character filter.
std::u16string replacePipeTable(std::u16string text)
{
    if (std::count(text.begin(), text.end(), u'|') < 2) {
        return text;
    }
    constexpr std::u16string_view edge = u"| \t";
    const auto first = text.find_first_not_of(edge);
    if (first == std::u16string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(edge);
    text = text.substr(first, last - first + 1);
    static const Regex pipeTable(uR"(\s*\|\s*)");
    return pipeTable.replaceAll(text, u", ");
}

std::u16string filterCharacters(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    // Whether the last character appended is white space, judged by its first scalar like every
    // character test here: a space that carries a combining mark still counts.
    bool endsWithWhitespace = false;
    forEachCharacter(text, [&](std::u16string_view character) {
        if (keep(character)) {
            out.append(character);
            endsWithWhitespace = Unicode::isWhitespace(Unicode::codePointAt(character, 0));
        } else if (!out.empty() && !endsWithWhitespace) {
            out.push_back(u' ');
            endsWithWhitespace = true;
        }
        return true;
    });
    return out;
}

std::u16string tidySpacing(std::u16string text)
{
    static const Regex spaceBeforePunct(uR"(\s+([,.;:!?]))");
    static const Regex repeatedSeparators(uR"(([,;:])(?:\s*[,;:])+)");
    static const Regex edges(uR"(^[\s,;:]+|\s+$)");
    static const Regex multiSpace(uR"(\s{2,})");
    text = spaceBeforePunct.replaceAll(text, u"$1");
    text = repeatedSeparators.replaceAll(text, u"$1");
    text = edges.replaceAll(text, u"");
    return multiSpace.replaceAll(text, u" ");
}

} // namespace

bool enabled()
{
    return g_enabled.load(std::memory_order_relaxed);
}

void setEnabled(bool on)
{
    g_enabled.store(on, std::memory_order_relaxed);
}

bool keep(std::u16string_view character)
{
    if (character.empty()) {
        return true;
    }
    std::size_t scalars = 0;
    bool wideEmoji = false;
    for (std::size_t i = 0; i < character.size(); ++scalars) {
        std::size_t units = 1;
        const char32_t c = Unicode::codePointAt(character, i, &units);
        if (isEmojiPresentationScalar(c)) {
            return false;
        }
        // Digits, "#" and "*" carry the Emoji property too; only scalars from U+0100 on mark a sequence as emoji.
        wideEmoji = wideEmoji || (c >= 0x100 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI));
        i += units;
    }
    if (scalars >= 2 && wideEmoji) {
        return false;
    }
    const char32_t first = Unicode::codePointAt(character, 0);
    if (Unicode::isLetter(first) || Unicode::isNumber(first) || Unicode::isWhitespace(first)) {
        return true;
    }
    // A character is compared as a whole and in composed form: "=" with a combining long solidus
    // overlay is the not-equal sign.
    if (isIn(kKeepMath, character) || (character.size() > 1 && isIn(kKeepMath, Unicode::toNFC(character)))) {
        return true;
    }
    if (isIn(kDecorative, character)) {
        return false;
    }
    return !isDroppedCategory(first);
}

std::u16string clean(std::u16string_view text)
{
    if (!enabled() || text.empty() || !needsCleaning(text)) {
        return std::u16string(text);
    }
    static const Regex url(uR"(https?://(?:www\.)?([^/\s?#]+)[^\s]*)", Regex::Case::Insensitive);
    std::u16string result = url.replaceAll(text, u"link to $1");
    result = replaceMarkdown(std::move(result));
    result = replacePipeTable(std::move(result));
    result = filterCharacters(result);
    return tidySpacing(std::move(result));
}

std::u16string removingReferenceMarkers(std::u16string_view text)
{
    if (!enabled() || text.find(u'[') == std::u16string_view::npos) {
        return std::u16string(text);
    }
    static const Regex referenceMarker(std::u16string(u"\\s?").append(kReferenceMarker), Regex::Case::Insensitive);
    return referenceMarker.replaceAll(text, u"");
}

} // namespace sayloft::SpeechCleanup
