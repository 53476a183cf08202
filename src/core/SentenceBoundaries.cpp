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

// Abbreviations that also close sentences ("… and Co.", "… in the U.S.", "… pears, etc."), lower
// case, without their final dot: a sentence that ends in one ends there when a word that opens
// sentences follows. Titles ("Dr.") and times ("p.m.") are not among them: they run on.
const WordSet& closingAbbreviations()
{
    static const WordSet words = { u"co", u"corp", u"inc", u"ltd", u"llc", u"llp", u"plc", u"gmbh", u"etc", u"u.s",
        u"u.k", u"jr", u"sr", u"al" };
    return words;
}

// Words that open sentences far more often than they follow a name or an abbreviation: articles,
// pronouns, question words, auxiliaries and conjunctions, as written at a sentence's start.
const WordSet& sentenceOpeners()
{
    static const WordSet words = { u"A", u"An", u"The", u"This", u"That", u"These", u"Those", u"There", u"Here",
        u"Then", u"I", u"You", u"He", u"She", u"It", u"We", u"They", u"My", u"His", u"Its", u"Our", u"Their", u"How",
        u"What", u"Why", u"When", u"Where", u"Who", u"Which", u"Do", u"Does", u"Did", u"Is", u"Are", u"Was", u"Were",
        u"Has", u"Have", u"Had", u"Can", u"Could", u"Will", u"Would", u"Should", u"But", u"And", u"So", u"Yet", u"If",
        u"However" };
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

// The last two words before a sentence's final full stop, the text split at spaces, opening
// parentheses and quotes; nothing when it does not end in a full stop or has no word before it.
struct FinalWords
{
    std::u16string_view last;
    std::u16string_view before; // empty when the last word is the first
};

std::optional<FinalWords> finalWords(std::u16string_view sentence)
{
    auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    if (text.empty() || text.back() != u'.') {
        return std::nullopt;
    }
    text.remove_suffix(1);
    const auto isSeparator = [](char16_t c) { return c == u' ' || c == u'(' || c == u'"' || c == u'\u201C'; };
    const auto wordBefore = [&](std::size_t end) {
        while (end > 0 && isSeparator(text[end - 1])) {
            --end;
        }
        auto start = end;
        while (start > 0 && !isSeparator(text[start - 1])) {
            --start;
        }
        return text.substr(start, end - start);
    };
    const auto last = wordBefore(text.size());
    if (last.empty()) {
        return std::nullopt;
    }
    return FinalWords { last, wordBefore(static_cast<std::size_t>(last.data() - text.data())) };
}

// Whether a sentence must run on into the next: it ends in a known abbreviation or an initial.
bool endsWithAbbreviation(std::u16string_view sentence)
{
    const auto words = finalWords(sentence);
    if (!words) {
        return false;
    }
    auto word = Unicode::toLower(words->last);
    if (abbreviations().contains(word)) {
        return true;
    }
    std::erase(word, u'.');
    // An initial: one letter ("J." or "J.K.").
    return !word.empty() && firstCharacter(word).size() == word.size()
        && Unicode::isLetter(Unicode::codePointAt(word, 0));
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

// Whether the text is a number, or numbers joined by single full stops ("1", "1.2.3"), each of
// at most three digits (a year is no item's number).
bool isDottedNumber(std::u16string_view text)
{
    std::size_t digits = 0;
    for (const char16_t c : text) {
        if (isAsciiDigit(c)) {
            if (++digits > 3) {
                return false;
            }
        } else if (c == u'.' && digits > 0) {
            digits = 0;
        } else {
            return false;
        }
    }
    return digits > 0;
}

bool isLowerRoman(char16_t c)
{
    return c == u'i' || c == u'v' || c == u'x';
}

// Whether a sentence is nothing but an item's marker, which the ICU rules end at its full stop when
// a capital follows; it belongs to the item it marks: a number ("1.", "12."), numbers joined by full
// stops ("1.2.3."), either after a number sign ("#1.", "#1.2.3."), or a roman numeral in lower case
// ("ii."). (A single letter is an initial: see endsWithAbbreviation.)
bool isItemMarkerOnly(std::u16string_view sentence)
{
    auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    if (text.size() < 2 || text.back() != u'.') {
        return false;
    }
    text.remove_suffix(1);
    const bool numberSign = text.front() == u'#';
    if (numberSign) {
        text.remove_prefix(1);
    }
    if (isDottedNumber(text)) {
        return true;
    }
    return !numberSign && !text.empty() && text.size() <= 4 && std::all_of(text.begin(), text.end(), isLowerRoman);
}

// Whether a sentence ends in an ellipsis of three full stops, spaced or not ("Count 1 . . .",
// "Count 1..."), where the ICU rules end a sentence; a fourth full stop ends it for good.
bool endsWithDottedEllipsis(std::u16string_view sentence)
{
    const auto text = Unicode::trimWhitespaceAndNewlines(sentence);
    int dots = 0;
    for (auto i = text.size(); i > 0 && (text[i - 1] == u'.' || Unicode::isSpaceOrTab(text[i - 1])); --i) {
        dots += text[i - 1] == u'.' ? 1 : 0;
    }
    return dots == 3;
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

// Whether the text opens with a word that opens sentences ("The", "How", "Did"), after any
// opening quotes or brackets; a letter with a full stop ("A.") is an initial, not the article.
bool startsWithSentenceOpener(std::u16string_view text)
{
    text = Unicode::trimWhitespaceAndNewlines(text);
    while (!text.empty() && isOpeningMark(text.front())) {
        text.remove_prefix(1);
    }
    std::size_t end = 0;
    while (end < text.size() && isAsciiLetter(text[end])) {
        ++end;
    }
    return end > 0 && (end == text.size() || text[end] != u'.') && sentenceOpeners().contains(text.substr(0, end));
}

// Whether a sentence that ends in an abbreviation or an initial ends there all the same: the
// abbreviation is one that closes sentences ("and Co.", "the U.S.", "etc.") or is "no." before
// anything but a number, or the initial is a letter after a word in lower case ("you and I.",
// "vitamin C."), and the next sentence opens as sentences do ("The", "How", "Did"). Titles,
// times, and initials before a name ("Dr. Smith", "5 p.m. Then", "by J. A. Smith") still run on.
bool abbreviationEndsSentence(std::u16string_view sentence, std::u16string_view next)
{
    const auto words = finalWords(sentence);
    if (!words) {
        return false;
    }
    const auto word = Unicode::toLower(words->last);
    if (word == u"no") {
        // "No. 5": the number's own abbreviation; anything else is the word.
        const auto rest = Unicode::trimWhitespaceAndNewlines(next);
        return !rest.empty() && !isAsciiDigit(rest.front()) && rest.front() != u'#';
    }
    if (!startsWithSentenceOpener(next)) {
        return false;
    }
    if (closingAbbreviations().contains(word)) {
        return true;
    }
    const auto before = words->before;
    return words->last.size() == 1 && isAsciiLetter(words->last.front()) && !before.empty()
        && std::all_of(before.begin(), before.end(), isAsciiLetter) && startsWithLowercase(before);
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
// "ii) ", "12) ", "a.) ", "12.) ", or a lower-case letter or roman numeral with a full stop alone
// ("a. ", "ii. "), each possibly after a bullet ("\u2022 a) "); 0 when there is none.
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
        if (isLowerRoman(text[bodyStart])) {
            while (i < text.size() && i - bodyStart < 4 && isLowerRoman(text[i])) {
                ++i;
            }
        }
    }
    if (i == bodyStart) {
        return 0;
    }
    const auto at = [&text](std::size_t k, char16_t c) { return k < text.size() && text[k] == c; };
    const bool opened = bodyStart > 0 && text[bodyStart - 1] == u'(';
    const bool lowerLetters = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(bodyStart),
        text.begin() + static_cast<std::ptrdiff_t>(i), [](char16_t c) { return c >= u'a' && c <= u'z'; });
    if (at(i, u')')) {
        i += 1;
    } else if (at(i, u'.') && at(i + 1, u')')) {
        i += 2;
    } else if (at(i, u'.') && lowerLetters && !opened) {
        i += 1;
    } else {
        return 0;
    }
    return i < text.size() && Unicode::isSpaceOrTab(text[i]) ? i : 0;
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
// letter with a full stop and a closing parenthesis ("Steps: 1.)"), or with a full stop alone after
// a bullet or a colon ("\u2022 9.", "Steps: 1."); the number may be dotted and follow a number sign
// ("Steps: #1.2."). A parenthesis that closes one opened before it ends an aside instead ("(see note
// 2.)"), and a four-digit year is no marker.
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
    while (start > 0 && end - start < 16 && (isAsciiDigit(text[start - 1]) || text[start - 1] == u'.')) {
        --start;
    }
    while (start < end && text[start] == u'.') {
        ++start;
    }
    if (start < end && isDottedNumber(text.substr(start, end - start))) {
        if (start > 0 && text[start - 1] == u'#') {
            --start;
        }
    } else if (end > 0 && isAsciiLetter(text[end - 1])) {
        start = end - 1;
    } else {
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
        auto b = before;
        while (b > 0 && Unicode::isSpaceOrTab(text[b - 1])) {
            --b;
        }
        return bullet || (b > 0 && text[b - 1] == u':');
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

// Whether what follows a sentence ending in an ellipsis of full stops still belongs to it: a number
// ("Count 1 . . . 2 . . . 3."), where the ICU rules cut. A line break always ends the sentence.
bool continuesAfterEllipsis(std::u16string_view sentence, std::u16string_view next)
{
    const auto rest = Unicode::trimWhitespaceAndNewlines(next);
    return endsWithDottedEllipsis(sentence) && !endsWithLineBreak(sentence) && !rest.empty()
        && isAsciiDigit(rest.front());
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
            const auto next = slice(text, token.location, token.end());
            if ((endsWithAbbreviation(lastText) && !abbreviationEndsSentence(lastText, next))
                || isItemMarkerOnly(lastText) || endsWithOpeningBracket(lastText) || endsWithListMarker(lastText)
                || continuesAfterExclamationOrQuestion(lastText, next) || continuesAfterEllipsis(lastText, next)) {
                last.length = token.end() - last.location;
                continue;
            }
        }
        merged.push_back(token);
    }
    return keepCitationsWithQuotes(text, merged);
}

} // namespace sayloft::SentenceBoundaries
