#include "ReadingOrderEngine.h"
#include "RecognisedLines.h"
#include "VisualSelection.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace sayloft;

namespace {

constexpr double kCharWidth = 6;
constexpr double kLineHeight = 12;
constexpr double kLineStep = 16;

// A recognised line with its words boxed as if every character were equally wide.
OCRLine line(const std::u16string& text, double x, double y, double height = kLineHeight)
{
    return test::recognisedLine(text, ScreenRect(x, y, kCharWidth * static_cast<double>(text.size()), height), 0.93f);
}

// Deterministic prose: lines of about 40 characters, every sixth line a short one ending a paragraph.
class Prose
{
public:
    std::u16string next(bool endsParagraph)
    {
        static const char16_t* const words[] = { u"river", u"stone", u"the", u"valley", u"of", u"and", u"water",
            u"carries", u"slowly", u"towards", u"a", u"distant", u"sea", u"where", u"light", u"falls" };
        const std::size_t limit = endsParagraph ? 18 : 40;
        std::u16string text;
        while (text.size() < limit) {
            m_state = m_state * 1103515245u + 12345u;
            if (!text.empty()) {
                text += u' ';
            }
            text += words[(m_state >> 16) % 16];
        }
        if (endsParagraph) {
            text += u'.';
        }
        return text;
    }

private:
    unsigned m_state = 7;
};

// A page of about `count` recognised lines: a title, a table band, three columns of prose and a
// narrow navigation sidebar; taller pages hold more lines. Lines come in no particular order.
std::vector<OCRLine> page(std::size_t count)
{
    std::vector<OCRLine> lines;
    lines.push_back(line(u"The rivers of the northern valleys and where they meet the sea", 20, 20, 22));
    // A table of three columns, ten rows, under the title.
    for (int row = 0; row < 10; ++row) {
        const double y = 60 + row * kLineStep;
        const std::u16string n = row == 0 ? u"Length" : std::u16string(u"1") + char16_t(u'0' + row) + u"4 km";
        lines.push_back(line(row == 0 ? u"River" : u"River " + std::u16string(1, char16_t(u'A' + row)), 20, y));
        lines.push_back(line(n, 300, y));
        lines.push_back(line(row == 0 ? u"Basin" : std::u16string(1, char16_t(u'0' + row)) + u"20 km2", 580, y));
    }
    const double top = 60 + 10 * kLineStep + 40;
    const std::size_t sidebarLines = 40;
    const std::size_t perColumn = (count - lines.size() - sidebarLines) / 3;
    Prose prose;
    for (int column = 0; column < 3; ++column) {
        for (std::size_t i = 0; i < perColumn; ++i) {
            lines.push_back(line(prose.next(i % 6 == 5), 20 + column * 310, top + static_cast<double>(i) * kLineStep));
        }
    }
    for (std::size_t i = 0; i < sidebarLines; ++i) {
        lines.push_back(line(
            u"Section " + std::u16string(1, char16_t(u'A' + i % 26)), 980, top + static_cast<double>(i) * kLineStep));
    }
    // Recognition lists lines in its own order; interleave to avoid handing the engine sorted input.
    std::vector<OCRLine> shuffled;
    shuffled.reserve(lines.size());
    for (std::size_t stride = 0; stride < 7; ++stride) {
        for (std::size_t i = stride; i < lines.size(); i += 7) {
            shuffled.push_back(lines[i]);
        }
    }
    return shuffled;
}

} // namespace

static void BM_ReadFromPointer(benchmark::State& state)
{
    const auto lines = page(static_cast<std::size_t>(state.range(0)));
    // On a word in the middle column, some way down.
    const ScreenPoint pointer { 20 + 310 + 30, 60 + 10 * kLineStep + 40 + 20 * kLineStep + 6 };
    for (auto _ : state) {
        auto result = ReadingOrderEngine::read(lines, pointer);
        benchmark::DoNotOptimize(result);
    }
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_ReadFromPointer)
    ->Arg(2000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

static void BM_Layout(benchmark::State& state)
{
    const auto lines = page(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto blocks = ReadingOrderEngine::layout(lines);
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_Layout)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_HighlightFullHD(benchmark::State& state)
{
    // A 1920 x 1080 window of text, 60 lines of prose over four columns, one sentence highlighted.
    PixelBuffer image { 1920, 1080, std::vector<std::uint8_t>(1920 * 1080 * 4, 255), ScreenRect(0, 0, 1920, 1080) };
    std::vector<OCRLine> lines;
    Prose prose;
    for (int column = 0; column < 4; ++column) {
        for (int i = 0; i < 60; ++i) {
            lines.push_back(line(prose.next(false), 20 + column * 470, 20 + i * 17.0, 14));
        }
    }
    for (const OCRWord& word : lines[70].words) {
        const PixelRect p = image.pixelRect(word.rect);
        for (std::int64_t y = p.y0; y < p.y1; ++y) {
            for (std::int64_t x = p.x0; x < p.x1; ++x) {
                auto* px = &image.bytes[static_cast<std::size_t>((y * image.width + x) * 4)];
                px[0] = 179;
                px[1] = 215;
                px[2] = 255;
            }
        }
    }
    for (auto _ : state) {
        auto text = VisualSelection::selectedText(lines, image);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_HighlightFullHD)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
