// The AT-SPI back end against real Qt windows on a private X server and accessibility bus:
// - a depth-first walk of a 2,000-label window (children, role and text of every node, one
//   request per node), reporting D-Bus messages and round trips per visited node, cold (nothing
//   known yet) and warm (roles learnt);
// - the text at the pointer of a 100,000-character text edit: hit test, ancestor chain and the
//   text view's range, length, bounds and text window, as the extraction asks for them.
// Runs itself under dbus-run-session when no private bus was given.
#include "AtSpiTestSession.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace sayloft {
namespace {

// State built once in main and shared by the benchmarks: the accessibility session, the
// 2,000-label window, the long-document window and a point inside the document's text edit.
struct Setup
{
    test::AtSpiTestSession session;
    std::unique_ptr<test::TestProgram> many;
    std::unique_ptr<test::TestProgram> document;
    AXElement manyApp;
    AXElement documentApp;
    ScreenPoint documentPoint;
};

// A function-local static lets the registered benchmark functions reach the state that main builds
// and later resets.
std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

// Gives an empty string when the request failed or the value is not a string, so a role comparison
// fails instead of dereferencing nothing.
std::u16string roleOf(const AXResult<AXValue>& v)
{
    return v.ok() && v.value().as<std::u16string>() ? *v.value().as<std::u16string>() : std::u16string();
}

// The lambda looks the element up again on each call, so an application that registers late is
// still found once it answers with the AXApplication role.
AXElement applicationOf(AtSpiAccessibilityBackend& backend, const test::TestProgram& program)
{
    AXElement app;
    test::AtSpiTestSession::waitUntil([&] {
        app = backend.applicationElement(static_cast<std::int32_t>(program.pid()));
        return roleOf(app.attribute("AXRole")) == u"AXApplication";
    });
    app.setMessagingTimeout(2.0);
    return app;
}

// Nodes counts every element taken off the stack, including those whose request failed; leaves
// counts only the static texts.
struct WalkCount
{
    int nodes = 0;
    int leaves = 0;
};

// One request per node for its role, text and children, depth first, as the leaf walk reads.
WalkCount walk(const AXElement& root)
{
    WalkCount count;
    std::vector<AXElement> stack { root };
    // The order fixes the indices used below: [0] role, [1] value, [2] children.
    const std::vector<std::string> names { "AXRole", "AXValue", "AXChildren" };
    while (!stack.empty()) {
        const auto e = stack.back();
        stack.pop_back();
        ++count.nodes;
        const auto values = e.attributes(names);
        // A failed node is still counted, but its subtree is not visited.
        if (!values.ok()) {
            continue;
        }
        // Static texts end the descent, so their children are never requested.
        if (roleOf(values.value()[0]) == u"AXStaticText") {
            ++count.leaves;
            continue;
        }
        // Children are followed only when the result is present and is a list; entries that are
        // not elements are skipped.
        if (const auto* kids = values.value()[2].optional() ? values.value()[2].value().as<AXValue::List>() : nullptr) {
            // Pushing in reverse keeps depth-first document order: for children A, B, C the push
            // order is C, B, A, so A is popped next.
            for (auto it = kids->rbegin(); it != kids->rend(); ++it) {
                if (const auto* kid = it->as<AXElement>()) {
                    stack.push_back(*kid);
                }
            }
        }
    }
    return count;
}

void reportPerNode(benchmark::State& state, const AtSpiAccessibilityBackend& backend, const WalkCount& count, int walks)
{
    const auto stats = backend.statistics();
    const double visited = static_cast<double>(count.nodes) * walks;
    state.counters["nodes"] = count.nodes;
    state.counters["leaves"] = count.leaves;
    state.counters["messages_per_node"] = static_cast<double>(stats.messages) / visited;
    state.counters["round_trips_per_node"] = static_cast<double>(stats.roundTrips) / visited;
}

// A fresh back end each time: nothing is known about the window yet.
void BM_LeafWalkCold(benchmark::State& state)
{
    auto& s = *sharedSetup();
    WalkCount count;
    std::uint64_t messages = 0;
    std::uint64_t trips = 0;
    int walks = 0;
    for (auto _ : state) {
        // Creating the backend and finding the window stay outside the timed part.
        state.PauseTiming();
        auto backend = std::make_unique<AtSpiAccessibilityBackend>();
        const auto app = applicationOf(*backend, *s.many);
        // Takes the first window of the application; the list is dereferenced without a check.
        const auto window = *app.attribute("AXWindows").value().as<AXValue::List>()->front().as<AXElement>();
        // The reset keeps the lookup's messages out of the per-node figures.
        backend->resetStatistics();
        state.ResumeTiming();
        count = walk(window);
        state.PauseTiming();
        // Each backend is destroyed at the end of its iteration, so its totals are added up here
        // rather than passed to reportPerNode.
        messages += backend->statistics().messages;
        trips += backend->statistics().roundTrips;
        ++walks;
        state.ResumeTiming();
    }
    const double visited = static_cast<double>(count.nodes) * walks;
    state.counters["nodes"] = count.nodes;
    state.counters["leaves"] = count.leaves;
    state.counters["messages_per_node"] = static_cast<double>(messages) / visited;
    state.counters["round_trips_per_node"] = static_cast<double>(trips) / visited;
}
BENCHMARK(BM_LeafWalkCold)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same back end again: roles and interfaces are known, only children and texts are asked.
void BM_LeafWalkWarm(benchmark::State& state)
{
    auto& s = *sharedSetup();
    AtSpiAccessibilityBackend backend;
    const auto app = applicationOf(backend, *s.many);
    const auto window = *app.attribute("AXWindows").value().as<AXValue::List>()->front().as<AXElement>();
    // An untimed walk lets the backend learn roles and interfaces, and the reset keeps that walk's
    // traffic out of the counters.
    walk(window);
    backend.resetStatistics();
    WalkCount count;
    int walks = 0;
    for (auto _ : state) {
        count = walk(window);
        ++walks;
    }
    reportPerNode(state, backend, count, walks);
}
BENCHMARK(BM_LeafWalkWarm)->Unit(benchmark::kMillisecond)->Iterations(5);

// The requests of the text-view reader at the pointer of a 100,000-character document.
void BM_TextAtPointerOfLongDocument(benchmark::State& state)
{
    auto& s = *sharedSetup();
    AtSpiAccessibilityBackend backend;
    const auto app = applicationOf(backend, *s.document);
    std::size_t read = 0;
    bool found = false;
    for (auto _ : state) {
        // A 0.5 timeout for this reader's requests, set again at the start of every iteration.
        app.setMessagingTimeout(0.5);
        const auto hit = app.elementAtPosition(s.documentPoint);
        std::vector<AXElement> chain { hit.value() };
        // The chain stops at 60 elements, at a parent that fails or is not an element, or right
        // after the application is appended.
        while (chain.size() < 60) {
            const auto parent = chain.back().attribute("AXParent");
            if (!parent.ok() || !parent.value().as<AXElement>()) {
                break;
            }
            chain.push_back(*parent.value().as<AXElement>());
            if (roleOf(chain.back().attribute("AXRole")) == u"AXApplication") {
                break;
            }
        }
        found = false;
        // Only the hit and its first four ancestors are tried, and the first one offering
        // AXRangeForPosition with a successful range and length wins.
        for (std::size_t i = 0; i < std::min<std::size_t>(5, chain.size()) && !found; ++i) {
            const auto& view = chain[i];
            const auto params = view.parameterizedAttributeNames();
            if (!params.ok()
                || std::find(params.value().begin(), params.value().end(), "AXRangeForPosition")
                    == params.value().end()) {
                continue;
            }
            // The results are discarded; these requests reproduce the extraction's traffic.
            view.attribute("AXSubrole");
            view.attribute("AXRole");
            view.attributes({ "AXPosition", "AXSize" });
            const auto range = view.parameterizedAttribute("AXRangeForPosition", AXValue(s.documentPoint));
            const auto length = view.attribute("AXNumberOfCharacters");
            if (!range.ok() || !length.ok()) {
                continue;
            }
            const auto index = range.value().as<Utf16Range>()->location;
            view.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { index, 1 }));
            const auto total = static_cast<std::int64_t>(*length.value().as<double>());
            // The text window runs from 2,000 characters before the index to 200,000 after,
            // clamped to [0, total]. At index 50,000 of 100,000 this gives 48,000 to 100,000, a
            // length of 52,000.
            const auto lower = std::max<std::int64_t>(0, index - 2000);
            const auto upper = std::min<std::int64_t>(total, index + 200000);
            const auto window
                = view.parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { lower, upper - lower }));
            if (window.ok()) {
                read = window.value().as<std::u16string>()->size();
                found = true;
            }
        }
    }
    // `found` and `read` describe only the last iteration.
    if (!found) {
        state.SkipWithError("no text view at the pointer");
    }
    state.counters["utf16_read"] = static_cast<double>(read);
}
BENCHMARK(BM_TextAtPointerOfLongDocument)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    // A false result ends the process with 1.
    if (!sayloft::test::runUnderPrivateSessionBus(argc, argv, "SAYLOFT_ATSPI_BENCH_SESSION"))
        return 1;
    sayloft::test::prepareTestEnvironment();
    // The display is taken before QApplication is constructed, so the Qt windows open on the Xvfb
    // server.
    sayloft::test::XvfbServer server("1280x1024x24");
    if (!server.becomeDisplay("bench_atspi")) {
        return 1;
    }
    QApplication app(argc, argv);
    auto& s = sayloft::sharedSetup();
    // The session and the windows are created only after QApplication exists.
    s = std::make_unique<sayloft::Setup>();
    if (!s->session.error().isEmpty()) {
        std::fprintf(stderr, "bench_atspi: %s\n", qPrintable(s->session.error()));
        return 1;
    }
    s->many = s->session.startQtWindow({ QStringLiteral("--widgets"), QStringLiteral("2000") });
    s->document = s->session.startQtWindow({ QStringLiteral("--chars"), QStringLiteral("100000") });
    if (!s->many || !s->document) {
        std::fprintf(stderr, "bench_atspi: the test windows did not start\n");
        return 1;
    }
    // The point lies 120 into documentTextEdit; if pointAt finds nothing, a default ScreenPoint is
    // used instead.
    s->documentPoint = s->document->pointAt(QStringLiteral("documentTextEdit"), 120).value_or(sayloft::ScreenPoint {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the session and windows while QApplication and the Xvfb server, both locals of
    // main, are still alive.
    s.reset();
    return 0;
}
