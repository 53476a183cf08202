#include "ocr/LineAssembly.h"

#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>

namespace sayloft::LineAssembly {
namespace {

std::optional<ImageBox> unionOf(const std::vector<std::optional<ImageBox>>& unitBoxes, Utf16Range range)
{
    std::optional<ImageBox> result;
    for (std::int64_t i = range.location; i < range.end(); ++i) {
        const std::optional<ImageBox>& b = unitBoxes[std::size_t(i)];
        if (!b)
            return std::nullopt;
        if (!result) {
            result = b;
            continue;
        }
        const double x0 = std::min(result->x, b->x);
        const double y0 = std::min(result->y, b->y);
        const double x1 = std::max(result->x + result->width, b->x + b->width);
        const double y1 = std::max(result->y + result->height, b->y + b->height);
        result = ImageBox { x0, y0, x1 - x0, y1 - y0 };
    }
    return result;
}

} // namespace

std::optional<RecognizedLine> assemble(const std::vector<Glyph>& glyphs, ImageBox lineBox, float confidence)
{
    // The text and, for every UTF-16 unit, the box of the glyph it belongs to.
    std::u16string text;
    std::vector<std::optional<ImageBox>> unitBoxes;
    for (const Glyph& glyph : glyphs) {
        if (glyph.startsWord && !text.empty()) {
            text.push_back(u' ');
            unitBoxes.emplace_back();
        }
        const std::u16string units = Unicode::fromUtf8(glyph.utf8);
        text += units;
        unitBoxes.insert(unitBoxes.end(), units.size(), glyph.box);
    }

    const std::u16string_view trimmed = Unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return std::nullopt;
    const auto lead = trimmed.data() - text.data();
    RecognizedLine line;
    line.text = std::u16string(trimmed);
    unitBoxes.erase(unitBoxes.begin(), unitBoxes.begin() + lead);
    unitBoxes.resize(line.text.size());
    line.box = lineBox;
    line.confidence = std::clamp(confidence, 0.0f, 1.0f);

    TextBreaks breaks(BreakKind::Word, line.text);
    for (const Utf16Range& range : breaks.words()) {
        if (const std::optional<ImageBox> box = unionOf(unitBoxes, range)) {
            line.words.push_back(
                { line.text.substr(std::size_t(range.location), std::size_t(range.length)), *box, range });
        }
    }
    return line;
}

} // namespace sayloft::LineAssembly
