#include "VisualSelection.h"

#include "UTF16Text.h"
#include "UnicodeText.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace sayloft::VisualSelection {

namespace {

struct Sample
{
    double luma;
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

// The background measured for a consistent buffer; the public entry points check consistency.
std::optional<BackgroundColour> measure(const ScreenRect& box, const PixelBuffer& image, std::vector<Sample>& samples)
{
    const PixelRect p = image.pixelRect(box);
    if (p.isEmpty()) {
        return std::nullopt;
    }
    const std::int64_t w = p.x1 - p.x0;
    const std::int64_t h = p.y1 - p.y0;
    const std::int64_t columnStep = w >= 24 ? w / 24 : 1;
    const std::int64_t rowStep = h >= 8 ? h / 8 : 1;
    samples.clear();
    for (std::int64_t y = p.y0; y < p.y1; y += rowStep) {
        for (std::int64_t x = p.x0; x < p.x1; x += columnStep) {
            const auto at = static_cast<std::size_t>((y * image.width + x) * 4);
            const std::uint8_t r = image.bytes[at];
            const std::uint8_t g = image.bytes[at + 1];
            const std::uint8_t b = image.bytes[at + 2];
            samples.push_back({ 0.299 * r + 0.587 * g + 0.114 * b, r, g, b });
        }
    }
    // The brightest 40 per cent, ties in scan order: a selection of the stable brightest-first order.
    const std::size_t k = std::max<std::size_t>(1, 2 * samples.size() / 5);
    std::vector<std::size_t> order(samples.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto brighter = [&](std::size_t a, std::size_t b) {
        if (samples[a].luma != samples[b].luma) {
            return samples[a].luma > samples[b].luma;
        }
        return a < b;
    };
    std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(k - 1), order.end(), brighter);
    double r = 0;
    double g = 0;
    double b = 0;
    for (std::size_t i = 0; i < k; ++i) {
        r += samples[order[i]].r;
        g += samples[order[i]].g;
        b += samples[order[i]].b;
    }
    const auto n = static_cast<double>(k);
    return BackgroundColour { r / n, g / n, b / n };
}

bool isPunctuationOrSymbol(char16_t unit)
{
    switch (u_charType(unit)) {
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_CONNECTOR_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
        return true;
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
        return !Unicode::isWhitespace(unit);
    default:
        return false;
    }
}

std::u16string joinedWords(const std::vector<const OCRWord*>& words)
{
    std::u16string joined;
    for (const OCRWord* word : words) {
        if (!joined.empty()) {
            joined += u' ';
        }
        joined += word->text;
    }
    return joined;
}

} // namespace

std::vector<OCRLine> onPages(const std::vector<OCRLine>& lines, const std::vector<ScreenRect>& pages)
{
    std::vector<OCRLine> kept;
    for (const OCRLine& line : lines) {
        const ScreenPoint centre { line.rect.midX(), line.rect.midY() };
        if (std::any_of(pages.begin(), pages.end(), [&](const ScreenRect& page) { return page.contains(centre); })) {
            kept.push_back(line);
        }
    }
    return kept;
}

std::optional<BackgroundColour> background(const ScreenRect& box, const PixelBuffer& image)
{
    if (!image.isConsistent()) {
        return std::nullopt;
    }
    std::vector<Sample> samples;
    return measure(box, image, samples);
}

bool isSelectionBlue(const BackgroundColour& c)
{
    return c.b >= 190 && c.b - c.r >= 28 && c.b - c.g >= 6 && c.r >= 90 && c.r <= 238;
}

std::int64_t trailingPunctuationEnd(std::u16string_view text, std::int64_t offset)
{
    while (offset >= 0 && offset < UTF16Text::length(text)) {
        const char16_t unit = text[static_cast<std::size_t>(offset)];
        if (UTF16Text::isLeadSurrogate(unit) || UTF16Text::isTrailSurrogate(unit) || !isPunctuationOrSymbol(unit)) {
            break;
        }
        ++offset;
    }
    return offset;
}

std::optional<std::u16string> selectedText(const std::vector<OCRLine>& lines, const PixelBuffer& image)
{
    if (!image.isConsistent()) {
        return std::nullopt;
    }
    std::vector<const OCRLine*> ordered;
    for (const OCRLine& line : lines) {
        ordered.push_back(&line);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const OCRLine* a, const OCRLine* b) {
        if (a->rect.midY() != b->rect.midY()) {
            return a->rect.midY() < b->rect.midY();
        }
        return a->rect.minX() < b->rect.minX();
    });

    std::vector<Sample> samples;
    const auto onSelectionBlue = [&](const ScreenRect& box) {
        const auto colour = measure(box, image, samples);
        return colour && isSelectionBlue(*colour);
    };
    std::vector<std::u16string> contributions;
    for (const OCRLine* line : ordered) {
        // A line without word boxes counts as one word spanning the line.
        if (line->words.empty()) {
            if (onSelectionBlue(line->rect)) {
                contributions.push_back(line->text);
            }
            continue;
        }
        std::vector<const OCRWord*> selected;
        for (const OCRWord& word : line->words) {
            if (onSelectionBlue(word.rect)) {
                selected.push_back(&word);
            }
        }
        if (selected.empty()) {
            continue;
        }
        // From the first selected word to the last, the words between them and the punctuation after it.
        const std::int64_t length = UTF16Text::length(line->text);
        const std::int64_t start = selected.front()->utf16Range.location;
        const Utf16Range last = selected.back()->utf16Range;
        std::optional<std::u16string> text;
        // A range outside the text (whose end or distance might overflow) gives no text, like any
        // invalid range.
        if (start >= 0 && start <= length && last.location >= 0 && last.location <= length && last.length >= 0
            && last.length <= length) {
            const std::int64_t end = trailingPunctuationEnd(line->text, last.end());
            text = UTF16Text::substring(line->text, { start, end - start });
        }
        std::u16string contribution = text ? std::move(*text) : joinedWords(selected);
        contributions.push_back(std::move(contribution));
    }
    std::u16string joined;
    for (std::size_t i = 0; i < contributions.size(); ++i) {
        if (i > 0) {
            joined += u' ';
        }
        joined += contributions[i];
    }
    const std::u16string_view trimmed = Unicode::trimWhitespaceAndNewlines(joined);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::u16string(trimmed);
}

std::optional<RGBColour> bluestBackground(const std::vector<OCRLine>& lines, const PixelBuffer& image)
{
    if (!image.isConsistent()) {
        return std::nullopt;
    }
    std::vector<Sample> samples;
    std::optional<BackgroundColour> best;
    for (const OCRLine& line : lines) {
        for (const OCRWord& word : line.words) {
            const auto colour = measure(word.rect, image, samples);
            if (colour && (!best || colour->b - colour->r > best->b - best->r)) {
                best = colour;
            }
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // Channels lie within 0 to 255, so dropping the fraction cannot overflow.
    return RGBColour { static_cast<std::int64_t>(best->r), static_cast<std::int64_t>(best->g),
        static_cast<std::int64_t>(best->b) };
}

} // namespace sayloft::VisualSelection
