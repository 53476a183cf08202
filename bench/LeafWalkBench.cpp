// The leaf walk over a 20,000-node page held by the in-memory accessibility double, and the cost
// of the walk itself once the double's answers are taken out.
#include "extraction/AXLeafCleanup.h"
#include "extraction/AXLeafWalk.h"
#include "Clock.h"
#include "ax/FakeAccessibilityBackend.h"
#include "log/FakeLogger.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>

using namespace sayloft;

namespace {

constexpr int kParagraphs = 4000; // 5 nodes each: group, two texts, a link and its text

std::string page()
{
    auto paragraphs = nlohmann::json::array();
    for (int i = 0; i < kParagraphs; ++i) {
        const double y = 20.0 * i;
        paragraphs.push_back({ { "role", "AXGroup" }, { "frame", { 10, y, 600, 20 } },
            { "children",
                { { { "role", "AXStaticText" }, { "value", "Paragraph " + std::to_string(i) + " begins here and " },
                      { "frame", { 10, y, 240, 20 } } },
                    { { "role", "AXLink" }, { "frame", { 250, y, 80, 20 } },
                        { "children",
                            { { { "role", "AXStaticText" }, { "value", "links on" },
                                { "frame", { 250, y, 64, 20 } } } } } },
                    { { "role", "AXStaticText" }, { "value", " to the end of the line." },
                        { "frame", { 330, y, 192, 20 } } } } } });
    }
    const nlohmann::json web = { { "id", "bench.web" }, { "role", "AXWebArea" }, { "frame", { 0, 0, 800, 600 } },
        { "children", paragraphs } };
    return nlohmann::json { { "applications", { { { "pid", 1000 }, { "children", { web } } } } } }.dump();
}

struct Page
{
    Page()
    {
        if (auto error = backend.loadJson(page())) {
            throw std::runtime_error(*error);
        }
        root = backend.element("bench.web");
    }

    AccessibilityExtractor::Budget unlimited() const
    {
        return AccessibilityExtractor::Budget(
            clock, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 1e300);
    }

    ManualClock clock;
    FakeAccessibilityBackend backend { clock };
    FakeLogger logger;
    AccessibilityExtractor extractor { AccessibilityExtractor::standardEnvironment(
        backend, logger, clock, [] { return false; }) };
    AXElement root;
};

Page& shared()
{
    static Page p;
    return p;
}

void BM_LeafWalk(benchmark::State& state)
{
    auto& p = shared();
    std::int64_t visits = 0;
    for (auto _ : state) {
        auto budget = p.unlimited();
        std::vector<AccessibilityExtractor::Leaf> leaves;
        AXLeafWalk::collect(p.extractor, p.root, leaves, budget, { false, true, false });
        benchmark::DoNotOptimize(leaves.data());
        visits = std::numeric_limits<std::int64_t>::max() - budget.nodes();
        state.PauseTiming();
        p.backend.clearCalls(); // the double's call log would otherwise grow without end
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * visits);
    state.counters["nodes"] = static_cast<double>(visits);
}
BENCHMARK(BM_LeafWalk)->Unit(benchmark::kMillisecond);

// The walk's own cost: each iteration times the walk, then the double answering the same requests
// in the same order, back to back so that both see the same machine load; the counter is the
// difference per visited node.
void BM_LeafWalkOwnCost(benchmark::State& state)
{
    using Seconds = std::chrono::duration<double>;
    auto& p = shared();
    p.backend.clearCalls();
    {
        auto budget = p.unlimited();
        std::vector<AccessibilityExtractor::Leaf> leaves;
        AXLeafWalk::collect(p.extractor, p.root, leaves, budget, { false, true, false });
    }
    std::vector<AXElement> order;
    for (const auto& call : p.backend.callRecords()) {
        order.push_back(p.backend.element(call.node));
    }
    double walking = 0;
    double answering = 0;
    for (auto _ : state) {
        p.backend.clearCalls();
        const auto start = std::chrono::steady_clock::now();
        auto budget = p.unlimited();
        std::vector<AccessibilityExtractor::Leaf> leaves;
        AXLeafWalk::collect(p.extractor, p.root, leaves, budget, { false, true, false });
        benchmark::DoNotOptimize(leaves.data());
        const auto walked = std::chrono::steady_clock::now();
        p.backend.clearCalls();
        const auto replayStart = std::chrono::steady_clock::now();
        for (const auto& element : order) {
            auto answer = element.attributes(AXLeafWalk::visitAttributes());
            benchmark::DoNotOptimize(answer);
        }
        const auto replayed = std::chrono::steady_clock::now();
        walking += Seconds(walked - start).count();
        answering += Seconds(replayed - replayStart).count();
        state.SetIterationTime(Seconds(walked - start).count());
    }
    const auto visits = static_cast<double>(order.size()) * static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(order.size());
    state.counters["walk_us_per_node"] = walking / visits * 1e6;
    state.counters["double_us_per_node"] = answering / visits * 1e6;
    state.counters["own_us_per_node"] = (walking - answering) / visits * 1e6;
}
BENCHMARK(BM_LeafWalkOwnCost)->UseManualTime()->Unit(benchmark::kMillisecond);

// Joining the leaves of the whole page into paragraphs (no requests: nothing is drawn over).
void BM_Paragraphs(benchmark::State& state)
{
    auto& p = shared();
    auto budget = p.unlimited();
    std::vector<AccessibilityExtractor::Leaf> leaves;
    AXLeafWalk::collect(p.extractor, p.root, leaves, budget, { false, true, false });
    for (auto _ : state) {
        auto blocks = AXLeafCleanup::paragraphs(leaves, 0);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(leaves.size()));
}
BENCHMARK(BM_Paragraphs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the extractor's worker thread needs an application object
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
