#include "extraction/AXLeafCleanup.h"

#include "SentenceBoundaries.h"
#include "TextSegmenter.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sayloft::AXLeafCleanup {

namespace {

constexpr double kSameLine = 0.5; // of the smaller height
constexpr double kMinCoveredWidth = 8; // points
constexpr double kSameLeftEdge = 3; // points
constexpr double kSideBySideSlack = 4; // points
constexpr double kTallerCover = 1.6;
constexpr double kMaxJoinLineHeight = 40; // points
constexpr double kNextLineGap = 0.45; // line heights
constexpr double kGlueDistance = 0.5; // points
constexpr double kIndent = 0.5; // line heights a line is set in from the one before to open a paragraph
constexpr double kParagraphPitch = 1.25; // of the closest lines' distance: a line this far below opens a paragraph

// Marks that close what comes before them and so follow it without a blank.
constexpr std::u16string_view kClosingMarks = u",.;:!?)]}\u2019\u201D'\"";
// The bullets that browsers put before the text of a list item.
constexpr std::u16string_view kBullets = u"\u2022\u25E6\u25AA\u25AB\u2023\u2043\u25CF\u25CB\u25A0\u25A1";
constexpr std::size_t kMaxOrdinalLength = 4; // "100." or "b)": a marker of an ordered list item

bool isBlank(char32_t c)
{
    return Unicode::isWhitespace(c) || Unicode::isNewline(c);
}

struct Paragraph
{
    std::u16string text;
    Leaf* last = nullptr;
    std::optional<ScreenRect> rect;
    bool heading = false;
    // How far apart the tops of its lines lie, where it is made of leaves of one line each.
    std::optional<double> pitch;
};

// How far below `last` the next line `leaf` begins, top to top, when both are lines of their own
// (the step less than twice the lower one's height); absent otherwise.
std::optional<double> lineStep(const Leaf& last, const Leaf& leaf)
{
    if (!last.frame || !leaf.frame) {
        return std::nullopt;
    }
    const double step = leaf.frame->minY() - last.frame->minY();
    const double height = std::min(last.frame->height(), leaf.frame->height());
    if (!(step > kSameLine * height) || !(step < 2 * height)) {
        return std::nullopt;
    }
    return step;
}

std::optional<ScreenRect> united(const std::optional<ScreenRect>& a, const std::optional<ScreenRect>& b)
{
    if (a && b) {
        return a->united(*b);
    }
    return a ? a : b;
}

std::size_t blanksFrom(std::u16string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// A leaf with its list item's marker taken off, and whether one was.
struct ItemLeaf
{
    Leaf leaf;
    bool startsItem = false;
};

} // namespace

std::size_t listMarkerLength(std::u16string_view text)
{
    const auto start = blanksFrom(text, 0);
    if (start < text.size() && kBullets.find(text[start]) != std::u16string_view::npos) {
        const auto end = blanksFrom(text, start + 1);
        // A bullet stands apart from what follows it, or alone.
        return end > start + 1 || end == text.size() ? end : 0;
    }
    const auto trimmed = Unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.size() < 2 || trimmed.size() > kMaxOrdinalLength
        || (trimmed.back() != u'.' && trimmed.back() != u')')) {
        return 0;
    }
    const auto body = trimmed.substr(0, trimmed.size() - 1);
    const bool digits = std::all_of(body.begin(), body.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    const bool letter
        = body.size() == 1 && ((body[0] >= u'a' && body[0] <= u'z') || (body[0] >= u'A' && body[0] <= u'Z'));
    return digits || letter ? text.size() : 0;
}

bool shareLine(const ScreenRect& a, const ScreenRect& b)
{
    return a.verticalOverlap(b) > kSameLine * std::min(a.height(), b.height());
}

bool mayCover(const Leaf& leaf, const Leaf& next)
{
    if (leaf.isTableRow || !leaf.frame || !next.frame) {
        return false;
    }
    return shareLine(*leaf.frame, *next.frame) && leaf.frame->width() > kMinCoveredWidth
        && std::abs(leaf.frame->minX() - next.frame->minX()) <= kSameLeftEdge;
}

bool staysUncovered(const ScreenRect& leaf, const ScreenRect& next, const std::optional<ScreenRect>& firstCharacter)
{
    if (firstCharacter) {
        return firstCharacter->minX() >= leaf.maxX() - kSideBySideSlack;
    }
    return next.height() > kTallerCover * leaf.height();
}

double lineHeightOf(const Leaf& leaf)
{
    const double frame = leaf.frame ? leaf.frame->height() : 0;
    return leaf.lineHeight ? std::min(*leaf.lineHeight, frame) : frame;
}

std::optional<double> measuredLineHeight(const Leaf& leaf)
{
    if (!leaf.frame) {
        return std::nullopt;
    }
    const auto box = AX::rect(leaf.element.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 0, 1 })));
    if (!box || !(box->height() > 0) || box->height() > leaf.frame->height()) {
        return std::nullopt;
    }
    return box->height();
}

namespace {

// The rule of startsParagraph for two framed leaves whose lines are `height` high.
bool startsBelow(const ScreenRect& a, const ScreenRect& b, double height)
{
    if (a.verticalOverlap(b) > kSameLine * height) {
        return false;
    }
    const bool nextLine = b.minY() - a.maxY() < kNextLineGap * height && b.minY() > a.minY();
    return !nextLine;
}

// Whether `leaf` opens a paragraph after an open one whose last leaf is `last` and whose lines lie
// `pitch` apart (paragraphs()); `startsItem`: the leaf begins a list item.
bool opensAfter(const Leaf& last, const std::optional<double>& pitch, const Leaf& leaf, bool startsItem)
{
    // Lines whose boxes are taller than the distance between them (Firefox's PDF viewer's) hide the
    // gap above a paragraph: a line further below the last than the paragraph's lines lie apart
    // opens one too.
    const auto step = lineStep(last, leaf);
    const bool wideStep = step && pitch && *step > kParagraphPitch * *pitch;
    return startsItem || leaf.opensParagraph || wideStep || startsParagraph(last, leaf);
}

// The pitch of a paragraph whose lines lay `pitch` apart once `leaf` joined it after `last`.
std::optional<double> pitchAfter(const Leaf& last, const std::optional<double>& pitch, const Leaf& leaf)
{
    const auto step = lineStep(last, leaf);
    return step ? std::optional<double>(std::min(pitch.value_or(*step), *step)) : pitch;
}

bool joinsByPlace(const Leaf& last, const Leaf& leaf)
{
    return last.frame && leaf.frame && !last.isTableRow && !leaf.isTableRow && last.isHeading == leaf.isHeading;
}

} // namespace

bool startsParagraph(const Leaf& last, const Leaf& leaf)
{
    if (last.isTableRow || leaf.isTableRow || last.isHeading != leaf.isHeading) {
        return true;
    }
    if (!last.frame || !leaf.frame) {
        return TextSegmenter::endsWithTerminalPunctuation(last.text);
    }
    const double height = std::min({ lineHeightOf(last), lineHeightOf(leaf), kMaxJoinLineHeight });
    return startsBelow(*last.frame, *leaf.frame, height);
}

bool turnsOnLineHeights(const Leaf& last, const Leaf& leaf)
{
    if (!joinsByPlace(last, leaf)) {
        return false;
    }
    const auto& a = *last.frame;
    const auto& b = *leaf.frame;
    const double largest = std::min({ a.height(), b.height(), kMaxJoinLineHeight });
    if (startsBelow(a, b, largest)) {
        // Lower line heights only narrow the reach to the next line; a wider overlap makes the
        // same line only for a leaf that does not begin below the last one's top.
        return b.minY() <= a.minY() && a.verticalOverlap(b) > 0;
    }
    const double gap = b.minY() - a.maxY();
    return a.verticalOverlap(b) <= kSameLine * largest && gap > 0;
}

bool gluesOn(std::u16string_view paragraph, const Leaf& last, const Leaf& leaf)
{
    if (!paragraph.empty() && isBlank(Unicode::codePointBefore(paragraph, paragraph.size()))) {
        return true;
    }
    if (!leaf.text.empty()) {
        const auto first = Unicode::codePointAt(leaf.text, 0);
        if (isBlank(first)
            || (first < 0x10000 && kClosingMarks.find(static_cast<char16_t>(first)) != std::u16string_view::npos)) {
            return true;
        }
    }
    return last.frame && leaf.frame && shareLine(*last.frame, *leaf.frame)
        && leaf.frame->minX() < last.frame->maxX() + kGlueDistance;
}

bool breaksWordAtLineEnd(std::u16string_view paragraph, const Leaf& last, const Leaf& leaf)
{
    if (!last.frame || !leaf.frame || shareLine(*last.frame, *leaf.frame)
        || !(leaf.frame->midY() > last.frame->maxY())) {
        return false;
    }
    std::size_t end = paragraph.size();
    while (end > 0 && isBlank(paragraph[end - 1])) {
        --end;
    }
    if (end < 2 || paragraph[end - 1] != u'-' || !Unicode::isLetter(Unicode::codePointBefore(paragraph, end - 1))) {
        return false;
    }
    return SentenceBoundaries::startsWithLowercase(leaf.text);
}

bool holdsLines(const Leaf& leaf)
{
    const auto lastLetter = leaf.text.find_last_not_of(u'\n');
    return !leaf.isTableRow && leaf.frame && lastLetter != std::u16string::npos && leaf.text.find(u'\n') < lastLetter;
}

std::vector<Leaf> splitLines(const Leaf& leaf, std::int64_t from)
{
    const std::u16string& text = leaf.text;
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(from, 0, UTF16Text::length(text)));
    Leaf whole = leaf;
    whole.text = text.substr(start);
    if (!holdsLines(leaf)) {
        return { whole };
    }
    std::vector<Leaf> lines;
    // From the line that holds the start: each line's place is told for the whole line.
    const auto before = start == 0 ? std::u16string::npos : text.rfind(u'\n', start - 1);
    std::size_t lineStart = before == std::u16string::npos ? 0 : before + 1;
    while (lineStart < text.size()) {
        const auto lineEnd = std::min(text.find(u'\n', lineStart), text.size());
        const std::u16string_view line = std::u16string_view(text).substr(lineStart, lineEnd - lineStart);
        // Blank lines only widen the gap that the boxes already show.
        if (!Unicode::trimWhitespaceAndNewlines(line).empty()) {
            const Utf16Range range { static_cast<std::int64_t>(lineStart), static_cast<std::int64_t>(line.size()) };
            const auto box = AX::rect(leaf.element.parameterizedAttribute("AXBoundsForRange", AXValue(range)));
            // Lines told one below the other, or the leaf stays whole: an application may answer
            // every range with the same box.
            if (!box || !(box->height() > 0) || box->height() > leaf.frame->height()
                || (!lines.empty() && box->minY() <= lines.back().frame->minY())) {
                return { whole };
            }
            Leaf piece = leaf;
            const auto cut = std::max(lineStart, start);
            // The line break is a blank: lines that the boxes show overlapping are not glued.
            piece.text = text.substr(cut, lineEnd - cut) + (lineEnd < text.size() ? u" " : u"");
            piece.frame = box;
            piece.lineHeight = box->height();
            piece.opensParagraph = lines.empty() ? leaf.opensParagraph
                                                 : box->minX() > lines.back().frame->minX() + kIndent * box->height();
            lines.push_back(std::move(piece));
        }
        lineStart = lineEnd + 1;
    }
    if (lines.size() < 2) {
        return { whole };
    }
    // A program may tell line boxes taller than the distance between lines (Evince does), which
    // hides the gap above a paragraph: a line that lies further below the one before than the
    // page's closest lines lie apart opens a paragraph too.
    double pitch = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        pitch = std::min(pitch, lines[i].frame->minY() - lines[i - 1].frame->minY());
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].frame->minY() - lines[i - 1].frame->minY() > kParagraphPitch * pitch) {
            lines[i].opensParagraph = true;
        }
    }
    return lines;
}

ParagraphEnd::ParagraphEnd(Leaf first)
    : m_last(std::move(first))
{
}

bool ParagraphEnd::opensNext(const Leaf& next)
{
    if (!opensAfter(m_last, m_pitch, next, listMarkerLength(next.text) > 0)) {
        m_pitch = pitchAfter(m_last, m_pitch, next);
    } else if (m_pitch) {
        return true;
    } else {
        m_pitch.reset();
    }
    m_last = next;
    return false;
}

std::vector<Leaf> droppingInvisible(const std::vector<Leaf>& leaves)
{
    if (leaves.size() < 2) {
        return leaves;
    }
    std::vector<bool> kept(leaves.size(), true);
    for (std::size_t i = 0; i + 1 < leaves.size(); ++i) {
        const auto& leaf = leaves[i];
        const auto& next = leaves[i + 1];
        if (!mayCover(leaf, next)) {
            continue;
        }
        std::optional<ScreenRect> firstCharacter;
        if (AX::parameterizedNames(next.element).contains("AXBoundsForRange")) {
            firstCharacter
                = AX::rect(next.element.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 0, 1 })));
        }
        kept[i] = staysUncovered(*leaf.frame, *next.frame, firstCharacter);
    }
    std::vector<Leaf> out;
    out.reserve(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (kept[i]) {
            out.push_back(leaves[i]);
        }
    }
    return out;
}

std::vector<ReadingBlock> paragraphs(const std::vector<Leaf>& leaves, std::int64_t startOrder)
{
    // List items: the marker is not read (Firefox puts it in the item's text, Chromium in a leaf
    // of its own), and the item begins a paragraph even when it sits right below the last one.
    std::vector<ItemLeaf> items;
    bool markerAlone = false;
    for (auto& leaf : droppingInvisible(leaves)) {
        const auto marker = listMarkerLength(leaf.text);
        if (marker > 0) {
            leaf.text.erase(0, marker);
            if (Unicode::trimWhitespaceAndNewlines(leaf.text).empty()) {
                markerAlone = true;
                continue;
            }
        }
        items.push_back({ std::move(leaf), marker > 0 || markerAlone });
        markerAlone = false;
    }
    const auto measure = [](Leaf& leaf) {
        if (!leaf.lineHeight) {
            leaf.lineHeight = measuredLineHeight(leaf).value_or(leaf.frame->height());
        }
    };
    std::vector<ReadingBlock> blocks;
    std::optional<Paragraph> open;
    const auto close = [&] {
        const auto role = open->last->isTableRow ? BlockRole::Table
            : open->heading                      ? BlockRole::Heading
                                                 : BlockRole::Body;
        blocks.push_back(makeBlock(std::u16string(Unicode::trimWhitespaceAndNewlines(open->text)), role, open->rect,
            startOrder + static_cast<std::int64_t>(blocks.size())));
        open.reset();
    };
    for (auto& [leaf, startsItem] : items) {
        // A leaf that opens a paragraph of its own needs no line heights to tell it (a sheet's row).
        if (open && !startsItem && !leaf.opensParagraph && turnsOnLineHeights(*open->last, leaf)) {
            measure(*open->last);
            measure(leaf);
        }
        if (open && opensAfter(*open->last, open->pitch, leaf, startsItem)) {
            close();
        }
        if (!open) {
            open = Paragraph { leaf.text, &leaf, leaf.frame, leaf.isHeading, std::nullopt };
            continue;
        }
        if (breaksWordAtLineEnd(open->text, *open->last, leaf)) {
            // Trimmed of the blank that a line break left; the word goes on in the next line.
            while (!open->text.empty() && isBlank(open->text.back())) {
                open->text.pop_back();
            }
            open->text = TextSegmenter::joinWrappedLines(open->text, leaf.text);
        } else {
            if (!gluesOn(open->text, *open->last, leaf)) {
                open->text.push_back(u' ');
            }
            open->text += leaf.text;
        }
        open->rect = united(open->rect, leaf.frame);
        open->pitch = pitchAfter(*open->last, open->pitch, leaf);
        open->last = &leaf;
    }
    if (open) {
        close();
    }
    return blocks;
}

} // namespace sayloft::AXLeafCleanup
