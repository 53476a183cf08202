#include "coordinator/RefineWithOCR.h"

#include "AnchorResolver.h"
#include "TextAlignment.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/SurroundingParts.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/AXCursorResult.h"
#include "extraction/ScreenOCR.h"
#include "ocr/InkLines.h"
#include "ocr/LineGeometry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

namespace sayloft::TextLookup {
namespace {

// A line this low or lower counts as under the pointer within this many points.
constexpr double kThinLineReach = 8;
// Characters of the leaf shown in the excerpt trace line.
constexpr std::int64_t kLeafExcerptCharacters = 60;
using InkLines::kWordSpaceHeights;
// The part runs from the pointed word's space to the end of the run's last word. A space found
// inside a word cuts it, and a cut word matches nothing in the leaf: the whole strip is then read.
constexpr std::size_t kSpacesLeft = 1;
constexpr std::size_t kSpacesRight = kWordRunLength;
// Recognising this share of the strip's width or more first would save too little.
constexpr double kWorthwhileShare = 0.75;
// Words that stand in more places than this are not placed by asking where each is drawn (a round
// trip to the application each): the window is read instead.
constexpr std::size_t kMaxPlacesAsked = 50;

// How near a line of this height the pointer must lie to be on it: its height, or 8 points for a
// line no higher than that.
double lineReach(double height)
{
    return height <= kThinLineReach ? kThinLineReach : height;
}

// Words that carry a repeated run on, at most: a few lines of the strip.
constexpr std::size_t kMaxWordsAfterRun = 60;
// Words around a repeated run that the whole view shows, at most on each side: a paragraph's
// repeated sentences can run on for a few lines before the words that tell them apart.
constexpr std::size_t kMaxWordsAroundInView = 400;

// Up to five words from the pointed one on in the line under the pointer; none when no line with
// words is under it. From the line's first word when the pointer lies right of every word. `after`:
// the words that follow them in the strip, the rest of the line and then the lines below it (at most
// `maxAround`); `before`: those that come before them, the lines above and the start of the line (the
// nearest `maxAround`). Lines above and below count only where they share columns with the line.
struct WordRun
{
    std::vector<std::u16string> words;
    std::vector<std::u16string> after;
    std::vector<std::u16string> before;
    bool fromLineStart = false;

    // The run's words, then those after it.
    std::vector<std::u16string> wordsOn() const
    {
        std::vector<std::u16string> out = words;
        out.insert(out.end(), after.begin(), after.end());
        return out;
    }
};

WordRun wordRun(const std::vector<OCRLine>& lines, ScreenPoint pointer, std::size_t maxAround = kMaxWordsAfterRun)
{
    WordRun run;
    const std::optional<std::size_t> under = lineUnderPointer(lines, pointer);
    if (!under)
        return run;
    const std::vector<OCRWord>& words = lines[*under].words;
    std::size_t start = 0;
    while (start < words.size() && words[start].rect.maxX() < pointer.x)
        ++start;
    if (start == words.size()) {
        start = 0;
        run.fromLineStart = true;
    }
    for (std::size_t i = start; i < words.size(); ++i)
        (run.words.size() < kWordRunLength ? run.words : run.after).push_back(words[i].text);
    std::vector<const OCRLine*> below;
    std::vector<const OCRLine*> above;
    for (const OCRLine& line : lines) {
        // A line beside the pointed one's column is another column's or another window's: its
        // words do not stand before or after the pointed ones.
        if (!(line.rect.horizontalOverlap(lines[*under].rect) > 0))
            continue;
        if (line.rect.midY() > lines[*under].rect.maxY())
            below.push_back(&line);
        else if (line.rect.midY() < lines[*under].rect.minY())
            above.push_back(&line);
    }
    const auto byTop = [](const OCRLine* a, const OCRLine* b) { return a->rect.minY() < b->rect.minY(); };
    std::stable_sort(below.begin(), below.end(), byTop);
    std::stable_sort(above.begin(), above.end(), byTop);
    for (const OCRLine* line : below) {
        for (const OCRWord& word : line->words)
            run.after.push_back(word.text);
    }
    if (run.after.size() > maxAround)
        run.after.resize(maxAround);
    for (const OCRLine* line : above) {
        for (const OCRWord& word : line->words)
            run.before.push_back(word.text);
    }
    if (!run.fromLineStart) {
        for (std::size_t i = 0; i < start; ++i)
            run.before.push_back(words[i].text);
    }
    if (run.before.size() > maxAround)
        run.before.erase(run.before.begin(), run.before.end() - std::ptrdiff_t(maxAround));
    return run;
}

// The lines recognised in the parts of one line, as that one line: their words in order across.
OCRLine joinedLine(const std::vector<OCRLine>& lines)
{
    OCRLine joined;
    for (const OCRLine& line : lines) {
        joined.rect = &line == &lines.front() ? line.rect : joined.rect.united(line.rect);
        joined.words.insert(joined.words.end(), line.words.begin(), line.words.end());
    }
    std::stable_sort(joined.words.begin(), joined.words.end(),
        [](const OCRWord& a, const OCRWord& b) { return a.rect.minX() < b.rect.minX(); });
    for (const OCRWord& word : joined.words)
        joined.text += (joined.text.empty() ? u"" : u" ") + word.text;
    return joined;
}

// Recognises the pixels `r` of a strip's image.
QCoro::Task<std::vector<OCRLine>> recognizePart(ScreenOCR& ocr, const CapturedImage& shot, PixelRect r)
{
    const double xScale = shot.image.width / shot.area.width();
    const double yScale = shot.image.height / shot.area.height();
    const ScreenRect part(shot.area.minX() + double(r.x0) / xScale, shot.area.minY() + double(r.y0) / yScale,
        double(r.x1 - r.x0) / xScale, double(r.y1 - r.y0) / yScale);
    RgbaImage image = cropped(shot.image, int(r.x0), int(r.y0), int(r.x1 - r.x0), int(r.y1 - r.y0));
    co_return co_await WindowRecognition::recognizeImage(ocr, std::move(image), part, true, TextLayout::Block);
}

// Lines recognised in parts side by side, each row as one line, top to bottom: lines whose rows
// overlap by more than half the lower one's height are one row.
std::vector<OCRLine> joinedRows(std::vector<OCRLine> lines)
{
    std::stable_sort(
        lines.begin(), lines.end(), [](const OCRLine& a, const OCRLine& b) { return a.rect.minY() < b.rect.minY(); });
    std::vector<std::vector<OCRLine>> rows;
    for (OCRLine& line : lines) {
        if (!rows.empty()) {
            const ScreenRect& row = rows.back().front().rect;
            if (row.verticalOverlap(line.rect) > 0.5 * std::min(row.height(), line.rect.height())) {
                rows.back().push_back(std::move(line));
                continue;
            }
        }
        rows.push_back({ std::move(line) });
    }
    std::vector<OCRLine> out;
    for (std::vector<OCRLine>& row : rows)
        out.push_back(row.size() == 1 ? std::move(row.front()) : joinedLine(row));
    return out;
}

} // namespace

ScreenRect refinementStrip(const ScreenRect& leafFrame, ScreenPoint pointer)
{
    return ScreenRect(leafFrame.minX() - kStripMargin, pointer.y - kStripHalfHeight,
        leafFrame.width() + 2 * kStripMargin, 2 * kStripHalfHeight);
}

std::optional<PointedWords> pointedWordsPart(const RgbaImage& image, ScreenRect area, ScreenPoint pointer)
{
    if (!image.isConsistent() || !(area.width() > 0) || !(area.height() > 0))
        return std::nullopt;
    const int width = image.width;
    const int height = image.height;
    const double xScale = width / area.width();
    const double yScale = height / area.height();
    const double x = (pointer.x - area.minX()) * xScale;
    const double y = (pointer.y - area.minY()) * yScale;
    if (!(x >= 0 && x < width && y >= 0 && y < height))
        return std::nullopt;
    const int pointerColumn = static_cast<int>(x);
    const int pointerRow = static_cast<int>(y);

    const LineGeometry::Ink ink = LineGeometry::inkIn(image, ImageBox { 0, 0, double(width), double(height) });
    const auto isInk = [&](int column, int row) {
        return ink.isInk(luminance(&image.bytes[(std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4]));
    };
    std::vector<bool> inkRows(std::size_t(height), false);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width && !inkRows[std::size_t(row)]; ++column)
            inkRows[std::size_t(row)] = isInk(column, row);
    }
    const auto rowHasInk = [&](int row) { return bool(inkRows[std::size_t(row)]); };

    // The pointed line: the ink rows nearest the pointer's row, out to the blank rows around them,
    // as near the pointer as the recognised line under it has to be.
    std::optional<int> inkRow;
    int distance = 0;
    for (; !inkRow && (pointerRow - distance >= 0 || pointerRow + distance < height); ++distance) {
        if (pointerRow - distance >= 0 && rowHasInk(pointerRow - distance))
            inkRow = pointerRow - distance;
        else if (pointerRow + distance < height && rowHasInk(pointerRow + distance))
            inkRow = pointerRow + distance;
    }
    if (!inkRow)
        return std::nullopt;
    int top = *inkRow;
    while (top > 0 && rowHasInk(top - 1))
        --top;
    int bottom = *inkRow + 1;
    while (bottom < height && rowHasInk(bottom))
        ++bottom;
    if (!(std::abs(*inkRow - pointerRow) / yScale < lineReach((bottom - top) / yScale)))
        return std::nullopt;

    // Word spaces: runs of columns without ink on those rows, wide enough; and where the line's ink
    // begins and ends.
    const int minimumSpace = std::max(2, static_cast<int>(std::lround(kWordSpaceHeights * (bottom - top))));
    struct ColumnSpan
    {
        int left = 0;
        int right = 0;
    };
    std::vector<ColumnSpan> spaces;
    ColumnSpan inked { width, 0 };
    int blankFrom = -1;
    for (int column = 0; column <= width; ++column) {
        bool blank = column < width;
        for (int row = top; blank && row < bottom; ++row)
            blank = !isInk(column, row);
        if (!blank && column < width) {
            inked.left = std::min(inked.left, column);
            inked.right = column + 1;
        }
        if (blank && blankFrom < 0) {
            blankFrom = column;
        } else if (!blank && blankFrom >= 0) {
            if (column - blankFrom >= minimumSpace)
                spaces.push_back({ blankFrom, column });
            blankFrom = -1;
        }
    }

    ColumnSpan span { 0, width };
    std::size_t leftOfPointer = 0;
    for (auto it = spaces.rbegin(); it != spaces.rend(); ++it) {
        if (it->right <= pointerColumn && ++leftOfPointer == kSpacesLeft) {
            span.left = (it->left + it->right) / 2;
            break;
        }
    }
    std::size_t rightOfPointer = 0;
    for (const ColumnSpan& space : spaces) {
        if (space.left > pointerColumn && ++rightOfPointer == kSpacesRight) {
            span.right = (space.left + space.right) / 2;
            break;
        }
    }
    // The blank beyond the line's ends holds nothing to recognise.
    span.left = std::max(span.left, inked.left - minimumSpace);
    span.right = std::min(span.right, inked.right + minimumSpace);
    if (span.right - span.left >= kWorthwhileShare * width)
        return std::nullopt;
    // The word space nearest the middle, of those between the part's words.
    int cut = 0;
    const int middle = (span.left + span.right) / 2;
    std::size_t inside = 0;
    for (const ColumnSpan& space : spaces) {
        const int column = (space.left + space.right) / 2;
        if (!(span.left < space.left && space.right < span.right))
            continue;
        ++inside;
        if (cut == 0 || std::abs(column - middle) < std::abs(cut - middle))
            cut = column;
    }
    if (inside < 2)
        cut = 0;
    // Blank rows around the line, as recognition likes a margin, but none of a line next to it.
    const int margin = (bottom - top + 1) / 2;
    int above = top;
    while (above > 0 && top - above < margin && !rowHasInk(above - 1))
        --above;
    int below = bottom;
    while (below < height && below - bottom < margin && !rowHasInk(below))
        ++below;
    return PointedWords { PixelRect { span.left, above, span.right, below }, cut };
}

namespace {

std::vector<std::u16string> normalizedWords(const std::vector<std::u16string>& words)
{
    std::vector<std::u16string> out;
    for (const std::u16string& word : words) {
        if (std::u16string normalized = TextAlignment::normalize(word); !normalized.empty())
            out.push_back(std::move(normalized));
    }
    return out;
}

} // namespace

std::optional<std::size_t> placeByWordsAround(const std::vector<std::int64_t>& places,
    const std::vector<std::u16string>& before, const std::vector<std::u16string>& after, std::u16string_view text)
{
    const std::vector<std::u16string> wantedBefore = normalizedWords(before);
    const std::vector<std::u16string> wantedAfter = normalizedWords(after);
    const std::vector<TextAlignment::Token> tokens = TextAlignment::tokenize(text);
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    bool tied = false;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto at = std::lower_bound(tokens.begin(), tokens.end(), places[i],
            [](const TextAlignment::Token& t, std::int64_t offset) { return t.offset < offset; });
        const auto index = std::size_t(at - tokens.begin());
        std::size_t length = 0;
        for (std::size_t k = 0; k < wantedAfter.size() && index + k < tokens.size(); ++k) {
            if (tokens[index + k].word != wantedAfter[k])
                break;
            ++length;
        }
        for (std::size_t k = 0; k < wantedBefore.size() && k < index; ++k) {
            if (tokens[index - 1 - k].word != wantedBefore[wantedBefore.size() - 1 - k])
                break;
            ++length;
        }
        if (!best || length > bestLength) {
            best = i;
            bestLength = length;
            tied = false;
        } else if (length == bestLength) {
            tied = true;
        }
    }
    return tied ? std::nullopt : best;
}

std::optional<std::size_t> pointedPlace(const std::vector<std::optional<ScreenRect>>& boxes, ScreenPoint pointer)
{
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (!boxes[i])
            return std::nullopt;
        if (i == 0)
            continue;
        const ScreenRect& before = *boxes[i - 1];
        const ScreenRect& box = *boxes[i];
        const bool sameLine = before.verticalOverlap(box) > 0.5 * std::min(before.height(), box.height());
        const bool follows = sameLine ? box.minX() > before.minX() : box.midY() > before.midY();
        if (!follows)
            return std::nullopt;
    }
    std::optional<std::size_t> nearest;
    double nearestDistance = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const ScreenRect& box = *boxes[i];
        if (!(box.verticalDistance(pointer) < 0.5 * box.height()) || box.minX() > pointer.x + box.height())
            continue;
        const double distance = std::abs(pointer.x - box.minX());
        if (!nearest || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::optional<std::size_t> lineUnderPointer(const std::vector<OCRLine>& lines, ScreenPoint pointer)
{
    std::optional<std::size_t> nearest;
    double nearestDistance = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double distance = lines[i].rect.verticalDistance(pointer);
        if (!nearest || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return std::nullopt;
    if (!(nearestDistance < lineReach(lines[*nearest].rect.height())))
        return std::nullopt;
    return nearest;
}

namespace {

// A part of the strip's or the view's image, recognised once for every text looked for across them.
QCoro::Task<std::vector<OCRLine>> recognizeRemembered(
    Services services, std::shared_ptr<StripMemory> memory, std::shared_ptr<const CapturedImage> view, PixelRect part)
{
    const auto key = std::tuple { view.get(), part.x0, part.y0, part.x1, part.y1 };
    if (const auto known = memory->parts.find(key); known != memory->parts.end()) {
        // A named copy: this QCoro moves out of any other non-const lvalue given to co_return, which
        // emptied the remembered lines for every later text looked for in this part.
        std::vector<OCRLine> copy = known->second;
        co_return copy;
    }
    std::vector<OCRLine> lines = co_await recognizePart(services.ocr, *view, part);
    ensureOwnerAlive(services);
    memory->parts[key] = lines;
    co_return lines;
}

// Marks a step on the refinement's stopwatch, where it has one.
void markOn(Stopwatch* watch, const char* label)
{
    if (watch)
        watch->mark(label);
}

std::string placesTrace(const WordRun& run, std::size_t places)
{
    return "ocr-align: word run (" + std::to_string(run.words.size()) + " words) found in " + std::to_string(places)
        + " places, ";
}

} // namespace

QCoro::Task<> recognizeStripAhead(ScreenRect leafFrame, TargetWindow window, ScreenPoint pointer, Services services,
    std::shared_ptr<StripMemory> memory, Stopwatch* watch)
{
    // Nothing beside the pointed window is captured, even where the leaf's frame says more.
    ScreenRect strip = refinementStrip(leafFrame, pointer);
    if (window.bounds.width() > 0 && window.bounds.height() > 0)
        strip = strip.intersected(window.bounds);
    if (!memory->shot || memory->strip != strip || memory->pointer != pointer) {
        *memory = StripMemory { strip, pointer, nullptr, std::nullopt, std::nullopt, std::nullopt, {}, nullptr, {} };
        CapturedImage captured = co_await WindowRecognition::captureRegion(services.ocr, window, strip);
        ensureOwnerAlive(services);
        memory->shot = std::make_shared<const CapturedImage>(std::move(captured));
        markOn(watch, "strip");
    }
    const std::shared_ptr<const CapturedImage> shot = memory->shot;
    // Every part is handed to the recognition's threads before any is awaited, the pointed words
    // first: two halves of them recognised side by side take half as long.
    std::vector<QCoro::Task<std::vector<OCRLine>>> pointedParts;
    if (const std::optional<PointedWords> words = pointedWordsPart(shot->image, shot->area, pointer);
        words && !memory->pointedLines) {
        const PixelRect& part = words->part;
        if (words->cut > 0) {
            pointedParts.push_back(
                recognizePart(services.ocr, *shot, PixelRect { part.x0, part.y0, words->cut, part.y1 }));
            pointedParts.push_back(
                recognizePart(services.ocr, *shot, PixelRect { words->cut, part.y0, part.x1, part.y1 }));
        } else {
            pointedParts.push_back(recognizePart(services.ocr, *shot, part));
        }
    }
    if (!pointedParts.empty()) {
        std::vector<OCRLine> lines;
        for (QCoro::Task<std::vector<OCRLine>>& part : pointedParts) {
            const std::vector<OCRLine> recognised = co_await std::move(part);
            lines.insert(lines.end(), recognised.begin(), recognised.end());
        }
        ensureOwnerAlive(services);
        memory->pointedLines = pointedParts.size() > 1 ? std::vector<OCRLine> { joinedLine(lines) } : lines;
        markOn(watch, "words");
    }
}

QCoro::Task<Refinement> refineWithOCR(AnchorRefinementHint hint, TargetWindow window, ScreenPoint pointer,
    Services services, std::shared_ptr<StripMemory> memory, PointedWindow pointedWindow, Stopwatch* watch)
{
    const bool aroundInWindow = pointedWindow == PointedWindow::Known;
    if (!memory)
        memory = std::make_shared<StripMemory>();
    co_await recognizeStripAhead(hint.leafFrame, window, pointer, services, memory, watch);
    const std::shared_ptr<const CapturedImage> shot = memory->shot;
    LookupExtractor& ax = services.ax;

    // The pointed words first: recognition takes time in proportion to the width recognised, and
    // the strip is as wide as the leaf. Whatever they cannot settle, the whole strip does, unless
    // they stand in several places: the words around them then tell which, recognised nearest
    // first and only while the place is in doubt.
    std::optional<std::int64_t> offset;
    WordRun run;
    std::vector<std::int64_t> places;
    std::vector<OCRLine> known; // the lines recognised around the run so far
    std::optional<ScreenRect> knownPart; // where they were recognised
    const std::optional<PointedWords> words = pointedWordsPart(shot->image, shot->area, pointer);
    if (words && memory->pointedLines) {
        const PixelRect& part = words->part;
        const std::vector<OCRLine>& lines = *memory->pointedLines;
        // A pointer right of every word of the part may lie beyond it: only the strip can tell.
        if (WordRun inPart = wordRun(lines, pointer); !inPart.words.empty() && !inPart.fromLineStart) {
            offset = TextAlignment::offset(inPart.words, hint.leafText, kMinimumRunWords);
            if (!offset) {
                places = TextAlignment::places(inPart.words, hint.leafText);
                if (places.size() > 1 && aroundInWindow) {
                    run = std::move(inPart);
                    known = lines;
                    const double xScale = shot->image.width / shot->area.width();
                    const double yScale = shot->image.height / shot->area.height();
                    knownPart = ScreenRect(shot->area.minX() + double(part.x0) / xScale,
                        shot->area.minY() + double(part.y0) / yScale, double(part.x1 - part.x0) / xScale,
                        double(part.y1 - part.y0) / yScale);
                }
            }
        }
    }

    if (!offset && !knownPart) {
        if (!memory->stripLines) {
            // Two named tasks, each awaited alone: GCC 12 miscompiles a co_await in a conditional.
            std::vector<OCRLine> recognised;
            if (memory->stripAhead) {
                QCoro::Task<std::vector<OCRLine>> ahead = memory->stripAhead->result();
                recognised = co_await std::move(ahead);
            } else {
                QCoro::Task<std::vector<OCRLine>> recognition
                    = WindowRecognition::recognizeImage(services.ocr, shot->image, shot->area, true);
                recognised = co_await std::move(recognition);
            }
            ensureOwnerAlive(services);
            memory->stripLines = recognised;
            markOn(watch, "strip-words");
        }
        const std::vector<OCRLine>& lines = *memory->stripLines;
        run = wordRun(lines, pointer);
        if (run.words.empty()) {
            ax.trace("ocr-align: " + std::to_string(lines.size()) + " lines in strip, none under pointer");
            co_return Refinement {};
        }
        offset = TextAlignment::offset(run.words, hint.leafText, kMinimumRunWords);
        places = offset || run.fromLineStart ? std::vector<std::int64_t> {}
                                             : TextAlignment::places(run.words, hint.leafText);
        if (!offset && places.size() > 1) {
            // The words stand in several places. The strip's lines above and below them may stand
            // around one alone.
            if (const std::optional<std::size_t> place
                = placeByWordsAround(places, run.before, run.wordsOn(), hint.leafText)) {
                ax.trace(placesTrace(run, places.size()) + "place " + std::to_string(*place + 1)
                    + " by the strip's lines around it");
                offset = places[*place];
            } else {
                // More words around it are looked for from the pointed line on.
                const OCRLine& pointed = lines[*lineUnderPointer(lines, pointer)];
                known = { pointed };
                knownPart = pointed.rect;
            }
        }
    }

    if (!offset && knownPart) {
        // Where the application draws each place may tell which, asked while the words around the
        // run are recognised.
        std::optional<QCoro::Task<std::vector<std::optional<ScreenRect>>>> asking;
        if (hint.characterBoxes && places.size() <= kMaxPlacesAsked)
            asking.emplace(hint.characterBoxes(places));
        std::optional<std::size_t> pointed;
        std::optional<std::size_t> around;
        std::size_t partsRecognised = 0;
        // The rest of the pointed line and the lines above and below it, recognised a line on each
        // side at a time, nearest first, in doubt only: from the strip's image while it shows more,
        // then from one image of the view (the leaf's frame within the window). The reading then
        // goes on from the place they tell through accessibility, to the end of the text, rather
        // than from the window's image.
        const SurroundingParts::Edge knownBefore { knownPart->minX(), knownPart->midY() };
        const SurroundingParts::Edge knownAfter { knownPart->maxX(), knownPart->midY() };
        std::shared_ptr<const CapturedImage> image = shot;
        SurroundingParts surroundings(*shot, knownBefore, knownAfter);
        const ScreenRect viewArea = hint.leafFrame.intersected(window.bounds);
        bool viewCaptured = false;
        std::vector<OCRLine> shown = known;
        for (bool first = true;; first = false) {
            std::vector<PixelRect> parts = aroundInWindow ? surroundings.next() : std::vector<PixelRect> {};
            if (parts.empty() && aroundInWindow && !viewCaptured && viewArea.width() > 0 && viewArea.height() > 0) {
                if (!memory->view || memory->viewArea != viewArea) {
                    CapturedImage captured = co_await WindowRecognition::captureRegion(services.ocr, window, viewArea);
                    ensureOwnerAlive(services);
                    // What was recognised of another view's image goes with it.
                    std::erase_if(memory->parts,
                        [old = memory->view.get()](const auto& part) { return std::get<0>(part.first) == old; });
                    memory->view = std::make_shared<const CapturedImage>(std::move(captured));
                    memory->viewArea = viewArea;
                }
                viewCaptured = true;
                image = memory->view;
                const std::optional<SurroundingParts::Edge> before = surroundings.before();
                const std::optional<SurroundingParts::Edge> after = surroundings.after();
                surroundings = SurroundingParts(*image, before ? before : knownBefore, after ? after : knownAfter);
                parts = surroundings.next();
            }
            // Every part is handed to the recognition's threads before any is awaited.
            std::vector<QCoro::Task<std::vector<OCRLine>>> recognitions;
            for (const PixelRect& part : parts)
                recognitions.push_back(recognizeRemembered(services, memory, image, part));
            for (QCoro::Task<std::vector<OCRLine>>& recognition : recognitions) {
                const std::vector<OCRLine> lines = co_await std::move(recognition);
                shown.insert(shown.end(), lines.begin(), lines.end());
            }
            ensureOwnerAlive(services);
            partsRecognised += parts.size();
            if (!parts.empty()) {
                shown = joinedRows(std::move(shown));
                const WordRun inView = wordRun(shown, pointer, kMaxWordsAroundInView);
                if (!inView.words.empty() && !inView.fromLineStart)
                    around = placeByWordsAround(places, inView.before, inView.wordsOn(), hint.leafText);
            }
            if (first && asking) {
                const std::vector<std::optional<ScreenRect>> boxes = co_await std::move(*asking);
                ensureOwnerAlive(services);
                if (boxes.size() == places.size())
                    pointed = pointedPlace(boxes, pointer);
            }
            if (around || pointed || parts.empty())
                break;
        }
        ax.trace(placesTrace(run, places.size())
            + (around ? "place " + std::to_string(*around + 1) + " by the words around it, "
                        + std::to_string(partsRecognised) + " parts of the strip"
                        + (viewCaptured ? " and the view" : "") + " recognised"
                    : pointed ? "place " + std::to_string(*pointed + 1) + " under the pointer"
                              : std::string("none placed under the pointer: the window is read")));
        if (!around && !pointed)
            co_return Refinement { std::nullopt, true };
        offset = places[around ? *around : *pointed];
    }
    if (!offset) {
        ax.trace("ocr-align: word run (" + std::to_string(run.words.size()) + " words) not uniquely found in leaf ("
            + std::to_string(UTF16Text::length(hint.leafText)) + " chars)");
        if (ax.logsExcerpts()) {
            std::u16string joined;
            for (const std::u16string& word : run.words)
                joined += (joined.empty() ? u"" : u" ") + word;
            const std::u16string_view leafStart = UTF16Text::composedPrefix(hint.leafText, kLeafExcerptCharacters);
            ax.trace("ocr-align excerpt: run=\"" + Unicode::toUtf8(joined) + "\" leaf=\"" + Unicode::toUtf8(leafStart)
                + "\"");
        }
        co_return Refinement {};
    }

    const ResolvedAnchor anchor = AnchorResolver::resolve(hint.leafText, *offset, AnchorPrecision::Word);
    if (!hint.blocksFromLeafOffset)
        co_return Refinement {};
    std::vector<ReadingBlock> blocks = co_await hint.blocksFromLeafOffset(anchor.utf16Offset);
    ensureOwnerAlive(services);
    if (blocks.empty())
        co_return Refinement {};
    co_return Refinement { RefinedStart { std::move(blocks), anchor.precision }, false };
}

} // namespace sayloft::TextLookup
