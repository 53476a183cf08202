#include "SentenceBoundaries.h"

#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unicode/uchar.h>

namespace sayloft::SentenceBoundaries {

namespace {

using WordSet = std::set<std::u16string, std::less<>>;

// Lower case, without their final dot.
const WordSet& abbreviations()
{
    static const WordSet words
        = { u"mr", u"mrs", u"ms", u"dr", u"prof", u"sr", u"jr", u"st", u"vs", u"etc", u"e.g", u"i.e", u"u.s", u"u.k",
              u"no", u"fig", u"figs", u"approx", u"inc", u"ltd", u"co", u"corp", u"dept", u"est", u"vol", u"pp", u"ed",
              u"eds", u"al", u"jan", u"feb", u"mar", u"apr", u"jun", u"jul", u"aug", u"sep", u"sept", u"oct", u"nov",
              u"dec", u"mt", u"ave", u"gen", u"gov", u"sen", u"rep", u"rev", u"ph.d", u"a.m", u"p.m", u"cf", u"viz" };
    return words;
}

// Company forms that may follow a name ending in "!" or "?" ("Yahoo! Inc."), lower case, without a dot.
const WordSet& companyForms()
{
    static const WordSet words = { u"inc", u"corp", u"co", u"ltd", u"llc", u"llp", u"plc", u"gmbh" };
    return words;
}

std::int64_t len(std::u16string_view text)
{
    return UTF16Text::length(text);
}

std::u16string_view slice(std::u16string_view text, std::int64_t from, std::int64_t to)
{
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::u16string_view firstCharacter(std::u16string_view text)
{
    if (text.empty()) {
        return text;
    }
    TextBreaks graphemes(BreakKind::Grapheme, text);
    const auto end = graphemes.following(0);
    return slice(text, 0, end == TextBreaks::kDone ? len(text) : end);
}

// A character is lower case when it is one scalar with the Lowercase property, or when
// lower-casing leaves it as it is and upper-casing changes it (a letter with combining marks).
bool isLowercaseCharacter(std::u16string_view character)
{
    if (character.empty()) {
        return false;
    }
    std::size_t units = 0;
    const auto c = Unicode::codePointAt(character, 0, &units);
    if (units == character.size() && Unicode::isLowercase(c)) {
        return true;
    }
    return Unicode::toLower(character) == character && Unicode::toUpper(character) != character;
}

// Whether a sentence must run on into the next: it ends in a known abbreviation or an initial.
bool endsWithAbbreviation(std::u16string_view sentence)
{
    auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    if (text.empty() || text.back() != u'.') {
        return false;
    }
    text.remove_suffix(1);
    // Only the last word matters: the text is split at spaces, opening parentheses and quotes.
    const auto isSeparator = [](char16_t c) { return c == u' ' || c == u'(' || c == u'"' || c == u'\u201C'; };
    auto end = text.size();
    while (end > 0 && isSeparator(text[end - 1])) {
        --end;
    }
    if (end == 0) {
        return false;
    }
    auto start = end;
    while (start > 0 && !isSeparator(text[start - 1])) {
        --start;
    }
    auto word = Unicode::toLower(text.substr(start, end - start));
    if (abbreviations().contains(word)) {
        return true;
    }
    std::erase(word, u'.');
    // An initial: one letter ("J." or "J.K.").
    return !word.empty() && firstCharacter(word).size() == word.size()
        && Unicode::isLetter(Unicode::codePointAt(word, 0));
}

// Whether a sentence is nothing but a list number ("1.", "12."), which the ICU rules end at its
// dot when a capital follows; it belongs to the item it numbers.
bool isListNumber(std::u16string_view sentence)
{
    const auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    if (text.size() < 2 || text.size() > 4 || text.back() != u'.') {
        return false;
    }
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

// Whether a sentence ends in an opening bracket: the ICU rules let a sentence end after "[" in
// "boils.[1] It", since they count opening punctuation as closing; nothing really ends there.
bool endsWithOpeningBracket(std::u16string_view sentence)
{
    const auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    return !text.empty()
        && u_charType(static_cast<UChar32>(Unicode::codePointBefore(text, text.size()))) == U_START_PUNCTUATION;
}

// Sentence rules on top of the ICU ones, for what those cut or join wrongly.

// The marks that end a sentence in running text.
bool isSentenceMark(char16_t c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026';
}

bool isBullet(char16_t c)
{
    return kBullets.find(c) != std::u16string_view::npos;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Closing quotes and brackets, which may follow a sentence's final mark. (The scans below test every
// character, so ASCII is answered without a property lookup.)
bool isClosingMark(char16_t c)
{
    if (c < 0x80) {
        return c == u'"' || c == u'\'' || c == u')' || c == u']' || c == u'}';
    }
    const auto type = u_charType(c);
    return type == U_END_PUNCTUATION || type == U_FINAL_PUNCTUATION;
}

// Opening quotes and brackets, which may come before a sentence's first word.
bool isOpeningMark(char16_t c)
{
    if (c < 0x80) {
        return c == u'"' || c == u'\'' || c == u'(' || c == u'[' || c == u'{';
    }
    const auto type = u_charType(c);
    return type == U_START_PUNCTUATION || type == U_INITIAL_PUNCTUATION;
}

// Quotes that can close a quotation.
bool isClosingQuote(char16_t c)
{
    if (c < 0x80) {
        return c == u'"' || c == u'\'';
    }
    return u_charType(c) == U_FINAL_PUNCTUATION;
}

// Whether the ICU rules ended the sentence at a line break, which no rule here crosses.
bool endsWithLineBreak(std::u16string_view sentence)
{
    for (auto i = sentence.size(); i > 0; --i) {
        if (Unicode::isNewline(sentence[i - 1])) {
            return true;
        }
        if (!Unicode::isWhitespace(sentence[i - 1])) {
            return false;
        }
    }
    return false;
}

// The length of an item marker at the start of the text followed by a space or tab: "a) ", "(b) ",
// "ii) ", "12) ", each possibly after a bullet ("\u2022 a) "); 0 when there is none.
std::size_t listItemMarkerLength(std::u16string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && isBullet(text[i])) {
        ++i;
        while (i < text.size() && Unicode::isSpaceOrTab(text[i])) {
            ++i;
        }
    }
    if (i < text.size() && text[i] == u'(') {
        ++i;
    }
    const auto bodyStart = i;
    if (i < text.size() && isAsciiDigit(text[i])) {
        while (i < text.size() && i - bodyStart < 3 && isAsciiDigit(text[i])) {
            ++i;
        }
    } else if (i < text.size() && isAsciiLetter(text[i])) {
        // One letter, or a lower-case roman numeral of up to four letters ("iv").
        ++i;
        const auto isRoman = [](char16_t c) { return c == u'i' || c == u'v' || c == u'x'; };
        if (isRoman(text[bodyStart])) {
            while (i < text.size() && i - bodyStart < 4 && isRoman(text[i])) {
                ++i;
            }
        }
    }
    if (i == bodyStart || i + 1 >= text.size() || text[i] != u')' || !Unicode::isSpaceOrTab(text[i + 1])) {
        return 0;
    }
    return i + 1;
}

// ICU runs a list on when an item starts in lower case ("a) red. b) blue."): cuts each sentence
// again before an item marker that follows a sentence's final mark, closing marks and spaces.
std::vector<Utf16Range> cutBeforeListItems(std::u16string_view text, const std::vector<Utf16Range>& sentences)
{
    const auto at = [&](std::int64_t i) { return text[static_cast<std::size_t>(i)]; };
    std::vector<Utf16Range> result;
    result.reserve(sentences.size());
    for (const auto& range : sentences) {
        auto start = range.location;
        const auto end = range.end();
        for (auto i = range.location; i < end;) {
            const char16_t c = at(i++);
            if (!isSentenceMark(c)) {
                continue;
            }
            while (i < end && isClosingMark(at(i))) {
                ++i;
            }
            const auto spaceStart = i;
            while (i < end && Unicode::isSpaceOrTab(at(i))) {
                ++i;
            }
            if (i > spaceStart && i < end && listItemMarkerLength(slice(text, i, end)) > 0) {
                result.push_back({ start, i - start });
                start = i;
            }
        }
        result.push_back({ start, end - start });
    }
    return result;
}

// Whether a sentence ends in an item marker that the ICU rules cut from its item: a number or a
// letter with a full stop and a closing parenthesis ("Steps: 1.)"), or after a bullet with a full
// stop alone ("\u2022 9."). A parenthesis that closes one opened before it ends an aside instead
// ("(see note 2.)"), and a four-digit year is no marker.
bool endsWithListMarker(std::u16string_view sentence)
{
    const auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    auto end = text.size();
    const bool parenthesis = end >= 2 && text[end - 1] == u')' && text[end - 2] == u'.';
    if (parenthesis) {
        end -= 2;
    } else if (end >= 1 && text[end - 1] == u'.') {
        end -= 1;
    } else {
        return false;
    }
    auto start = end;
    while (start > 0 && end - start < 4 && isAsciiDigit(text[start - 1])) {
        --start;
    }
    if (start == end && start > 0 && isAsciiLetter(text[start - 1])) {
        --start;
    }
    if (start == end || end - start > 3) {
        return false;
    }
    const bool opened = start > 0 && text[start - 1] == u'(';
    auto before = opened ? start - 1 : start;
    bool bullet = false;
    if (before > 0) {
        auto b = before;
        while (b > 0 && Unicode::isSpaceOrTab(text[b - 1])) {
            --b;
        }
        if (b > 0 && isBullet(text[b - 1])) {
            bullet = true;
            before = b - 1;
        }
    }
    if (before > 0 && !Unicode::isWhitespace(text[before - 1])) {
        return false;
    }
    if (!parenthesis) {
        return bullet;
    }
    if (opened) {
        return true;
    }
    const auto head = text.substr(0, before);
    return std::count(head.begin(), head.end(), u'(') <= std::count(head.begin(), head.end(), u')');
}

// Whether a sentence ends in "!" or "?", perhaps followed by ellipsis dots and closing marks.
bool endsWithExclamationOrQuestion(std::u16string_view trimmed)
{
    auto end = trimmed.size();
    while (end > 0 && (isClosingMark(trimmed[end - 1]) || trimmed[end - 1] == u'.' || trimmed[end - 1] == u'\u2026')) {
        --end;
    }
    return end > 0 && (trimmed[end - 1] == u'!' || trimmed[end - 1] == u'?');
}

// Whether what follows a sentence ending in "!" or "?" still belongs to it, which the ICU rules
// never allow: a word in lower case ("Yahoo! in 2004", "\u201CHelp!\u201D she cried", "What\u2026? then"),
// unless it is a list item's marker, or a company form after a name ("Yahoo! Inc."). A line
// break always ends the sentence.
bool continuesAfterExclamationOrQuestion(std::u16string_view sentence, std::u16string_view next)
{
    const auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    if (!endsWithExclamationOrQuestion(text) || endsWithLineBreak(sentence)) {
        return false;
    }
    auto rest = Unicode::trimWhitespaceAndNewlines(next);
    if (listItemMarkerLength(rest) > 0) {
        return false;
    }
    // A company form directly after the mark that ends a name.
    if (const auto mark = text.back(); (mark == u'!' || mark == u'?') && text.size() >= 2
        && Unicode::isLetterOrNumber(Unicode::codePointBefore(text, text.size() - 1))) {
        std::size_t wordEnd = 0;
        while (wordEnd < rest.size() && isAsciiLetter(rest[wordEnd])) {
            ++wordEnd;
        }
        const bool wordEnds = wordEnd == rest.size() || rest[wordEnd] == u'.' || rest[wordEnd] == u','
            || Unicode::isWhitespace(rest[wordEnd]);
        if (wordEnd > 0 && wordEnds && companyForms().contains(Unicode::toLower(rest.substr(0, wordEnd)))) {
            return true;
        }
    }
    while (!rest.empty()
        && (rest.front() == u'.' || rest.front() == u'\u2026' || isOpeningMark(rest.front())
            || Unicode::isSpaceOrTab(rest.front()))) {
        rest.remove_prefix(1);
    }
    return startsWithLowercase(rest);
}

// The length of the citations in brackets at the start of a text ("[1]", "[1][2]", "(Smith, 2004)")
// with the spaces after them, when only spaces or punctuation follow them (then the whole text) or
// a space does; 0 otherwise. A bracket holding its own sentence ("(Nobody did.)") is no citation.
std::size_t leadingCitationLength(std::u16string_view text)
{
    std::size_t i = 0;
    std::size_t groups = 0;
    while (i < text.size() && (text[i] == u'[' || text[i] == u'(')) {
        const char16_t close = text[i] == u'[' ? u']' : u')';
        const auto limit = std::min<std::size_t>(text.size(), i + 64);
        auto j = i + 1;
        while (j < limit && text[j] != close && text[j] != text[i] && !Unicode::isNewline(text[j])) {
            ++j;
        }
        if (j >= limit || text[j] != close || j == i + 1) {
            break;
        }
        if (isSentenceMark(text[j - 1])) {
            break;
        }
        i = j + 1;
        ++groups;
        while (i < text.size() && Unicode::isSpaceOrTab(text[i])) {
            ++i;
        }
    }
    if (groups == 0) {
        return 0;
    }
    const auto rest = text.substr(i);
    if (!Unicode::containsAny(rest, Unicode::isLetterOrNumber)) {
        return text.size();
    }
    return i > 0 && Unicode::isSpaceOrTab(text[i - 1]) ? i : 0;
}

// A citation after a closing quote belongs to the quoted sentence ("\u201CStop.\u201D [1] Then"). The
// ICU rules put it at the start of the next sentence, or run the two sentences together when the
// citation holds a lower-case letter ("(p. 12)"): moves it back, dropping a sentence left empty,
// and cuts after it where a capital follows.
std::vector<Utf16Range> keepCitationsWithQuotes(std::u16string_view text, const std::vector<Utf16Range>& sentences)
{
    const auto at = [&](std::int64_t i) { return text[static_cast<std::size_t>(i)]; };
    std::vector<Utf16Range> result;
    result.reserve(sentences.size());
    for (const auto& range : sentences) {
        auto next = range;
        if (!result.empty()) {
            auto& previous = result.back();
            const auto previousText = slice(text, previous.location, previous.end());
            const auto quoted = Unicode::trimWhitespaceAndNewlines(previousText);
            if (!quoted.empty() && isClosingQuote(quoted.back()) && !endsWithLineBreak(previousText)) {
                const auto length
                    = static_cast<std::int64_t>(leadingCitationLength(slice(text, next.location, next.end())));
                previous.length += length;
                next = { next.location + length, next.length - length };
                if (next.length == 0) {
                    continue;
                }
            }
        }
        auto start = next.location;
        const auto end = next.end();
        for (auto i = next.location + 1; i < end; ++i) {
            if (!isClosingQuote(at(i))) {
                continue;
            }
            auto before = i - 1;
            while (before > next.location && isClosingMark(at(before))) {
                --before;
            }
            if (!isSentenceMark(at(before))) {
                continue;
            }
            auto p = i + 1;
            while (p < end && isClosingMark(at(p))) {
                ++p;
            }
            const auto spaces = p;
            while (p < end && Unicode::isSpaceOrTab(at(p))) {
                ++p;
            }
            if (p == spaces || p >= end) {
                continue;
            }
            const auto cut = p + static_cast<std::int64_t>(leadingCitationLength(slice(text, p, end)));
            if (cut > p && cut < end
                && Unicode::isUppercase(Unicode::codePointAt(text, static_cast<std::size_t>(cut)))) {
                result.push_back({ start, cut - start });
                start = cut;
                i = cut;
            }
        }
        result.push_back({ start, end - start });
    }
    return result;
}

} // namespace

bool startsWithLowercase(std::u16string_view text)
{
    return isLowercaseCharacter(firstCharacter(text));
}

std::vector<Utf16Range> ranges(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    // Each range keeps the trailing spaces and line break that the ICU rules give the sentence;
    // callers that compare offsets against a sentence's end rely on the ranges covering the text.
    TextBreaks breaks(BreakKind::Sentence, text);
    auto tokens = breaks.segments();
    if (tokens.empty()) {
        return { Utf16Range { 0, len(text) } };
    }
    tokens = cutBeforeListItems(text, tokens);
    std::vector<Utf16Range> merged;
    merged.reserve(tokens.size());
    for (const auto& token : tokens) {
        if (!merged.empty()) {
            auto& last = merged.back();
            const auto lastText = slice(text, last.location, last.end());
            // Tested on the extended entry, so a chain of abbreviations becomes one sentence.
            if (endsWithAbbreviation(lastText) || isListNumber(lastText) || endsWithOpeningBracket(lastText)
                || endsWithListMarker(lastText)
                || continuesAfterExclamationOrQuestion(lastText, slice(text, token.location, token.end()))) {
                last.length = token.end() - last.location;
                continue;
            }
        }
        merged.push_back(token);
    }
    return keepCitationsWithQuotes(text, merged);
}

} // namespace sayloft::SentenceBoundaries
