#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "UTF16Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sayloft {

// The records that carry recognised screen text from recognition through the reading-order engine
// and highlight detection. Plain values, copied on assignment; every box is in global screen points
// (origin top-left, y down) and every text position is in UTF-16 code units.

// One recognised word: its text exactly as in its line, its box and where it lies in the line's text.
struct OCRWord
{
    std::u16string text;
    ScreenRect rect;
    Utf16Range utf16Range; // in the recognised line's text as recognition produced it (before any trimming)

    bool operator==(const OCRWord&) const = default;
};

// One recognised line: the recogniser's best text, its box, its confidence (0 to 1) and its words
// in text order. The word list may be empty; such a line can be read only from its start.
struct OCRLine
{
    std::u16string text;
    ScreenRect rect;
    float confidence = 0;
    std::vector<OCRWord> words;

    bool operator==(const OCRLine&) const = default; // confidences compare exactly
};

// The text to read from the pointer on, as reading from the pointer makes it. No equality.
struct OCRReadingResult
{
    std::vector<ReadingBlock> blocks; // never empty
    AnchorPrecision precision = AnchorPrecision::Line;
    ConfidenceCategory confidence = ConfidenceCategory::Low;
};

namespace ReadingOrderEngine {

// The reading-order engine's settings; a default-constructed value holds the defaults.
struct Config
{
    double verticalSnapLines = 0.75; // pointer reach above/below a line, in that line's heights
    double horizontalSnapLines = 6.0; // pointer reach left/right of a line, in that line's heights
    double minHorizontalSnap = 60.0; // the horizontal reach is never less than this, in points
    float minConfidence = 0.3f; // recognised lines below this are dropped before layout
    bool skipSidebars = true; // narrow side columns after the pointed paragraph are not read
    // After the pointed paragraph, only the blocks of the pointed column are read: those that share
    // at least half the narrower one's width with the pointed block. For an image of a whole screen
    // whose windows are not known, where the blocks beside are other windows'.
    bool pointedColumnOnly = false;
};

} // namespace ReadingOrderEngine

// The window under the pointer: the window server's number for it, its owner process and its
// frame as the window list reports it.
struct TargetWindow
{
    std::uint32_t windowID = 0;
    std::int32_t pid = 0;
    ScreenRect bounds;

    bool operator==(const TargetWindow&) const = default;
};

// A pixel rectangle: columns x0 up to (not including) x1, rows y0 up to (not including) y1.
struct PixelRect
{
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    std::int64_t x1 = 0;
    std::int64_t y1 = 0;

    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
    bool operator==(const PixelRect&) const = default;
};

// One captured image's pixels and the screen rectangle they show. Bytes run row by row from the
// top, four per pixel: red, green, blue, alpha (premultiplied; never read). The byte of channel c
// of pixel (x, y) is at (y * width + x) * 4 + c. The top-left corner of `area` is that of pixel (0, 0).
struct PixelBuffer
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> bytes;
    ScreenRect area;

    // Positive sizes, a finite area of positive width and height, and exactly width * height * 4 bytes.
    bool isConsistent() const;
    // The pixels a screen rectangle touches (start edges rounded down, end edges up), clipped to the
    // image; empty when it lies outside, when the buffer is inconsistent or when r is not finite.
    PixelRect pixelRect(const ScreenRect& r) const;

    bool operator==(const PixelBuffer&) const = default;
};

} // namespace sayloft
