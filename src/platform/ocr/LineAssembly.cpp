#include "ocr/LineAssembly.h"

#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>

namespace sayloft::LineAssembly {
namespace {

// The horizontal extent [left, right) of a box or of several.
struct Extent
{
    double left = 0;
    double right = 0;

    static Extent of(const ImageBox& box) { return { box.x, box.x + box.width }; }
    Extent united(const Extent& other) const { return { std::min(left, other.left), std::max(right, other.right) }; }
};

void unite(std::optional<Extent>& extent, const Extent& other)
{
    extent = extent ? extent->united(other) : other;
}

// The extent of a word: its own box, else its glyphs' boxes; nothing when none has a box.
std::optional<Extent> extentOf(const Word& word)
{
    if (word.box)
        return Extent::of(*word.box);
    std::optional<Extent> extent;
    for (const Glyph& glyph : word.glyphs) {
        if (glyph.box)
            unite(extent, Extent::of(*glyph.box));
    }
    return extent;
}

ImageBox rowsOf(const ImageBox& lineBox, const Extent& extent)
{
    return { extent.left, lineBox.y, extent.right - extent.left, lineBox.height };
}

// The marks a pager (less) or an editor (vi) puts on each row after the end of its text, and the
// characters a recogniser takes them for.
constexpr std::u16string_view kFillerMarks = u"~\u02DC\u223C\u301C\uFF5E";

// A line of filler marks (and blanks) only: no text of the window's content.
bool isFiller(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(),
        [](char16_t c) { return kFillerMarks.find(c) != std::u16string_view::npos || Unicode::isWhitespace(c); });
}

// One line of the words [begin, end), boxed with `box`.
std::optional<RecognizedLine> assembleOne(std::vector<Word>::const_iterator begin,
    std::vector<Word>::const_iterator end, const ImageBox& box, float confidence)
{
    // The text and, for every UTF-16 unit, the box of the glyph it belongs to.
    std::u16string text;
    std::vector<std::optional<ImageBox>> unitBoxes;
    for (auto word = begin; word != end; ++word) {
        if (!text.empty()) {
            text.push_back(u' ');
            unitBoxes.emplace_back();
        }
        for (const Glyph& glyph : word->glyphs) {
            const std::u16string units = Unicode::fromUtf8(glyph.utf8);
            text += units;
            unitBoxes.insert(unitBoxes.end(), units.size(), glyph.box);
        }
    }

    const std::u16string_view trimmed = Unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || isFiller(trimmed))
        return std::nullopt;
    const auto lead = trimmed.data() - text.data();
    RecognizedLine line;
    line.text = std::u16string(trimmed);
    unitBoxes.erase(unitBoxes.begin(), unitBoxes.begin() + lead);
    unitBoxes.resize(line.text.size());
    line.box = box;
    line.confidence = std::clamp(confidence, 0.0f, 1.0f);

    TextBreaks breaks(BreakKind::Word, line.text);
    for (const Utf16Range& range : breaks.words()) {
        std::optional<Extent> extent;
        bool boxed = true;
        for (std::int64_t i = range.location; i < range.end() && boxed; ++i) {
            const std::optional<ImageBox>& unit = unitBoxes[std::size_t(i)];
            boxed = unit.has_value();
            if (unit)
                unite(extent, Extent::of(*unit));
        }
        if (boxed && extent) {
            line.words.push_back({ line.text.substr(std::size_t(range.location), std::size_t(range.length)),
                rowsOf(box, *extent), range });
        }
    }
    return line;
}

} // namespace

std::vector<RecognizedLine> assemble(const std::vector<Word>& words, ImageBox lineBox, float confidence, double gutter)
{
    // The pieces: runs of words, each word after the first no more than a gutter right of the
    // words before it.
    struct Piece
    {
        std::size_t end = 0; // one past its last word
        std::optional<Extent> extent;
    };
    std::vector<Piece> pieces(1);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::optional<Extent> extent = extentOf(words[i]);
        if (extent && pieces.back().extent && extent->left - pieces.back().extent->right > gutter)
            pieces.push_back({ i, {} });
        Piece& piece = pieces.back();
        piece.end = i + 1;
        if (extent)
            unite(piece.extent, *extent);
    }

    std::vector<RecognizedLine> lines;
    if (pieces.size() == 1) {
        const ImageBox box = pieces.front().extent ? rowsOf(lineBox, *pieces.front().extent) : lineBox;
        if (std::optional<RecognizedLine> line = assembleOne(words.begin(), words.end(), box, confidence))
            lines.push_back(std::move(*line));
        return lines;
    }
    std::size_t begin = 0;
    for (const Piece& piece : pieces) {
        const auto first = words.begin() + std::ptrdiff_t(begin);
        const auto last = words.begin() + std::ptrdiff_t(piece.end);
        if (std::optional<RecognizedLine> line = assembleOne(first, last, rowsOf(lineBox, *piece.extent), confidence))
            lines.push_back(std::move(*line));
        begin = piece.end;
    }
    return lines;
}

} // namespace sayloft::LineAssembly
