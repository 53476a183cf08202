#include "extraction/TerminalLines.h"

#include "ocr/LineGeometry.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

namespace sayloft::TerminalLines {
namespace {

// Pairs of neighbouring words that tell a cell width: at least this many.
constexpr std::size_t kMinPitches = 8;
// The share of those pairs whose pitch is the cell width, within this share of it. Several blanks
// in a row read as one (aligned columns) and give a pair of the wrong pitch now and then.
constexpr double kFittingShare = 0.85;
constexpr double kPitchTolerance = 0.1;
// How far a word's start may be from its cell's edge, in cells: glyphs sit inside their cells.
constexpr double kStartTolerance = 0.35;
// A line that runs to the grid's last column ends within this many cells of the rightmost line.
constexpr double kFullLineCells = 0.6;

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

char32_t lastCodePoint(std::u16string_view text)
{
    const std::size_t n = text.size();
    if (n >= 2 && QChar::isHighSurrogate(text[n - 2]) && QChar::isLowSurrogate(text[n - 1]))
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return n == 0 ? 0 : text[n - 1];
}

// Takes `line`'s first word off: its text from the next word on, the words' ranges moved with it.
void dropFirstWord(OCRLine& line)
{
    const OCRWord& first = line.words.front();
    std::int64_t cut = first.utf16Range.isFound() ? first.utf16Range.end() : std::int64_t(first.text.size());
    cut = std::min<std::int64_t>(cut, std::int64_t(line.text.size()));
    while (cut < std::int64_t(line.text.size()) && line.text[std::size_t(cut)] == u' ')
        ++cut;
    line.text.erase(0, std::size_t(cut));
    line.words.erase(line.words.begin());
    for (OCRWord& word : line.words) {
        if (word.utf16Range.isFound())
            word.utf16Range.location = std::max<std::int64_t>(0, word.utf16Range.location - cut);
    }
    if (!line.words.empty()) {
        const ScreenRect& r = line.rect;
        const double left = line.words.front().rect.minX();
        line.rect = ScreenRect(left, r.minY(), r.maxX() - left, r.height());
    }
}

// How far below the line's box a comma's tail is looked for, as a share of the box's height.
constexpr double kTailBelowBox = 0.25;
// How far below the baseline a full stop's ink may reach, as a share of the line's height.
constexpr double kStopDepthShare = 0.1;
// Letters that reach below the baseline.
constexpr std::u16string_view kDescenders = u"gjpqy";

// The ink of one glyph in a cell (image pixels, inclusive).
struct Glyph
{
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
    // Twice the middle of the ink in the top row and in the bottom row.
    int topMiddle2 = 0;
    int bottomMiddle2 = 0;
};

// The glyph of the first run of rows with ink in columns [x0, x1), looked for in rows [y0, y1) from
// the top: one glyph, not one of the next row below a blank row. Nothing without ink.
std::optional<Glyph> firstGlyph(const RgbaImage& image, const LineGeometry::Ink& ink, int x0, int x1, int y0, int y1)
{
    x0 = std::clamp(x0, 0, image.width);
    x1 = std::clamp(x1, 0, image.width);
    y0 = std::clamp(y0, 0, image.height);
    y1 = std::clamp(y1, 0, image.height);
    std::optional<Glyph> glyph;
    for (int y = y0; y < y1; ++y) {
        int rowLeft = x1;
        int rowRight = -1;
        for (int x = x0; x < x1; ++x) {
            if (!ink.isInk(luminance(&image.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4])))
                continue;
            rowLeft = std::min(rowLeft, x);
            rowRight = x;
        }
        if (rowRight < 0) {
            if (glyph)
                break;
            continue;
        }
        if (!glyph)
            glyph = Glyph { y, y, rowLeft, rowRight, rowLeft + rowRight, rowLeft + rowRight };
        glyph->bottom = y;
        glyph->left = std::min(glyph->left, rowLeft);
        glyph->right = std::max(glyph->right, rowRight);
        glyph->bottomMiddle2 = rowLeft + rowRight;
    }
    return glyph;
}

// The punctuation mark that ends a word, or follows it when the recogniser left it out of the word:
// its offset in the line's text and its cell, counted from the word's first. Nothing for a word
// without a place in the line.
struct EndingMark
{
    std::int64_t at = 0;
    std::int64_t cell = 0;
};

std::optional<EndingMark> endingMark(const OCRLine& line, const OCRWord& word)
{
    if (!word.utf16Range.isFound() || word.text.empty())
        return std::nullopt;
    const auto size = std::int64_t(line.text.size());
    EndingMark mark { word.utf16Range.end(),
        std::int64_t(word.text.size())
            - std::count_if(word.text.begin(), word.text.end(), [](char16_t c) { return QChar::isLowSurrogate(c); }) };
    if (mark.at >= size || line.text[std::size_t(mark.at)] == u' ') {
        mark.at -= 1;
        mark.cell -= 1;
    }
    if (mark.at < 0 || mark.at >= size)
        return std::nullopt;
    return mark;
}

// Puts `c` for the line's character at `at`, in the line's text and in the word that holds it.
void replaceCharacter(OCRLine& line, std::int64_t at, char16_t c)
{
    line.text[std::size_t(at)] = c;
    for (OCRWord& w : line.words) {
        if (w.utf16Range.isFound() && at >= w.utf16Range.location && at < w.utf16Range.end())
            w.text[std::size_t(at - w.utf16Range.location)] = c;
    }
}

} // namespace

std::optional<double> cellWidth(const std::vector<OCRLine>& lines)
{
    // From one word's start to the next one's in the same line, per character of the line's text
    // between them: on a grid, every such pitch is one cell, whatever the glyphs' ink.
    std::vector<double> pitches;
    for (const OCRLine& line : lines) {
        for (std::size_t i = 1; i < line.words.size(); ++i) {
            const OCRWord& a = line.words[i - 1];
            const OCRWord& b = line.words[i];
            if (!a.utf16Range.isFound() || !b.utf16Range.isFound())
                continue;
            const std::int64_t characters = b.utf16Range.location - a.utf16Range.location;
            const double distance = b.rect.minX() - a.rect.minX();
            if (characters > 0 && distance > 0)
                pitches.push_back(distance / double(characters));
        }
    }
    if (pitches.size() < kMinPitches)
        return std::nullopt;
    const double cell = median(pitches);
    const auto fitting = std::count_if(
        pitches.begin(), pitches.end(), [cell](double p) { return std::abs(p - cell) <= kPitchTolerance * cell; });
    if (double(fitting) < kFittingShare * double(pitches.size()))
        return std::nullopt;
    return cell;
}

std::vector<OCRLine> joiningWrappedWords(std::vector<OCRLine> lines, const ScreenRect& window)
{
    const std::optional<double> cell = cellWidth(lines);
    if (!cell || lines.size() < 2)
        return lines;
    double left = INFINITY;
    double right = -INFINITY;
    for (const OCRLine& line : lines) {
        if (line.words.empty())
            continue;
        left = std::min(left, line.words.front().rect.minX());
        right = std::max(right, line.words.back().rect.maxX());
    }
    // The grid's last column ends as far from the window's right edge as its first one starts from
    // the left edge: the rightmost line is in it only when it reaches that far, and not just the
    // longest of some short lines.
    if (right < window.maxX() - (left - window.minX()) - kFullLineCells * *cell)
        return lines;

    std::vector<OCRLine> out;
    for (OCRLine& line : lines) {
        if (!out.empty() && !out.back().words.empty() && !line.words.empty()) {
            OCRLine& above = out.back();
            OCRWord& end = above.words.back();
            const OCRWord& start = line.words.front();
            const bool full = end.rect.maxX() >= right - kFullLineCells * *cell;
            const bool atFirstColumn = start.rect.minX() <= left + kStartTolerance * *cell;
            const bool nextRow = line.rect.minY() >= above.rect.midY();
            if (full && atFirstColumn && nextRow && QChar::isLetterOrNumber(lastCodePoint(end.text))) {
                const bool endsText
                    = !end.utf16Range.isFound() || end.utf16Range.end() >= std::int64_t(above.text.size());
                if (endsText) {
                    above.text += start.text;
                    end.text += start.text;
                    if (end.utf16Range.isFound())
                        end.utf16Range.length += std::int64_t(start.text.size());
                    dropFirstWord(line);
                    if (line.words.empty())
                        continue;
                }
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<OCRLine> mendingPunctuation(std::vector<OCRLine> lines, const RgbaImage& image, const ScreenRect& area)
{
    const std::optional<double> cell = cellWidth(lines);
    if (!cell || !image.isConsistent() || !(area.width() > 0) || !(area.height() > 0))
        return lines;
    const double xScale = image.width / area.width();
    const double yScale = image.height / area.height();
    const auto column = [&](double x) { return int(std::lround((x - area.minX()) * xScale)); };
    const auto row = [&](double y) { return int(std::lround((y - area.minY()) * yScale)); };
    for (OCRLine& line : lines) {
        const int top = row(line.rect.minY());
        // Letters end inside the line's box; a comma's tail may reach a little below it, when no
        // letter of the line has a descender.
        const int lettersBottom = row(line.rect.maxY());
        const int bottom = row(line.rect.maxY() + kTailBelowBox * line.rect.height());
        // A full stop may reach a row below the baseline (a small bitmap font draws it as a dot
        // of three rows on the baseline); a comma's tail reaches further.
        const int stopDepth = std::max(1, int(std::lround(kStopDepthShare * line.rect.height() * yScale)));
        const LineGeometry::Ink ink = LineGeometry::inkIn(image,
            ImageBox { (line.rect.minX() - area.minX()) * xScale, (line.rect.minY() - area.minY()) * yScale,
                line.rect.width() * xScale, line.rect.height() * yScale });
        // The baseline: the lowest ink that most letters without a descender reach.
        std::map<int, int> bottoms;
        for (const OCRWord& word : line.words) {
            std::size_t cellIndex = 0;
            for (std::size_t i = 0; i < word.text.size(); ++i) {
                const char16_t c = word.text[i];
                if (QChar::isLowSurrogate(c))
                    continue;
                const double left = word.rect.minX() + double(cellIndex++) * *cell;
                if (!QChar::isLetterOrNumber(c) || kDescenders.find(c) != std::u16string_view::npos)
                    continue;
                if (const std::optional<Glyph> g
                    = firstGlyph(image, ink, column(left), column(left + *cell), top, lettersBottom))
                    ++bottoms[g->bottom];
            }
        }
        if (bottoms.empty())
            continue;
        const int baseline = std::max_element(bottoms.begin(), bottoms.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
        // A colon's dots end where a full stop may reach: the rows below may be the next line's.
        const int marksBottom = baseline + stopDepth + 1;
        for (const OCRWord& word : line.words) {
            const std::optional<EndingMark> mark = endingMark(line, word);
            if (!mark)
                continue;
            const double left = word.rect.minX() + double(mark->cell) * *cell;
            const int x0 = column(left);
            const int x1 = column(left + *cell);
            // A full stop is a dot: no taller than it is wide, on the baseline, and its lowest ink
            // under the middle of its top. A comma's tail goes down to the left, which in a small
            // bitmap font may be all that tells it from a full stop of the same size.
            if (line.text[std::size_t(mark->at)] == u',') {
                const std::optional<Glyph> g = firstGlyph(image, ink, x0, x1, top, bottom);
                if (g && g->bottom - g->top <= g->right - g->left && g->bottom <= baseline + stopDepth
                    && g->bottomMiddle2 >= g->topMiddle2 - 1)
                    replaceCharacter(line, mark->at, u'.');
            }
            const char16_t c = line.text[std::size_t(mark->at)];
            if (c == u':' || QChar::isSurrogate(c))
                continue;
            // A colon is two small dots one above the other, the lower one where a full stop stands.
            const std::optional<Glyph> upper = firstGlyph(image, ink, x0, x1, top, marksBottom);
            const std::optional<Glyph> lower
                = upper ? firstGlyph(image, ink, x0, x1, upper->bottom + 1, marksBottom) : std::nullopt;
            if (!lower || firstGlyph(image, ink, x0, x1, lower->bottom + 1, marksBottom))
                continue;
            const int widest = (x1 - x0) / 2 + 1;
            const auto isDot = [widest](const Glyph& g) {
                return g.bottom - g.top <= g.right - g.left && g.right - g.left + 1 <= widest;
            };
            if (isDot(*upper) && isDot(*lower) && lower->bottom >= baseline - 1
                && lower->bottom <= baseline + stopDepth)
                replaceCharacter(line, mark->at, u':');
        }
    }
    return lines;
}

} // namespace sayloft::TerminalLines
