#include "ReadingRecords.h"
#include "TextSegmenter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

using namespace sayloft;

namespace {

constexpr std::array<std::u16string_view, 8> kSentences = {
    u"The committee met on Tuesday, and Dr. Smith opened the session with a short report. ",
    u"Costs rose by 3.5 percent over the year; most of the increase came from energy. ",
    u"She asked whether the plan, e.g. the second option, could start before 5 p.m. on Friday. ",
    u"Nobody answered at first. ",
    u"\u201CWe have waited long enough,\u201D said the chair \u2014 and the room went quiet. ",
    u"The report lists three causes: weather, demand and a shortage of drivers in the U.S. market. ",
    u"After a long pause, the members agreed to meet again next week, with a revised budget in hand. ",
    u"Was it the right call? ",
};

// English prose of about `units` UTF-16 units in paragraphs of four to nine sentences.
std::vector<std::u16string> proseParagraphs(std::size_t units)
{
    std::vector<std::u16string> paragraphs;
    std::size_t total = 0;
    std::uint32_t seed = 12345;
    while (total < units) {
        std::u16string paragraph;
        seed = seed * 1103515245u + 12345u;
        const auto count = 4 + (seed >> 16) % 6;
        for (std::uint32_t i = 0; i < count; ++i) {
            seed = seed * 1103515245u + 12345u;
            paragraph += kSentences[(seed >> 16) % kSentences.size()];
        }
        paragraph.pop_back();
        total += paragraph.size() + 2;
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

std::u16string joined(const std::vector<std::u16string>& paragraphs, std::u16string_view separator)
{
    std::u16string text;
    for (const auto& p : paragraphs) {
        text += p;
        text += separator;
    }
    return text;
}

} // namespace

// A whole block of prose cut into chunks; state.range(0) is the size in UTF-16 units, state.range(1)
// is 1 for paragraphs separated by blank lines and 0 for one unbroken paragraph.
static void BM_ChunkBlock(benchmark::State& state)
{
    const auto paragraphs = proseParagraphs(static_cast<std::size_t>(state.range(0)));
    const auto text = joined(paragraphs, state.range(1) ? u"\n\n" : u" ");
    std::size_t chunks = 0;
    for (auto _ : state) {
        chunks = TextSegmenter::chunks(text, 0, 320).size();
        benchmark::DoNotOptimize(chunks);
    }
    state.counters["chunks"] = static_cast<double>(chunks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_ChunkBlock)
    ->Args({ 1 << 20, 1 })
    ->Args({ 4 << 20, 1 })
    ->Args({ 1 << 20, 0 })
    ->Args({ 4 << 20, 0 })
    ->Unit(benchmark::kMillisecond);

// The first utterance of a reading whose document arrives as paragraph blocks: the session cuts
// only the first block and splits its first chunk for a quick start.
static void BM_FirstChunkOfParagraphBlocks(benchmark::State& state)
{
    std::vector<ReadingBlock> blocks;
    std::int64_t order = 0;
    for (auto& p : proseParagraphs(static_cast<std::size_t>(state.range(0)))) {
        blocks.push_back(makeBlock(std::move(p), BlockRole::Body, std::nullopt, order++));
    }
    for (auto _ : state) {
        const auto chunks = TextSegmenter::chunks(blocks.front().text, 0, 320);
        const auto lead = TextSegmenter::splitLeading(chunks.front(), 80, 12);
        benchmark::DoNotOptimize(lead.front().spokenText.data());
    }
}
BENCHMARK(BM_FirstChunkOfParagraphBlocks)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);

// Cutting a large selection into paragraph blocks, as a reading of a selection starts.
static void BM_Paragraphs(benchmark::State& state)
{
    const auto text = joined(proseParagraphs(static_cast<std::size_t>(state.range(0))), u"\n\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextSegmenter::paragraphs(text).size());
    }
}
BENCHMARK(BM_Paragraphs)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// One long token (a URL without spaces) cut at character boundaries.
static void BM_SplitLongToken(benchmark::State& state)
{
    std::u16string token = u"https://example.com/";
    while (token.size() < static_cast<std::size_t>(state.range(0))) {
        token += u"path/segment-\U0001F600/";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TextSegmenter::splitLong(token, 320).size());
    }
}
BENCHMARK(BM_SplitLongToken)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
