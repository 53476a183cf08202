// Lookups at the pointer in real programs, from request to result, through the AT-SPI back end and
// the extraction, as the coordinator makes them (one extractor kept, the pointer over the word):
// - a web page read from a pointed word in its first paragraph, about ten paragraphs, a list and a
//   table after it (Firefox, Chromium);
// - a text view at a word of its third paragraph (mousepad with two tabs, gnome-text-editor whose
//   text view answers no character at a point, FeatherPad whose text view gives up at once).
// The counters give the accessibility round trips per lookup and the number of blocks read; the
// label names the reader that answered. Runs itself under dbus-run-session when no private bus
// was given; starts its own X server, accessibility bus, window manager and programs.
#include "AsyncTestSupport.h"
#include "Clock.h"
#include "RealPrograms.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace sayloft {
namespace {

struct Setup
{
    test::RealDesktop desktop;
    AtSpiAccessibilityBackend backend;
    std::map<std::string, test::RealProgram> programs;
};

std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

void lookUp(benchmark::State& state, const std::string& name, std::u16string_view role, std::u16string_view part,
    std::u16string_view word)
{
    auto& s = *sharedSetup();
    auto& program = s.programs[name];
    if (!program.process) {
        if (const auto error = test::startRealProgram(s.desktop, test::realPrograms().at(name), program)) {
            state.SkipWithError(error->c_str());
            return;
        }
    }
    const auto pid = program.pid;
    const auto app = s.backend.applicationElement(pid);
    const auto point = test::placeOfWord(app, role, part, word, 2);
    if (!point) {
        state.SkipWithError("the program shows no such word");
        return;
    }
    s.desktop.pointAt(point->x, point->y);
    test::waitUntilAnswering(app);

    FakeLogger logger;
    SteadyClock clock;
    AccessibilityExtractor extractor(
        AccessibilityExtractor::standardEnvironment(s.backend, logger, clock, [] { return false; }));
    const auto folder = AccessibilityExtractor::applicationFolder(pid);
    const auto at = *point;
    s.backend.resetStatistics();
    std::optional<AXCursorResult> last;
    std::int64_t lookups = 0;
    for (auto _ : state) {
        auto outcome = test::awaitTask(
            extractor.run([&extractor, pid, at, folder] { return extractor.extractAtCursor(pid, at, folder, false); }),
            20000);
        if (!outcome.finished || outcome.error) {
            state.SkipWithError("the lookup did not finish");
            return;
        }
        last = std::move(*outcome.value);
        ++lookups;
    }
    const auto stats = s.backend.statistics();
    state.counters["round_trips"] = static_cast<double>(stats.roundTrips) / static_cast<double>(lookups);
    state.counters["blocks"] = last ? static_cast<double>(last->blocks.size()) : 0;
    state.SetLabel(last ? last->strategy + ", " + std::string(toString(last->precision)) : "gave up");
}

void BM_WebPageFromPointedWord(benchmark::State& state, const char* browser)
{
    lookUp(state, browser, u"AXStaticText", u"The harbour opens", u"fishing");
}
BENCHMARK_CAPTURE(BM_WebPageFromPointedWord, firefox, "firefox")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_WebPageFromPointedWord, chromium, "chromium")->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TextViewAtPointedWord(benchmark::State& state, const char* editor)
{
    lookUp(state, editor, u"AXTextArea", u"The harbour opens", u"lighthouse");
}
BENCHMARK_CAPTURE(BM_TextViewAtPointedWord, mousepad, "mousepad")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_TextViewAtPointedWord, gnome_text_editor, "gnome_text_editor")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(BM_TextViewAtPointedWord, featherpad, "featherpad")->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    // A private session bus for the accessibility bus launcher, gone when the benchmark ends.
    if (!std::getenv("SAYLOFT_REALAPPS_BENCH_SESSION")) {
        setenv("SAYLOFT_REALAPPS_BENCH_SESSION", "1", 1);
        std::vector<char*> args { const_cast<char*>("dbus-run-session"), const_cast<char*>("--") };
        for (int i = 0; i < argc; ++i) {
            args.push_back(argv[i]);
        }
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        std::perror("bench_realapps: dbus-run-session");
        return 1;
    }
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("1600x1000x24");
    if (!server.becomeDisplay("bench_realapps")) {
        return 1;
    }
    QApplication app(argc, argv);
    auto& s = sayloft::sharedSetup();
    s = std::make_unique<sayloft::Setup>();
    if (!s->desktop.error().isEmpty()) {
        std::fprintf(stderr, "bench_realapps: %s\n", qPrintable(s->desktop.error()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.reset();
    return 0;
}
