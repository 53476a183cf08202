// The search for bars in reverse video that runs on every image before its recognition starts,
// on an image of thin rules (a ruled form, a table's dotted guide lines): black dashes one pixel
// high on white, on every other row, each dash 40 pixels long with 8 pixels between dashes.
// Every dash is a run of dark pixels long enough to start a bar, and none holds text, so the
// search looks at all of them and finds nothing. Arguments: the image's width and height.
#include "capture/RgbaImage.h"
#include "ocr/ReverseVideoBars.h"

#include <benchmark/benchmark.h>

namespace sayloft {
namespace {

RgbaImage thinRules(int width, int height)
{
    constexpr int kRuleSpacing = 2;
    constexpr int kDash = 40;
    constexpr int kGap = 8;
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 255) };
    for (int y = 1; y < height; y += kRuleSpacing) {
        for (int x = 0; x < width; ++x) {
            if (x % (kDash + kGap) >= kDash)
                continue;
            std::uint8_t* pixel = &image.bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            pixel[0] = pixel[1] = pixel[2] = 0;
        }
    }
    return image;
}

void BM_BarSearchOnThinRules(benchmark::State& state)
{
    const RgbaImage image = thinRules(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        const std::optional<RgbaImage> inverted = ReverseVideoBars::withBarsInverted(image);
        if (inverted)
            state.SkipWithError("thin rules were taken for a bar");
        benchmark::DoNotOptimize(inverted);
    }
}
BENCHMARK(BM_BarSearchOnThinRules)->Args({ 1920, 1080 })->Args({ 3840, 2160 })->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft

BENCHMARK_MAIN();
