#include "coordinator/RefineWithOCR.h"

#include "AnchorResolver.h"
#include "TextAlignment.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/AXCursorResult.h"

#include <string>

namespace sayloft::TextLookup {
namespace {

// A line this low or lower counts as under the pointer within this many points.
constexpr double kThinLineReach = 8;
// Characters of the leaf shown in the excerpt trace line.
constexpr std::int64_t kLeafExcerptCharacters = 60;

} // namespace

ScreenRect refinementStrip(const ScreenRect& leafFrame, ScreenPoint pointer)
{
    return ScreenRect(leafFrame.minX() - kStripMargin, pointer.y - kStripHalfHeight,
        leafFrame.width() + 2 * kStripMargin, 2 * kStripHalfHeight);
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
    const double height = lines[*nearest].rect.height();
    const double reach = height <= kThinLineReach ? kThinLineReach : height;
    if (!(nearestDistance < reach))
        return std::nullopt;
    return nearest;
}

QCoro::Task<std::optional<RefinedStart>> refineWithOCR(
    AnchorRefinementHint hint, TargetWindow window, ScreenPoint pointer, Services services)
{
    const ScreenRect strip = refinementStrip(hint.leafFrame, pointer);
    const std::vector<OCRLine> lines = co_await WindowRecognition::recognizeRegion(services.ocr, window, strip, true);
    ensureOwnerAlive(services);
    LookupExtractor& ax = services.ax;

    const std::optional<std::size_t> under = lineUnderPointer(lines, pointer);
    if (!under || lines[*under].words.empty()) {
        ax.trace("ocr-align: " + std::to_string(lines.size()) + " lines in strip, none under pointer");
        co_return std::nullopt;
    }

    const std::vector<OCRWord>& words = lines[*under].words;
    std::size_t start = 0;
    while (start < words.size() && words[start].rect.maxX() < pointer.x)
        ++start;
    if (start == words.size())
        start = 0; // right of every word: the line's first word
    std::vector<std::u16string> run;
    for (std::size_t i = start; i < words.size() && run.size() < kWordRunLength; ++i)
        run.push_back(words[i].text);

    const std::optional<std::int64_t> offset = TextAlignment::offset(run, hint.leafText, kMinimumRunWords);
    if (!offset) {
        ax.trace("ocr-align: word run (" + std::to_string(run.size()) + " words) not uniquely found in leaf ("
            + std::to_string(UTF16Text::length(hint.leafText)) + " chars)");
        if (ax.logsExcerpts()) {
            std::u16string joined;
            for (const std::u16string& word : run)
                joined += (joined.empty() ? u"" : u" ") + word;
            const std::u16string_view leafStart = UTF16Text::composedPrefix(hint.leafText, kLeafExcerptCharacters);
            ax.trace("ocr-align excerpt: run=\"" + Unicode::toUtf8(joined) + "\" leaf=\"" + Unicode::toUtf8(leafStart)
                + "\"");
        }
        co_return std::nullopt;
    }

    const ResolvedAnchor anchor = AnchorResolver::resolve(hint.leafText, *offset, AnchorPrecision::Word);
    if (!hint.blocksFromLeafOffset)
        co_return std::nullopt;
    std::vector<ReadingBlock> blocks = co_await hint.blocksFromLeafOffset(anchor.utf16Offset);
    ensureOwnerAlive(services);
    if (blocks.empty())
        co_return std::nullopt;
    co_return RefinedStart { std::move(blocks), anchor.precision };
}

} // namespace sayloft::TextLookup
