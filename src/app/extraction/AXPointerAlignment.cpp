/*
 * Places a screen pointer within another application's text. The ranking functions pick the
 * gathered leaf whose frame the pointer lies on, by distance alone. The offset functions find the
 * character inside a leaf, either from the element's own position-to-range attribute or, in a web
 * area, by reading the text from the pointer's text marker to the end and matching its start
 * against the leaf's text. alignStream compares text without blanks and returns offsets in the
 * leaf's UTF-16 units. rangeForPosition, isDrawnAtPointer and textMarkerOffset make accessibility
 * requests on the elements they are given.
 */
#include "extraction/AXPointerAlignment.h"

#include "extraction/AXHelpers.h"
#include "UnicodeText.h"

#include <algorithm>
#include <array>

namespace sayloft::AXPointerAlignment {

namespace {

constexpr double kMinLineHeight = 8;
constexpr double kMaxLineHeight = 28;
// Reaches are in multiples of the clamped frame height, so a 40-point paragraph frame still
// reaches only 0.75 × 28 = 21 points above or below.
constexpr double kVerticalReach = 0.75; // line heights
constexpr double kHorizontalReach = 6; // line heights
constexpr double kMinHorizontalReach = 60; // points
constexpr double kSameIndent = 12; // points an earlier line may begin right of the chosen one
// At most 24 non-blank code points of the stream are matched. Fewer than 3 say too little, and a
// needle of 6 or more may also match a leaf's tail by as few as 6 of them.
constexpr std::size_t kNeedleLength = 24;
constexpr std::size_t kMinNeedle = 3;
constexpr std::size_t kMinOverlap = 6;

bool isBlank(char32_t c)
{
    return Unicode::isWhitespace(c) || Unicode::isNewline(c);
}

const char* flag(bool value)
{
    return value ? "true" : "false";
}

} // namespace

double lineHeight(const ScreenRect& frame)
{
    // A frame spanning several lines is clamped to 28, so its height cannot widen the reach
    // without bound; a thin frame is raised to 8.
    return std::clamp(frame.height(), kMinLineHeight, kMaxLineHeight);
}

std::optional<double> score(const ScreenRect& frame, ScreenPoint point)
{
    const double height = lineHeight(frame);
    const double dy = frame.verticalDistance(point);
    const double dx = frame.horizontalDistance(point);
    if (!(dy <= kVerticalReach * height) || !(dx <= std::max(kHorizontalReach * height, kMinHorizontalReach))) {
        return std::nullopt;
    }
    // Vertical distance weighs four times the horizontal: a pointer 5 points above one frame
    // (score 20) loses to one 15 points beside another frame on its line (score 15). The negated
    // comparisons also reject NaN distances.
    return 4 * dy + dx;
}

std::optional<std::size_t> bestAlignedIndex(const std::vector<Leaf>& leaves, ScreenPoint point)
{
    std::optional<std::size_t> best;
    double bestScore = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        if (!leaves[i].frame) {
            continue;
        }
        const auto s = score(*leaves[i].frame, point);
        // The strict comparison keeps the earliest of equal scores.
        if (s && (!best || *s < bestScore)) {
            best = i;
            bestScore = *s;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    const auto& bestFrame = *leaves[*best].frame;
    // An earlier leaf is preferred only when the pointer lies left of the chosen frame, as in an
    // indent. It must come before the chosen element in list order, also start right of the
    // pointer, lie within vertical reach, and begin at most 12 points right of the chosen frame.
    if (!(point.x < bestFrame.minX())) {
        return best;
    }
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const auto& leaf = leaves[i];
        if (!leaf.frame) {
            continue;
        }
        // Meeting the chosen leaf's element, at the latest at the chosen leaf itself, ends the
        // search with it.
        if (leaf.element == leaves[*best].element) {
            return best;
        }
        const auto& frame = *leaf.frame;
        if (frame.verticalDistance(point) <= kVerticalReach * lineHeight(frame) && point.x < frame.minX()
            && frame.minX() <= bestFrame.minX() + kSameIndent) {
            return i;
        }
    }
    return best;
}

std::optional<Leaf> bestAligned(const std::vector<Leaf>& leaves, ScreenPoint point)
{
    const auto index = bestAlignedIndex(leaves, point);
    return index ? std::optional<Leaf>(leaves[*index]) : std::nullopt;
}

std::optional<std::int64_t> alignStream(std::u16string_view stream, std::u16string_view leafText)
{
    std::array<char32_t, kNeedleLength> needle {};
    std::size_t needleLength = 0;
    // Blanks and newlines are dropped on both sides, so different spacing or wrapping between the
    // stream and the leaf does not stop a match.
    for (std::size_t i = 0; i < stream.size() && needleLength < kNeedleLength;) {
        std::size_t units = 1;
        const auto c = Unicode::codePointAt(stream, i, &units);
        if (!isBlank(c)) {
            needle[needleLength++] = c;
        }
        i += units;
    }
    if (needleLength < kMinNeedle) {
        return std::nullopt;
    }

    std::vector<char32_t> scalars;
    std::vector<std::int64_t> offsets;
    for (std::size_t i = 0; i < leafText.size();) {
        std::size_t units = 1;
        const auto c = Unicode::codePointAt(leafText, i, &units);
        if (!isBlank(c)) {
            scalars.push_back(c);
            // Each kept code point records its UTF-16 offset, so a match is given in leaf units
            // even after surrogate pairs.
            offsets.push_back(static_cast<std::int64_t>(i));
        }
        i += units;
    }

    std::optional<std::int64_t> match;
    for (std::size_t start = 0; start < scalars.size(); ++start) {
        const std::size_t remaining = scalars.size() - start;
        std::size_t compared = needleLength;
        // Example: needle "cdefghijkl" (10) against leaf "ab cdefgh". At scalar 2 only 6 remain,
        // so 6 are compared; "cdefgh" matches and the offset of 'c', 3, is returned. A needle
        // shorter than 6 must fit whole.
        if (needleLength >= kMinOverlap) {
            if (remaining < kMinOverlap) {
                break;
            }
            compared = std::min(needleLength, remaining);
        } else if (remaining < needleLength) {
            break;
        }
        if (std::equal(needle.begin(), needle.begin() + static_cast<std::ptrdiff_t>(compared),
                scalars.begin() + static_cast<std::ptrdiff_t>(start))) {
            if (match) {
                return std::nullopt; // the leaf repeats the text: no way to tell which is pointed at
            }
            match = offsets[start];
        }
    }
    return match;
}

std::optional<std::int64_t> rangeForPosition(const AXElement& element, ScreenPoint point)
{
    // The attribute is asked for only when the element advertises it.
    if (!AX::parameterizedNames(element).contains("AXRangeForPosition")) {
        return std::nullopt;
    }
    const auto range = AX::range(element.parameterizedAttribute("AXRangeForPosition", AXValue(point)));
    if (!range || range->location == kNotFound) {
        return std::nullopt;
    }
    return range->location;
}

bool isDrawnAtPointer(const AXElement& element, std::int64_t offset, ScreenPoint point)
{
    // Asks for the box of the single UTF-16 unit at `offset`. For a 16-point box, a pointer more
    // than 8 points above or below it, or 32 beside it, rejects the offset.
    const auto bounds = AX::rect(element.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { offset, 1 })));
    // Without a usable box nothing contradicts the offset, so it is kept.
    if (!bounds || !(bounds->height() > 0)) {
        return true;
    }
    // The nearest character is named for a point in a gap between two, or past a line's end.
    return bounds->verticalDistance(point) <= bounds->height() / 2
        && bounds->horizontalDistance(point) <= 2 * bounds->height();
}

bool holdsPointer(const Leaf& leaf, ScreenPoint point)
{
    constexpr double kSlack = 2;
    // A leaf without a frame counts as holding the pointer; otherwise the pointer must lie within
    // 2 points of the frame both ways.
    return !leaf.frame
        || (leaf.frame->verticalDistance(point) <= kSlack && leaf.frame->horizontalDistance(point) <= kSlack);
}

std::optional<std::int64_t> textMarkerOffset(const AccessibilityExtractor& extractor, std::u16string_view leafText,
    const std::vector<AXElement>& chain, ScreenPoint point)
{
    // The first web area in the chain's own order is the one asked.
    const auto webArea = std::find_if(
        chain.begin(), chain.end(), [](const AXElement& e) { return AX::string(e, "AXRole") == u"AXWebArea"; });
    if (webArea == chain.end()) {
        return std::nullopt;
    }
    const auto& web = *webArea;
    const auto names = AX::parameterizedNames(web);
    std::optional<std::string> rangeAttribute;
    // The unordered variant is preferred when both are advertised.
    for (const auto* name : { "AXTextMarkerRangeForUnorderedTextMarkers", "AXTextMarkerRangeForTextMarkers" }) {
        if (names.contains(name)) {
            rangeAttribute = name;
            break;
        }
    }
    const bool position = names.contains("AXTextMarkerForPosition");
    const bool string = names.contains("AXStringForTextMarkerRange");
    if (!position || !string || !rangeAttribute) {
        extractor.trace(std::string("markers: not advertised (position=") + flag(position) + " string=" + flag(string)
            + " range=" + rangeAttribute.value_or("none") + ")");
        return std::nullopt;
    }
    auto marker = web.parameterizedAttribute("AXTextMarkerForPosition", AXValue(point));
    if (!marker.ok()) {
        extractor.trace("markers: no marker at point");
        return std::nullopt;
    }
    auto end = web.attribute("AXEndTextMarker");
    if (!end.ok()) {
        extractor.trace("markers: no AXEndTextMarker");
        return std::nullopt;
    }
    // The range runs from the pointer's marker to the web area's end, so the stream begins at the
    // pointed text and alignStream looks for that start in the leaf.
    const auto range = web.parameterizedAttribute(
        *rangeAttribute, AXValue(AXValue::List { std::move(marker).value(), std::move(end).value() }));
    if (!range.ok()) {
        extractor.trace("markers: range creation failed");
        return std::nullopt;
    }
    const auto text = web.parameterizedAttribute("AXStringForTextMarkerRange", range.value());
    const auto* stream = text.ok() ? text.value().as<std::u16string>() : nullptr;
    if (!stream) {
        extractor.trace("markers: no string for range");
        return std::nullopt;
    }
    const auto offset = alignStream(*stream, leafText);
    extractor.trace(
        "markers: stream " + std::to_string(stream->size()) + " chars, aligned=" + flag(offset.has_value()));
    // Excerpts of the first 40 characters of each side are traced only after a match and only when
    // the extractor logs excerpts.
    if (offset && extractor.logsExcerpts()) {
        extractor.trace("markers excerpt: stream=\"" + Unicode::toUtf8(AXLeafWalk::leadingCharacters(*stream, 40))
            + "\" leaf=\"" + Unicode::toUtf8(AXLeafWalk::leadingCharacters(leafText, 40)) + "\"");
    }
    return offset;
}

} // namespace sayloft::AXPointerAlignment
