#include "ocr/LineGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

namespace sayloft::LineGeometry {
namespace {

// The proportions of common screen fonts (DejaVu Sans, Arial, Helvetica), in x-heights: the
// ascender line (the font's ascent, room for accents included) above the baseline, the descender
// line below it, and the height of capitals and figures.
constexpr double kAscent = 1.70;
constexpr double kDescent = 0.43;
constexpr double kCapHeight = 1.34;
// Less contrast than this (in luminance steps) is shading, not text.
constexpr int kMinContrast = 40;
// Column tops lower than this share of the most common height are dashes and dots, not letters;
// a height that fewer columns reach than this share of the most common one is no clear peak.
constexpr double kMinBodyShare = 0.4;
constexpr double kMinPeakShare = 0.4;

// Bullets: filled dots between a fifth and three quarters of the x-height high, neither flat nor
// tall, whose middle lies in the middle half of the x-height band.
constexpr double kMinBulletHeight = 0.2;
constexpr double kMaxBulletHeight = 0.75;
constexpr double kMaxBulletAspect = 1.6;
constexpr double kMinBulletFill = 0.6;

// A full stop is a dot no wider or higher than this share of the x-height, or than 3 pixels in a
// small font: xterm's own 6 × 13 font draws it as a plus three pixels across on an x-height of six.
constexpr double kMaxFullStop = 0.34;
constexpr double kMaxSmallFullStopPixels = 3;

// The part of `box` inside the image, as whole pixel edges [x0, x1) × [y0, y1).
struct Span
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
};

Span spanOf(const RgbaImage& image, const ImageBox& box)
{
    if (!image.isConsistent() || !std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.width)
        || !std::isfinite(box.height)) {
        return {};
    }
    auto clamp = [](double v, int limit) { return int(std::clamp(std::floor(v), 0.0, double(limit))); };
    return { clamp(box.x, image.width), clamp(box.y, image.height), clamp(box.x + box.width, image.width),
        clamp(box.y + box.height, image.height) };
}

int luminanceAt(const RgbaImage& image, int x, int y)
{
    return luminance(&image.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4]);
}

} // namespace

bool Ink::isInk(int value) const
{
    return std::abs(value - background) >= threshold;
}

Ink inkIn(const RgbaImage& image, const ImageBox& box)
{
    const Span span = spanOf(image, box);
    if (span.isEmpty())
        return {};
    std::array<int, 256> histogram {};
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x)
            ++histogram[std::size_t(luminanceAt(image, x, y))];
    }
    Ink ink;
    ink.background = int(std::max_element(histogram.begin(), histogram.end()) - histogram.begin());
    int farthest = 0;
    for (int value = 0; value < 256; ++value) {
        if (histogram[std::size_t(value)] > 0)
            farthest = std::max(farthest, std::abs(value - ink.background));
    }
    if (farthest >= kMinContrast)
        ink.threshold = (farthest + 1) / 2;
    return ink;
}

std::optional<int> bodyHeight(const RgbaImage& image, const ImageBox& box, int baseline, const Ink& ink)
{
    Span span = spanOf(image, box);
    span.y1 = std::min(span.y1, baseline);
    if (span.isEmpty())
        return std::nullopt;
    // How many columns have their topmost ink at each height above the baseline.
    std::map<int, int> tops;
    for (int x = span.x0; x < span.x1; ++x) {
        for (int y = span.y0; y < span.y1; ++y) {
            if (ink.isInk(luminanceAt(image, x, y))) {
                ++tops[baseline - y];
                break;
            }
        }
    }
    if (tops.empty())
        return std::nullopt;
    // Lower-case letters put the most tops at the x-height, but figures and capitals put theirs at
    // the cap height, and a row of a table may hold more of those: the lowest clear peak wins.
    const auto most
        = std::max_element(tops.begin(), tops.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    auto countAt = [&](int h) {
        const auto it = tops.find(h);
        return it == tops.end() ? 0 : it->second;
    };
    for (const auto& [h, count] : tops) {
        if (h >= kMinBodyShare * most->first && count >= kMinPeakShare * most->second && count >= countAt(h - 1)
            && count >= countAt(h + 1)) {
            return h;
        }
    }
    return most->first;
}

double xHeightOf(int height, LetterCase letters)
{
    // Both heights are whole rows of pixels, so the x-height behind a cap height is one too.
    return letters == LetterCase::Lowercase ? height : std::round(height / kCapHeight);
}

ImageBox lineBox(const ImageBox& inkBox, int baseline, int height, LetterCase letters)
{
    const double x = xHeightOf(height, letters);
    const double ascent = std::round(kAscent * x);
    const double descent = std::round(kDescent * x);
    return { inkBox.x, baseline - ascent, inkBox.width, ascent + descent };
}

int widestBlank(const RgbaImage& image, const ImageBox& box, const Ink& ink)
{
    const Span span = spanOf(image, box);
    if (span.isEmpty() || ink.threshold > 255)
        return 0;
    const int faint = std::max(1, ink.threshold / 2);
    int widest = 0;
    int run = 0;
    for (int x = span.x0; x < span.x1; ++x) {
        bool blank = true;
        for (int y = span.y0; y < span.y1 && blank; ++y)
            blank = std::abs(luminanceAt(image, x, y) - ink.background) < faint;
        run = blank ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    return widest;
}

std::optional<ImageBox> trailingFullStop(
    const RgbaImage& image, double right, int baseline, double xHeight, const Ink& ink)
{
    if (xHeight <= 0 || ink.threshold > 255)
        return std::nullopt;
    // The x-height band and two rows below the baseline, where a comma's tail would show; the
    // line below may reach further up than the descender line.
    Span span = spanOf(image, ImageBox { right, baseline - xHeight, xHeight, xHeight + 2 });
    const int faint = std::max(1, ink.threshold / 2);
    auto isMarked = [&](int x, int y) { return std::abs(luminanceAt(image, x, y) - ink.background) >= faint; };
    auto columnIsMarked = [&](int x) {
        for (int y = span.y0; y < span.y1; ++y) {
            if (isMarked(x, y))
                return true;
        }
        return false;
    };
    // The faint edge of the last glyph may reach past the recogniser's box.
    while (span.x0 < span.x1 && columnIsMarked(span.x0))
        ++span.x0;
    if (span.isEmpty())
        return std::nullopt;
    Span dot { span.x1, span.y1, span.x0, span.y0 };
    bool dark = false;
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x) {
            if (!isMarked(x, y))
                continue;
            dark = dark || ink.isInk(luminanceAt(image, x, y));
            dot = { std::min(dot.x0, x), std::min(dot.y0, y), std::max(dot.x1, x + 1), std::max(dot.y1, y + 1) };
        }
    }
    const double most = std::max(kMaxSmallFullStopPixels, kMaxFullStop * xHeight);
    if (!dark || dot.x1 - dot.x0 > most || dot.y1 - dot.y0 > most || std::abs(dot.y1 - baseline) > 1)
        return std::nullopt;
    return ImageBox { double(dot.x0), double(dot.y0), double(dot.x1 - dot.x0), double(dot.y1 - dot.y0) };
}

std::optional<ImageBox> wrappedFullStop(
    const RgbaImage& image, const ImageBox& lineInk, int baseline, double pitch, double xHeight, const Ink& ink)
{
    if (xHeight <= 0 || pitch <= 0 || ink.threshold > 255)
        return std::nullopt;
    const int faint = std::max(1, ink.threshold / 2);
    const double most = std::max(kMaxSmallFullStopPixels, kMaxFullStop * xHeight);
    const int next = baseline + int(std::lround(pitch));
    // The pitch is measured on one line: the row below may stand a pixel or two off it.
    for (const int shift : { 0, -1, 1, -2, 2 }) {
        const int rowBaseline = next + shift;
        // The x-height band of the row below and two rows under it, from an x-height left of the
        // line's ink to the image's right edge: the dot must be the only mark in it.
        const Span span
            = spanOf(image, ImageBox { lineInk.x - xHeight, rowBaseline - xHeight, double(image.width), xHeight + 2 });
        if (span.isEmpty())
            continue;
        Span dot { span.x1, span.y1, span.x0, span.y0 };
        bool dark = false;
        for (int y = span.y0; y < span.y1; ++y) {
            for (int x = span.x0; x < span.x1; ++x) {
                const int shade = luminanceAt(image, x, y);
                if (std::abs(shade - ink.background) < faint)
                    continue;
                dark = dark || ink.isInk(shade);
                dot = { std::min(dot.x0, x), std::min(dot.y0, y), std::max(dot.x1, x + 1), std::max(dot.y1, y + 1) };
            }
        }
        if (dot.isEmpty())
            continue;
        if (!dark || dot.x1 - dot.x0 > most || dot.y1 - dot.y0 > most || std::abs(dot.y1 - rowBaseline) > 1
            || dot.x0 > lineInk.x + xHeight) {
            return std::nullopt;
        }
        return ImageBox { double(dot.x0), double(dot.y0), double(dot.x1 - dot.x0), double(dot.y1 - dot.y0) };
    }
    return std::nullopt;
}

bool isBullet(const RgbaImage& image, const ImageBox& box, int baseline, double xHeight, const Ink& ink)
{
    const Span span = spanOf(image, box);
    if (span.isEmpty() || xHeight <= 0)
        return false;
    int count = 0;
    Span inked { span.x1, span.y1, span.x0, span.y0 };
    for (int y = span.y0; y < span.y1; ++y) {
        for (int x = span.x0; x < span.x1; ++x) {
            if (!ink.isInk(luminanceAt(image, x, y)))
                continue;
            ++count;
            inked = { std::min(inked.x0, x), std::min(inked.y0, y), std::max(inked.x1, x + 1),
                std::max(inked.y1, y + 1) };
        }
    }
    if (count == 0)
        return false;
    const double width = inked.x1 - inked.x0;
    const double height = inked.y1 - inked.y0;
    const double middle = baseline - (inked.y0 + inked.y1) / 2.0;
    return height >= kMinBulletHeight * xHeight && height <= kMaxBulletHeight * xHeight
        && std::max(width, height) <= kMaxBulletAspect * std::min(width, height)
        && count >= kMinBulletFill * width * height && middle >= 0.25 * xHeight && middle <= 0.75 * xHeight;
}

} // namespace sayloft::LineGeometry
