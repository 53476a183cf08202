#pragma once

#include "extraction/AXLeafWalk.h"
#include "Geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sayloft {

// Which text leaf the pointer points at, and where in its text the pointed word begins. The leaf
// is chosen by geometry alone; the offset comes from the application, either from the element's
// own position query or from the text markers of the enclosing web area lined up with the leaf
// text. Offsets are UTF-16 units into the leaf's whole, untrimmed text. The functions that take an
// element make accessibility requests: run them on the extractor's queue.
namespace AXPointerAlignment {

using Leaf = AccessibilityExtractor::Leaf;

// A leaf's line height for alignment: its height held between 8 and 28 points.
double lineHeight(const ScreenRect& frame);
// How far a framed leaf lies from the pointer (4 × vertical + horizontal distance), or absent when
// it lies beyond reach: more than 0.75 line heights above or below, or sideways more than 6 line
// heights but at least 60 points.
std::optional<double> score(const ScreenRect& frame, ScreenPoint point);

// The position of the leaf under the pointer, or absent when no framed leaf lies within reach.
// Ties go to the earlier leaf; a pointer held left of a paragraph between two lines picks the
// earlier line when both begin at about the same x.
std::optional<std::size_t> bestAlignedIndex(const std::vector<Leaf>& leaves, ScreenPoint point);
std::optional<Leaf> bestAligned(const std::vector<Leaf>& leaves, ScreenPoint point);

// Where a text that runs from the pointer onward (`stream`) begins inside `leafText`, comparing
// only characters that are not white space: its first 24 such characters, or their overlap with
// the leaf's end when at least 6 remain there. Absent for fewer than 3 such characters in the
// stream, no match, or more than one match.
std::optional<std::int64_t> alignStream(std::u16string_view stream, std::u16string_view leafText);

// The element's "AXRangeForPosition" at the pointer; absent when it is not offered, fails or
// answers no location.
std::optional<std::int64_t> rangeForPosition(const AXElement& element, ScreenPoint point);

// Whether the character at `offset` of the element's text is drawn where the pointer is (on its
// line, at most two line heights beside it), from its "AXBoundsForRange": an application may name
// the character from an old layout (Evince, after its view was scrolled). True when the element
// gives no bounds, which cannot be told.
bool isDrawnAtPointer(const AXElement& element, std::int64_t offset, ScreenPoint point);
// Whether a leaf's frame holds the pointer, within 2 points; true for a leaf without a frame.
bool holdsPointer(const Leaf& leaf, ScreenPoint point);

// The offset from the text markers of the first web area of `chain` (the leaf's element first):
// the web area's text from the pointer to its end, lined up with the leaf text. Each way of
// failing writes one "markers:" trace line.
std::optional<std::int64_t> textMarkerOffset(const AccessibilityExtractor& extractor, std::u16string_view leafText,
    const std::vector<AXElement>& chain, ScreenPoint point);

} // namespace AXPointerAlignment
} // namespace sayloft
