#include "ocr/ReverseVideoBars.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace sayloft::ReverseVideoBars {
namespace {

// A bar is at least this many rows high, and at least this share of its pixels is light: a
// horizontal rule or a solid shape holds no text to read.
constexpr int kMinBarRows = 6;
constexpr double kMinBarText = 0.02;
// A row belongs to a bar while at least this share of its pixels across the bar is dark.
constexpr double kBarRowDarkShare = 0.5;

// One byte a pixel: kLight or kDark while no bar holds the pixel, kHeld once one does. Whether a
// held pixel is dark is never asked again: no bar grows into a row that another one holds.
constexpr std::uint8_t kLight = 0;
constexpr std::uint8_t kDark = 1;
constexpr std::uint8_t kHeld = 2;
// Eight pixels at once: the bytes of one 64-bit word, each with its low bit set and each with its
// second bit set.
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHeldBits = kLowBits * kHeld;

std::uint64_t eightAt(const std::uint8_t* p)
{
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The search over one image. A pixel belongs to one bar at most: a run starts a bar only where no
// bar holds it yet, and a bar grows only into rows of which no other bar holds any of its columns.
// So two bars that touch never share a pixel. Each row is looked at once for runs, and each row a
// bar takes or stops at costs its width once: the time grows with the image's size, however many
// runs it holds.
class Search
{
public:
    Search(const RgbaImage& image, int minRun, Bridge bridge)
        : m_minRun(minRun)
        , m_bridge(bridge)
        , m_width(image.width)
        , m_height(image.height)
        , m_pixels(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(image.width) * std::size_t(image.height)))
    {
        const std::uint8_t* rgba = image.bytes.data();
        std::uint8_t* out = m_pixels.get();
        const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
        for (std::size_t i = 0; i < count; ++i, rgba += 4) {
            // A luminance below 128, as luminance() gives it, without its division.
            out[i] = 299u * rgba[0] + 587u * rgba[1] + 114u * rgba[2] < 128000u ? kDark : kLight;
        }
    }

    std::vector<Bar> bars()
    {
        std::vector<Bar> found;
        for (int y = 0; y < m_height; ++y) {
            const std::uint8_t* row = rowAt(y);
            int x = 0;
            while (x < m_width) {
                // Past light and held pixels, eight at a time where it can.
                while (x + 8 <= m_width && !(eightAt(row + x) & kLowBits))
                    x += 8;
                while (x < m_width && row[x] != kDark)
                    ++x;
                const int x0 = x;
                while (x + 8 <= m_width && eightAt(row + x) == kLowBits)
                    x += 8;
                while (x < m_width && row[x] == kDark)
                    ++x;
                if (x - x0 >= m_minRun) {
                    if (const std::optional<Bar> bar = barFrom(x0, x, y))
                        found.push_back(*bar);
                }
            }
        }
        return found;
    }

private:
    std::uint8_t* rowAt(int y) { return m_pixels.get() + std::size_t(y) * std::size_t(m_width); }

    // The dark pixels of columns [x0, x1) of row y; nothing when a bar holds any of them.
    std::optional<int> freeDark(int y, int x0, int x1)
    {
        const std::uint8_t* row = rowAt(y);
        int dark = 0;
        std::uint64_t held = 0;
        int x = x0;
        for (; x + 8 <= x1; x += 8) {
            const std::uint64_t word = eightAt(row + x);
            held |= word;
            dark += int(((word & kLowBits) * kLowBits) >> 56); // adds up the eight low bits
        }
        for (; x < x1; ++x) {
            held |= row[x];
            dark += row[x] & kDark;
        }
        if (held & kHeldBits)
            return std::nullopt;
        return dark;
    }

    // The bar that the free run [x0, x1) of row y starts, its rows held whether it passes as a bar
    // or not (a rule's pixels start no second search); nothing when it does not pass.
    std::optional<Bar> barFrom(int x0, int x1, int y)
    {
        const int span = x1 - x0;
        Bar bar { x0, x1, y, y + 1 };
        std::int64_t light = 0;
        hold(y, x0, x1);
        // Takes the rows from row r on, in the direction `step`, that belong to the bar next: one
        // row dark enough, or the rows that the bridge crosses and the dark one after them. No bar
        // holds any of their columns. How many it took.
        auto take = [&](int r, int step) {
            m_darks.clear();
            for (; r >= 0 && r < m_height; r += step) {
                const std::optional<int> dark = freeDark(r, x0, x1);
                if (!dark)
                    return 0;
                m_darks.push_back(*dark);
                if (double(*dark) >= kBarRowDarkShare * double(span))
                    break;
                if (int(m_darks.size()) > m_bridge.rows || double(*dark) < m_bridge.darkShare * double(span))
                    return 0;
            }
            if (r < 0 || r >= m_height)
                return 0;
            const int taken = int(m_darks.size());
            const int first = r - step * (taken - 1);
            for (int i = 0; i < taken; ++i) {
                hold(first + step * i, x0, x1);
                light += span - m_darks[std::size_t(i)];
            }
            return taken;
        };
        while (const int rows = take(bar.top - 1, -1))
            bar.top -= rows;
        while (const int rows = take(bar.bottom, 1))
            bar.bottom += rows;
        const int rows = bar.bottom - bar.top;
        if (rows < kMinBarRows || double(light) < kMinBarText * double(span) * double(rows)
            || (span == m_width && rows == m_height))
            return std::nullopt;
        return bar;
    }

    void hold(int y, int x0, int x1) { std::memset(rowAt(y) + x0, kHeld, std::size_t(x1 - x0)); }

    int m_minRun;
    Bridge m_bridge;
    std::vector<int> m_darks; // the dark pixels of the rows that take() looks at, reused
    int m_width;
    int m_height;
    std::unique_ptr<std::uint8_t[]> m_pixels; // row by row, as the image
};

} // namespace

std::vector<Bar> find(const RgbaImage& image, int minRun, Bridge bridge)
{
    if (!image.isConsistent())
        return {};
    return Search(image, std::max(1, minRun), bridge).bars();
}

void invertPixels(std::uint8_t* rgba, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i, rgba += 4) {
        rgba[0] = std::uint8_t(255 - rgba[0]);
        rgba[1] = std::uint8_t(255 - rgba[1]);
        rgba[2] = std::uint8_t(255 - rgba[2]);
    }
}

std::optional<RgbaImage> withBarsInverted(const RgbaImage& image)
{
    const std::vector<Bar> bars = find(image);
    if (bars.empty())
        return std::nullopt;
    RgbaImage out = image;
    for (const Bar& b : bars) {
        for (int y = b.top; y < b.bottom; ++y) {
            invertPixels(&out.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(b.x0)) * 4],
                std::size_t(b.x1 - b.x0));
        }
    }
    return out;
}

} // namespace sayloft::ReverseVideoBars
