#include "TextBreaks.h"

#include <algorithm>
#include <array>
#include <unicode/brkiter.h>
#include <unicode/utf16.h>
#include <unicode/utext.h>

namespace sayloft {

namespace {

constexpr std::size_t kKinds = 4;

// The process-wide prototypes, built once and only ever cloned (never iterated) afterwards.
const icu::BreakIterator* prototype(BreakKind kind)
{
    static const std::array<std::unique_ptr<icu::BreakIterator>, kKinds> prototypes = [] {
        std::array<std::unique_ptr<icu::BreakIterator>, kKinds> made;
        const icu::Locale& root = icu::Locale::getRoot();
        UErrorCode status = U_ZERO_ERROR;
        made[0].reset(icu::BreakIterator::createCharacterInstance(root, status));
        status = U_ZERO_ERROR;
        made[1].reset(icu::BreakIterator::createWordInstance(root, status));
        status = U_ZERO_ERROR;
        made[2].reset(icu::BreakIterator::createSentenceInstance(root, status));
        status = U_ZERO_ERROR;
        made[3].reset(icu::BreakIterator::createLineInstance(root, status));
        return made;
    }();
    return prototypes[static_cast<std::size_t>(kind)].get();
}

// Each thread keeps the iterators it has cloned and reuses them; nested TextBreaks on one thread
// each take their own.
using Pool = std::array<std::vector<std::unique_ptr<icu::BreakIterator>>, kKinds>;

Pool& threadPool()
{
    thread_local Pool pool;
    return pool;
}

} // namespace

struct TextBreaks::Impl
{
    BreakKind kind;
    std::unique_ptr<icu::BreakIterator> iterator;
    UText text = UTEXT_INITIALIZER;
};

TextBreaks::TextBreaks(BreakKind kind, std::u16string_view text)
    : m_text(text)
    , m_impl(std::make_unique<Impl>())
{
    m_impl->kind = kind;
    auto& free = threadPool()[static_cast<std::size_t>(kind)];
    if (!free.empty()) {
        m_impl->iterator = std::move(free.back());
        free.pop_back();
    } else if (const auto* proto = prototype(kind)) {
        m_impl->iterator.reset(proto->clone());
    }
    UErrorCode status = U_ZERO_ERROR;
    utext_openUChars(&m_impl->text, text.data(), static_cast<int64_t>(text.size()), &status);
    if (m_impl->iterator && U_SUCCESS(status)) {
        m_impl->iterator->setText(&m_impl->text, status);
    }
    if (U_FAILURE(status)) {
        m_impl->iterator.reset();
    }
}

TextBreaks::~TextBreaks()
{
    if (m_impl->iterator) {
        threadPool()[static_cast<std::size_t>(m_impl->kind)].push_back(std::move(m_impl->iterator));
    }
    utext_close(&m_impl->text);
}

namespace {
std::int64_t wrap(int32_t value)
{
    return value == icu::BreakIterator::DONE ? TextBreaks::kDone : value;
}
} // namespace

std::int64_t TextBreaks::first()
{
    return m_impl->iterator ? wrap(m_impl->iterator->first()) : 0;
}

std::int64_t TextBreaks::last()
{
    return m_impl->iterator ? wrap(m_impl->iterator->last()) : static_cast<std::int64_t>(m_text.size());
}

std::int64_t TextBreaks::next()
{
    return m_impl->iterator ? wrap(m_impl->iterator->next()) : kDone;
}

std::int64_t TextBreaks::previous()
{
    return m_impl->iterator ? wrap(m_impl->iterator->previous()) : kDone;
}

std::int64_t TextBreaks::current() const
{
    return m_impl->iterator ? m_impl->iterator->current() : 0;
}

std::int64_t TextBreaks::following(std::int64_t offset)
{
    if (!m_impl->iterator) {
        return kDone;
    }
    const auto size = static_cast<std::int64_t>(m_text.size());
    return wrap(m_impl->iterator->following(static_cast<int32_t>(std::clamp<std::int64_t>(offset, 0, size))));
}

std::int64_t TextBreaks::preceding(std::int64_t offset)
{
    if (!m_impl->iterator) {
        return kDone;
    }
    const auto size = static_cast<std::int64_t>(m_text.size());
    auto at = std::clamp<std::int64_t>(offset, 0, size);
    // ICU moves an offset that splits a surrogate pair back to the pair's start before looking
    // for the boundary before it, which lands one character too early; look from the pair's end.
    if (at > 0 && at < size && U16_IS_LEAD(m_text[at - 1]) && U16_IS_TRAIL(m_text[at])) {
        ++at;
    }
    return wrap(m_impl->iterator->preceding(static_cast<int32_t>(at)));
}

bool TextBreaks::isBoundary(std::int64_t offset)
{
    if (offset < 0 || offset > static_cast<std::int64_t>(m_text.size())) {
        return false;
    }
    return m_impl->iterator ? m_impl->iterator->isBoundary(static_cast<int32_t>(offset)) : true;
}

bool TextBreaks::isWordSegment() const
{
    return m_impl->iterator && m_impl->iterator->getRuleStatus() != UBRK_WORD_NONE;
}

std::vector<Utf16Range> TextBreaks::segments()
{
    std::vector<Utf16Range> result;
    auto start = first();
    for (auto end = next(); end != kDone && start != kDone; start = end, end = next()) {
        result.push_back({ start, end - start });
    }
    return result;
}

std::vector<Utf16Range> TextBreaks::words()
{
    std::vector<Utf16Range> result;
    auto start = first();
    for (auto end = next(); end != kDone && start != kDone; start = end, end = next()) {
        if (isWordSegment()) {
            result.push_back({ start, end - start });
        }
    }
    return result;
}

Utf16Range TextBreaks::segmentContaining(std::int64_t offset)
{
    const auto size = static_cast<std::int64_t>(m_text.size());
    if (size == 0) {
        return {};
    }
    const auto at = std::clamp<std::int64_t>(offset, 0, size - 1);
    auto end = following(at);
    if (end == kDone) {
        end = size;
    }
    auto start = isBoundary(at) ? at : preceding(at);
    if (start == kDone) {
        start = 0;
    }
    return { start, end - start };
}

} // namespace sayloft
