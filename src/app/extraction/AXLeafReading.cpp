#include "extraction/AXLeafReading.h"

#include "AnchorResolver.h"
#include "Clock.h"
#include "TextAlignment.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXLeafCleanup.h"
#include "extraction/AXParagraphBoxes.h"
#include "extraction/AXPointerAlignment.h"
#include "extraction/AXScrollAhead.h"
#include "extraction/AXSheet.h"
#include "extraction/AXTableReader.h"
#include "extraction/AXTextView.h"

#include <algorithm>
#include <cmath>

namespace sayloft::AXLeafReading {

namespace {

using Budget = AccessibilityExtractor::Budget;

constexpr int kChainLength = 60;
constexpr std::size_t kHeadingReach = 4; // the hit and its three nearest ancestors

bool hasRole(const AXElement& element, std::u16string_view role)
{
    return AX::string(element, "AXRole") == role;
}

// The hit itself, when it is a static text with something besides spaces and tabs in it.
std::optional<Leaf> hitLeaf(const AXElement& hit, const std::vector<AXElement>& chain)
{
    if (!hasRole(hit, u"AXStaticText")) {
        return std::nullopt;
    }
    auto value = AX::string(hit, "AXValue");
    if (!value || Unicode::trimSpacesAndTabs(*value).empty()) {
        return std::nullopt;
    }
    const auto nearest = chain.begin() + static_cast<std::ptrdiff_t>(std::min(chain.size(), kHeadingReach));
    const bool heading
        = std::any_of(chain.begin(), nearest, [](const AXElement& e) { return hasRole(e, u"AXHeading"); });
    return Leaf { hit, std::move(*value), AX::frame(hit), heading, false };
}

// The leaf under the pointer among the leaves gathered around the hit (or the whole root).
std::optional<Leaf> alignedLeaf(const AccessibilityExtractor& extractor, const AXElement& hit,
    const std::vector<AXElement>& chain, const AXElement& root, ScreenPoint point, double start)
{
    auto budget = Budget::forAlignment(extractor.clock(), start, extractor.cancellation());
    const bool rootInChain = std::find(chain.begin(), chain.end(), root) != chain.end();
    const auto& from = hit != root && rootInChain ? hit : root;
    const AXLeafWalk::Visit visit { false, true, false };
    std::vector<Leaf> leaves;
    AXLeafWalk::collect(extractor, from, leaves, budget, visit);
    auto best = AXPointerAlignment::bestAligned(leaves, point);
    // The hit may hold texts none of which is under the pointer (a page of a PDF viewer that named
    // the page from an old layout): the pointed text is then looked for in the whole root.
    if (!best && from != root) {
        leaves.clear();
        AXLeafWalk::collect(extractor, root, leaves, budget, visit);
        best = AXPointerAlignment::bestAligned(leaves, point);
    }
    return best;
}

struct TableAt
{
    AXElement table;
    std::optional<AXElement> row;
};

// The table that holds the pointed leaf below the root, with the row of the chain inside it.
std::optional<TableAt> tableHolding(const std::vector<AXElement>& chain, const AXElement& root)
{
    const auto below = std::find(chain.begin(), chain.end(), root);
    std::vector<std::u16string> roles;
    for (auto it = chain.begin(); it != below; ++it) {
        roles.push_back(AX::string(*it, "AXRole").value_or(u""));
        if (!AXLeafWalk::tableRoles().contains(roles.back())) {
            continue;
        }
        TableAt found { *it, std::nullopt };
        // From the table's own child down to the leaf: the outermost row inside the table first.
        for (auto index = roles.size() - 1; index-- > 0;) {
            if (roles[index] == u"AXRow") {
                found.row = chain[index];
                break;
            }
        }
        return found;
    }
    return std::nullopt;
}

// A full read by pages ends at the window's bottom: the reading brings the next part into view
// later, as its speech reaches it, from the place kept here.
void keepPlaceBelow(AccessibilityExtractor& extractor, const AXElement& root, const AXElement& last)
{
    auto pager = AXScrollAhead::Pager::begin(root, last);
    extractor.setPager(pager ? std::make_unique<AXScrollAhead::Pager>(std::move(*pager)) : nullptr);
}

} // namespace

std::vector<ReadingBlock> blocksFrom(
    const Leaf& pointed, std::int64_t offset, const std::vector<Leaf>& following, const CancellationFlag& cancelled)
{
    // A page of a PDF viewer is one leaf of many lines: its paragraphs are found line by line.
    cancelled.throwIfCancelled();
    std::vector<Leaf> leaves = AXLeafCleanup::splitLines(pointed, offset);
    for (const Leaf& leaf : following) {
        cancelled.throwIfCancelled();
        auto lines = AXLeafCleanup::splitLines(leaf, 0);
        leaves.insert(leaves.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    auto blocks = AXLeafCleanup::paragraphs(leaves, 0);
    std::erase_if(blocks, [](const ReadingBlock& b) { return Unicode::trimWhitespaceAndNewlines(b.text).empty(); });
    return blocks;
}

Leaf firstLines(const Leaf& leaf, std::int64_t offset, std::size_t lines)
{
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, UTF16Text::length(leaf.text)));
    std::size_t end = start;
    for (std::size_t line = 0; line < lines; ++line) {
        end = leaf.text.find(u'\n', line == 0 ? end : end + 1);
        if (end == std::u16string::npos) {
            return leaf;
        }
    }
    Leaf head = leaf;
    head.text.resize(end);
    return head;
}

std::optional<AXCursorResult> readLeaves(AccessibilityExtractor& extractor, const AXElement& hit,
    const std::vector<AXElement>& chain, const AXElement& rootGiven, ScreenPoint point)
{
    const double start = extractor.clock().now();
    const bool quick = extractor.quickWalk();
    auto budget = Budget::forWalk(extractor.clock(), quick, start, extractor.cancellation());

    AnchorPrecision startPrecision = AnchorPrecision::Paragraph;
    auto leaf = hitLeaf(hit, chain);
    if (leaf && !AXPointerAlignment::holdsPointer(*leaf, point)) {
        extractor.trace("cursor: the hit text lies away from the pointer; chosen by its place on screen");
        leaf.reset();
    }
    extractor.throwIfCancelled();
    if (!leaf) {
        leaf = alignedLeaf(extractor, hit, chain, rootGiven, point, start);
        if (!leaf) {
            return std::nullopt;
        }
        startPrecision = AnchorPrecision::Line;
    }

    extractor.throwIfCancelled();
    auto currentChain = chain;
    auto root = rootGiven;
    if (leaf->element != hit) {
        currentChain = extractor.ancestors(leaf->element, kChainLength);
        if (const auto scoped = extractor.contentRoot(currentChain); scoped && *scoped != root) {
            root = *scoped;
            extractor.trace("cursor: re-scoped to " + extractor.describe(root) + " around the aligned text");
        }
    }

    if (const auto table = tableHolding(currentChain, root)) {
        auto rows = AXTableReader::tableLeaves(extractor, table->table, table->row, budget);
        if (rows && !rows->empty()) {
            const auto rowCount = rows->size();
            std::vector<Leaf> after;
            AXLeafWalk::forwardWalk(extractor, table->table, root, after, budget);
            rows->insert(rows->end(), std::make_move_iterator(after.begin()), std::make_move_iterator(after.end()));
            extractor.trace("cursor: table, " + std::to_string(rowCount) + " rows from the pointed row");
            AXCursorResult result;
            result.blocks = AXLeafCleanup::paragraphs(*rows, 0);
            result.precision = AnchorPrecision::Line;
            result.confidence = ConfidenceCategory::High;
            result.truncated = budget.isExhausted();
            result.strategy = std::string(AXCursorResult::kTable);
            result.walkCut = false;
            return result;
        }
    }

    extractor.throwIfCancelled();
    auto offset = AXPointerAlignment::rangeForPosition(leaf->element, point);
    if (offset && !AXPointerAlignment::isDrawnAtPointer(leaf->element, *offset, point)) {
        extractor.trace("cursor: the character named at the pointer is drawn elsewhere");
        offset.reset();
    }
    extractor.throwIfCancelled();
    if (!offset) {
        offset = AXPointerAlignment::textMarkerOffset(extractor, leaf->text, currentChain, point);
    }
    std::int64_t startOffset = 0;
    AnchorPrecision precision = startPrecision;
    if (offset && (!leaf->frame || leaf->frame->contains(point))) {
        const auto anchor = AnchorResolver::resolve(leaf->text, *offset, AnchorPrecision::Word);
        startOffset = anchor.utf16Offset;
        precision = anchor.precision;
    } else if (leaf->frame && leaf->frame->height() < kSingleLineHeight) {
        precision = AnchorPrecision::Line;
    }

    std::vector<Leaf> following;
    const bool sheet = AXSheet::isSheet(root);
    // A quick read of a sheet stops at the end of the pointed row.
    std::optional<AXElement> pointedRow;
    if (quick && sheet) {
        budget = Budget(
            extractor.clock(), kQuickSheetNodes, Budget::kQuickChars, budget.deadline(), extractor.cancellation());
        pointedRow = AXSheet::rowInChain(currentChain, root);
    }
    // A quick read of a page of lines (a PDF viewer's) stops at that page: its paragraphs are found
    // with one request per line, and the full read gives the pages after it.
    const bool pageAlone = quick && AXLeafCleanup::holdsLines(*leaf);
    // A quick read through a text layer of lines (a PDF viewer's in a browser, a leaf per line) stops
    // with the pointed paragraph: it goes to speech at once, and the full read, which starts beside
    // the first sound, gives the paragraphs after it, which took as long again to gather.
    if (quick && !sheet) {
        budget.setEnd(
            [end = AXLeafCleanup::ParagraphEnd(*leaf)](const Leaf& next) mutable { return end.opensNext(next); });
    }
    if (!pageAlone) {
        AXLeafWalk::forwardWalk(extractor, leaf->element, pointedRow.value_or(root), following, budget);
    }
    extractor.throwIfCancelled();
    // What the quick read left for the full read to give, besides a page's later lines.
    const bool cutShort = budget.isExhausted() || pointedRow.has_value();
    const auto& lastRead = following.empty() ? *leaf : following.back();
    // A document that lists what is on screen alone, or whose next page is not drawn yet.
    const bool goesOnBelow = !pageAlone && !cutShort
        && (AXScrollAhead::mayGoOnBelow(root, lastRead.frame)
            || AXScrollAhead::pageBeforeUndrawn(root, lastRead.element).has_value());
    // A full read by pages whose time ran out before the window's end (a busy program answers
    // slowly) keeps its place where it stopped as well: the rest of the window comes first, then the
    // pages below it, as the speech reaches them.
    const bool timedOut = !pageAlone && !quick && budget.isExhausted();
    extractor.throwIfCancelled();
    bool byPages = (goesOnBelow || timedOut) && !quick && extractor.readsOnByPages();
    if (byPages) {
        keepPlaceBelow(extractor, root, lastRead.element);
        byPages = goesOnBelow || extractor.pager() != nullptr;
    } else if (goesOnBelow && !quick) {
        const auto lastElement = lastRead.element;
        AXScrollAhead::readOn(extractor, root, lastElement, following, budget);
    }
    // A sheet's cells are heard apart, a row at a time.
    if (sheet) {
        following = AXSheet::rowsOf(following, &*leaf);
    }
    // The lines of the page after the pointed paragraph are the full read's: only the first few are
    // split before the first sound.
    auto blocks = blocksFrom(pageAlone ? firstLines(*leaf, startOffset, kQuickLines) : *leaf, startOffset, following,
        extractor.cancellation());
    if (blocks.empty()) {
        return std::nullopt;
    }

    AXCursorResult result;
    result.blocks = std::move(blocks);
    result.precision = precision;
    result.confidence = rawValue(precision) <= rawValue(AnchorPrecision::Word) ? ConfidenceCategory::High
                                                                               : ConfidenceCategory::Medium;
    result.truncated = budget.isExhausted() && !quick && !byPages;
    result.walkCut = (cutShort && quick) || pageAlone;
    result.continuesBelowView = goesOnBelow && (quick || byPages);
    if (rawValue(precision) >= rawValue(AnchorPrecision::Line) && leaf->frame) {
        result.refinement = extractor.makeRefinementHint(
            leaf->text, *leaf->frame,
            [pointed = *leaf, following = std::move(following)](
                std::int64_t from) { return blocksFrom(pointed, from, following); },
            leaf->element);
    }
    result.strategy = std::string(AXCursorResult::kLeafWalk);
    return result;
}

namespace {

// How many lines a view is scrolled down: the value of its vertical scroll bar, one of its children
// or theirs; 0 when it shows none (all its text fits); absent when a shown one tells no value.
std::optional<double> scrolledLines(const AXElement& view)
{
    const auto isVerticalBar = [](const AXElement& element, const ScreenRect& frame) {
        return frame.height() > frame.width() && hasRole(element, u"AXScrollBar");
    };
    for (const auto& child : AX::children(view)) {
        // A hidden bar, and the container that holds it, have no frame.
        const auto frame = AX::frame(child);
        if (!frame) {
            continue;
        }
        std::optional<AXElement> bar;
        if (isVerticalBar(child, *frame)) {
            bar = child;
        } else {
            for (const auto& inner : AX::children(child)) {
                if (const auto innerFrame = AX::frame(inner); innerFrame && isVerticalBar(inner, *innerFrame)) {
                    bar = inner;
                    break;
                }
            }
        }
        if (bar) {
            const auto value = bar->attribute("AXValue");
            const double* number = value.ok() ? value.value().as<double>() : nullptr;
            if (!number || !std::isfinite(*number) || *number < 0) {
                return std::nullopt;
            }
            return *number;
        }
    }
    return 0.0;
}

// How many times the words from `offset` on (up to five) stand in the text.
std::size_t placesOfWordsFrom(std::u16string_view text, std::int64_t offset)
{
    constexpr std::size_t kRunWords = 5;
    std::vector<std::u16string> run;
    for (TextAlignment::Token& token : TextAlignment::tokenize(text)) {
        if (run.size() == kRunWords)
            break;
        if (token.offset >= offset)
            run.push_back(std::move(token.word));
    }
    return TextAlignment::places(run, text).size();
}

} // namespace

std::optional<AXCursorResult> readFromParagraphBoxes(AccessibilityExtractor& extractor, const AXElement& view,
    const ScreenRect& frame, const std::u16string& text, ScreenPoint point)
{
    if (!AX::parameterizedNames(view).contains("AXBoundsForRange")) {
        return std::nullopt;
    }
    const auto scrolled = scrolledLines(view);
    if (!scrolled) {
        extractor.trace("paragraph boxes: in doubt, the scroll bar tells no value");
        return std::nullopt;
    }
    const auto boxOf = [&view](std::int64_t offset) {
        return AX::rect(view.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { offset, 1 })));
    };
    const auto pointed = AXParagraphBoxes::pointedCharacter(text, frame, *scrolled, point, boxOf);
    if (!pointed.offset) {
        extractor.trace("paragraph boxes: in doubt, " + pointed.doubt);
        return std::nullopt;
    }
    const auto anchor = AnchorResolver::resolve(text, *pointed.offset, AnchorPrecision::Character);
    // The same words elsewhere in the text: a place found a line off would read as well as the
    // right one, so the view's image decides.
    if (const auto places = placesOfWordsFrom(text, anchor.utf16Offset); places > 1) {
        extractor.trace("paragraph boxes: in doubt, the pointed words stand in " + std::to_string(places) + " places");
        return std::nullopt;
    }
    auto blocks = AXTextView::paragraphBlocks(text, anchor.utf16Offset);
    if (blocks.empty()) {
        return std::nullopt;
    }
    extractor.trace("paragraph boxes: character " + std::to_string(*pointed.offset) + " under the pointer, "
        + std::to_string(blocks.size()) + " blocks");
    AXCursorResult result;
    result.blocks = std::move(blocks);
    result.precision = anchor.precision;
    result.confidence = ConfidenceCategory::High;
    result.strategy = std::string(AXCursorResult::kTextView);
    return result;
}

std::optional<AXCursorResult> readViewAsLeaf(
    AccessibilityExtractor& extractor, const AXElement& view, ScreenPoint point)
{
    // Only a text area: other elements that offer text (a browser's window, say) may hold nothing
    // but placeholders for their children.
    if (!hasRole(view, u"AXTextArea")) {
        return std::nullopt;
    }
    const auto frame = AX::frame(view);
    if (!frame || !frame->contains(point) || AX::isSecure(view)) {
        return std::nullopt;
    }
    const auto length = AX::integer(view, "AXNumberOfCharacters");
    const auto upper = std::min(length.value_or(0), AccessibilityExtractor::kMaxContinuationUTF16);
    auto text = upper > 0
        ? AX::string(view.parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 0, upper })))
        : std::nullopt;
    if (!text) {
        text = AX::string(view, "AXValue");
        if (text && UTF16Text::length(*text) > AccessibilityExtractor::kMaxContinuationUTF16) {
            text = UTF16Text::substring(*text, Utf16Range { 0, AccessibilityExtractor::kMaxContinuationUTF16 });
        }
    }
    if (!text || Unicode::trimWhitespaceAndNewlines(*text).empty()) {
        return std::nullopt;
    }
    auto blocks = AXTextView::paragraphBlocks(*text, 0);
    if (blocks.empty()) {
        return std::nullopt;
    }
    if (auto pointed = readFromParagraphBoxes(extractor, view, *frame, *text, point)) {
        pointed->truncated = length.value_or(0) > AccessibilityExtractor::kMaxContinuationUTF16;
        return pointed;
    }
    extractor.trace(
        "cursor: text view without positions read as one leaf, " + std::to_string(blocks.size()) + " blocks");
    AXCursorResult result;
    result.blocks = std::move(blocks);
    result.precision = AnchorPrecision::Line;
    result.confidence = ConfidenceCategory::Medium;
    result.truncated = length.value_or(0) > AccessibilityExtractor::kMaxContinuationUTF16;
    result.walkCut = false;
    result.refinement = extractor.makeRefinementHint(
        *text, *frame, [text = *text](std::int64_t from) { return AXTextView::paragraphBlocks(text, from); }, view);
    result.strategy = std::string(AXCursorResult::kLeafWalk);
    return result;
}

} // namespace sayloft::AXLeafReading
