#include "TextBreaks.h"
#include "UTF16Text.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace sayloft;

namespace {
std::u16string prose(std::size_t units)
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog, then naps. ";
    std::u16string text;
    while (text.size() < units) {
        text += sentence;
    }
    return text;
}
} // namespace

static void BM_WordBreaks(benchmark::State& state)
{
    const auto text = prose(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        TextBreaks breaks(BreakKind::Word, text);
        benchmark::DoNotOptimize(breaks.words().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_WordBreaks)->Arg(1 << 10)->Arg(1 << 16);

static void BM_SnapUp(benchmark::State& state)
{
    const auto text = prose(1 << 16);
    std::int64_t offset = 0;
    for (auto _ : state) {
        offset = (offset + 7919) % static_cast<std::int64_t>(text.size());
        benchmark::DoNotOptimize(UTF16Text::snapUp(offset, text));
    }
}
BENCHMARK(BM_SnapUp);

BENCHMARK_MAIN();
