#include "voices/VoiceOrder.h"

#include "UnicodeText.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <numeric>

namespace sayloft::VoiceOrder {

namespace {

std::u16string normalised(const QString& name)
{
    return Unicode::toNFC(std::u16string_view(reinterpret_cast<const char16_t*>(name.utf16()), name.size()));
}

// Code-point order of two UTF-16 texts: plain unit order would put a surrogate pair (U+10000 and
// above) before U+E000–U+FFFF, so ICU's comparison in code-point order is used.
bool codePointLess(const std::u16string& a, const std::u16string& b)
{
    return u_strCompare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), true) < 0;
}

} // namespace

bool nameLess(const QString& a, const QString& b)
{
    return codePointLess(normalised(a), normalised(b));
}

std::vector<std::size_t> order(const std::vector<QString>& names)
{
    std::vector<std::u16string> keys;
    keys.reserve(names.size());
    for (const QString& name : names) {
        keys.push_back(normalised(name));
    }
    std::vector<std::size_t> indexes(names.size());
    std::iota(indexes.begin(), indexes.end(), std::size_t { 0 });
    std::stable_sort(indexes.begin(), indexes.end(),
        [&keys](std::size_t a, std::size_t b) { return codePointLess(keys[a], keys[b]); });
    return indexes;
}

std::vector<ElevenLabsVoice> sortedByName(std::vector<ElevenLabsVoice> voices)
{
    std::vector<QString> names;
    names.reserve(voices.size());
    for (const ElevenLabsVoice& voice : voices) {
        names.push_back(voice.name);
    }
    std::vector<ElevenLabsVoice> sorted;
    sorted.reserve(voices.size());
    for (std::size_t index : order(names)) {
        sorted.push_back(std::move(voices[index]));
    }
    return sorted;
}

} // namespace sayloft::VoiceOrder
