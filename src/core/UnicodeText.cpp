#include "UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace sayloft::Unicode {

char32_t codePointAt(std::u16string_view text, std::size_t i, std::size_t* units)
{
    char32_t c = text[i];
    std::size_t n = 1;
    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
        n = 2;
    }
    if (units) {
        *units = n;
    }
    return c;
}

char32_t codePointBefore(std::u16string_view text, std::size_t i, std::size_t* units)
{
    char32_t c = text[i - 1];
    std::size_t n = 1;
    if (U16_IS_TRAIL(c) && i >= 2 && U16_IS_LEAD(text[i - 2])) {
        c = U16_GET_SUPPLEMENTARY(text[i - 2], c);
        n = 2;
    }
    if (units) {
        *units = n;
    }
    return c;
}

bool isLetter(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool isNumber(char32_t c)
{
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The text rules test every character of long texts, so ASCII is answered without a property lookup.

bool isWhitespace(char32_t c)
{
    if (c < 0x80) {
        return c == u' ' || (c >= u'\t' && c <= u'\r');
    }
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLowercase(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

bool isUppercase(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool isSpaceOrTab(char32_t c)
{
    if (c < 0x80) {
        return c == u' ' || c == u'\t';
    }
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isLetterOrNumber(char32_t c)
{
    return isLetter(c) || isNumber(c);
}

bool isLetterOrNumberCategory(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

namespace {

template <typename Test> std::u16string_view trim(std::u16string_view text, Test test)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t units = 1;
        if (!test(codePointAt(text, start, &units))) {
            break;
        }
        start += units;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t units = 1;
        if (!test(codePointBefore(text, end, &units))) {
            break;
        }
        end -= units;
    }
    return text.substr(start, end - start);
}

icu::UnicodeString alias(std::u16string_view text)
{
    // Read-only alias: ICU reads the caller's buffer without copying it.
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string toStd(const icu::UnicodeString& s)
{
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

} // namespace

std::u16string_view trimSpacesAndTabs(std::u16string_view text)
{
    return trim(text, isSpaceOrTab);
}

std::u16string_view trimWhitespaceAndNewlines(std::u16string_view text)
{
    return trim(text, isWhitespace);
}

std::size_t leadingWhitespaceLength(std::u16string_view text)
{
    const auto trimmed = trimWhitespaceAndNewlines(text);
    return trimmed.empty() ? text.size() : static_cast<std::size_t>(trimmed.data() - text.data());
}

std::u16string toNFC(std::u16string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::u16string(text);
    }
    const auto source = alias(text);
    if (nfc->isNormalized(source, status) && U_SUCCESS(status)) {
        return std::u16string(text);
    }
    status = U_ZERO_ERROR;
    const auto result = nfc->normalize(source, status);
    return U_FAILURE(status) ? std::u16string(text) : toStd(result);
}

bool isCanonicallyEqual(std::u16string_view a, std::u16string_view b)
{
    return a == b || toNFC(a) == toNFC(b);
}

std::u16string toLower(std::u16string_view text)
{
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    s.toLower(icu::Locale::getRoot());
    return toStd(s);
}

std::u16string toUpper(std::u16string_view text)
{
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    s.toUpper(icu::Locale::getRoot());
    return toStd(s);
}

std::u16string foldCase(std::u16string_view text)
{
    icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return toStd(s);
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    alias(text).toUTF8String(out);
    return out;
}

std::u16string fromUtf8(std::string_view text)
{
    return toStd(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))));
}

} // namespace sayloft::Unicode
