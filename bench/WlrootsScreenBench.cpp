// A reading at the pointer on a wlroots desktop, where the compositor itself says where the pointer is
// and copies the screen: in a headless sway (the bench starts one through the Wayland suite's
// run-in-sway.sh) showing a native GTK 3 text view, with a pointer device of its own on a word.
// Measured: the pointer located through the overlay; one copy of the monitor (the pointer hidden
// meanwhile); and a whole reading from the key to the text the speech starts with (the pointer,
// the copy, the pointed words recognised and found in the focused text), idle and beside one busy
// process per core. The focused text comes from a scripted accessibility layer, as in
// bench_screencast, so that the figures are of the screen's part alone. Last, the whole road as the
// user meets it: from the start of `sayloft-send --read` or `--read-press` (as sway's bindings start them;
// and of `sayloft`'s own) to the first frame with sound at the audio output, the window's text read through
// the accessibility bus.
#include "AsyncTestSupport.h"
#include "AtSpiTestSession.h"
#include "BusyProcesses.h"
#include "Clock.h"
#include "CommandRoad.h"
#include "ScriptedLookupExtractor.h"
#include "Sway.h"
#include "TestEnvironment.h"
#include "VirtualPointer.h"
#include "capture/FakeWindowCapture.h"
#include "capture/ScreenCastCapture.h"
#include "capture/ScreenCastSession.h"
#include "capture/WlrootsConnection.h"
#include "capture/WlrootsOverlay.h"
#include "capture/WlrootsScreenCopy.h"
#include "coordinator/ScreenCastLookup.h"
#include "defaults/FakeDefaults.h"
#include "extraction/AXTextView.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/TesseractRecognizer.h"
#include "workspace/FakeWorkspace.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sayloft {
namespace {

constexpr std::int32_t kEditor = 4242;
const QString kText = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank.\n\n"
                                     "Seven silver swans swam silently past the old stone mill today.\n\n"
                                     "Every morning the baker opens his shop before the sun is up.\n\n"
                                     "Children ran along the harbour wall to watch the boats come in.");

struct Setup
{
    FakeDefaults defaults;
    SteadyClock clock;
    FakeLogger logger;
    FakeWorkspace workspace;
    FakeWindowCapture windows;
    WlrootsScreenCopy copy;
    ScreenCastSession session { copy, copy, defaults, clock, logger };
    ScreenCastCapture capture { windows, session };
    TesseractRecognizer recognizer;
    ScreenOCR ocr { capture, recognizer, logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; } };
    test::ScriptedLookupExtractor ax;
    QObject owner;
};

std::unique_ptr<Setup>& shared()
{
    static std::unique_ptr<Setup> setup;
    return setup;
}

void BM_LocateThePointer(benchmark::State& state)
{
    for (auto _ : state) {
        WlrootsConnection connection({}, std::chrono::milliseconds(WlrootsScreenCopy::kTimeoutMs));
        if (!WlrootsOverlay(connection).pointer())
            state.SkipWithError("the pointer was not located");
    }
}
BENCHMARK(BM_LocateThePointer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_CopyTheMonitor(benchmark::State& state)
{
    Setup& s = *shared();
    s.copy.start(-1, 0);
    for (auto _ : state) {
        if (!s.copy.latestFrame())
            state.SkipWithError("the monitor was not copied");
    }
    s.copy.stop();
}
BENCHMARK(BM_CopyTheMonitor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The word the pointer is put on.
const QString kPointedWord = QStringLiteral("swans");

// One reading from the key: the pointer and the monitor, then the lookup in the focused text.
// Whether it reads the focused text from the pointed word on, found from the words under the
// pointer alone: a pointer beside the text (on a blank line, say) is found only by recognising the
// whole strip around it, and may read from a word of a line nearby.
bool readOnce(Setup& s)
{
    const std::optional<ScreenPoint> pointer = s.capture.pointerLocation();
    const auto area = s.capture.windowFrame(ScreenCastCapture::kScreenWindow);
    if (!pointer || !std::holds_alternative<ScreenRect>(area))
        return false;
    TextLookup::Services services { s.ax, nullptr, s.ocr, s.capture, s.workspace, {}, CancellationFlag(), &s.owner };
    TextLookup::Request request { *pointer, std::nullopt, std::nullopt,
        TargetWindow { ScreenCastCapture::kScreenWindow, 0, std::get<ScreenRect>(area) }, {}, Stopwatch(s.clock) };
    const auto outcome = test::awaitTask(TextLookup::extractFromScreen(services, std::move(request)), 60000);
    if (!outcome.finished || outcome.error || outcome.value->payload.blocks.empty()
        || outcome.value->payload.origin != TextOrigin::AccessibilityCursor)
        return false;
    const auto& marks = outcome.value->watch.marks();
    const bool wholeStrip
        = std::ranges::any_of(marks, [](const Stopwatch::Mark& mark) { return mark.label == "strip-words"; });
    return !wholeStrip
        && QString::fromStdU16String(outcome.value->payload.blocks.front().text).startsWith(kPointedWord);
}

// Argument: busy cores (0 or 1).
void BM_ReadingAtThePointer(benchmark::State& state)
{
    Setup& s = *shared();
    readOnce(s); // the session open, as after a first reading
    const bench::BusyProcesses busy(state.range(0) != 0);
    for (auto _ : state) {
        if (!readOnce(s))
            state.SkipWithError("the focused text was not read from the pointed word");
    }
}
BENCHMARK(BM_ReadingAtThePointer)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("busy")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    // The headless sway of the Wayland suite, for this run alone.
    sayloft::test::runInSwayUnlessInOne(argc, argv, SAYLOFT_RUN_IN_SWAY);
    if (!std::getenv("SWAYSOCK"))
        return 1;
    sayloft::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    const sayloft::test::VirtualPointer device;
    if (!device.isReady()) {
        std::fprintf(stderr, "bench_wlroots_screen: no pointer device\n");
        return 1;
    }
    // The window's text on the accessibility bus, for the whole road from the command.
    const sayloft::test::AtSpiTestSession accessibility;
    if (!accessibility.error().isEmpty()) {
        std::fprintf(stderr, "bench_wlroots_screen: %s\n", qPrintable(accessibility.error()));
        return 1;
    }
    QProcessEnvironment environment = accessibility.programEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    sayloft::test::TestProgram window(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(SAYLOFT_WAYLAND_TEXT_WINDOW), QStringLiteral("Editor"), sayloft::kText }, environment);
    if (window.readLine(20000) != QLatin1String("ready")) {
        std::fprintf(stderr, "bench_wlroots_screen: the text window did not show\n");
        return 1;
    }
    auto& s = sayloft::shared();
    s = std::make_unique<sayloft::Setup>();
    s->workspace.addRunning(
        sayloft::ApplicationInfo { sayloft::kEditor, "org.example.Editor", QStringLiteral("Editor"), std::nullopt });
    const std::u16string text = sayloft::kText.toStdU16String();
    s->ax.focusedPID = sayloft::kEditor;
    s->ax.focusedHint = sayloft::AnchorRefinementHint { text, sayloft::ScreenRect(),
        [text](std::int64_t from) -> QCoro::Task<std::vector<sayloft::ReadingBlock>> {
            co_return sayloft::AXTextView::paragraphBlocks(text, from);
        },
        {} };
    // sway gives the window its place in the tile (below its title bar) a moment after it shows, and
    // a pointer put where the window first was lies a line above the word: the place is asked again
    // until a reading there starts at the word.
    const QString placeCommand = QStringLiteral("place %1").arg(sayloft::kText.indexOf(sayloft::kPointedWord) + 2);
    const bool onWord = sayloft::test::AtSpiTestSession::waitUntil(
        [&] {
            const std::optional<sayloft::ScreenPoint> onScreen
                = sayloft::test::placeOnScreen(QStringLiteral("Editor"), window.command(placeCommand));
            return onScreen && sayloft::test::placePointer(*onScreen) && sayloft::readOnce(*s);
        },
        30000);
    if (!onWord) {
        std::fprintf(stderr, "bench_wlroots_screen: the pointer could not be put on the word\n");
        return 1;
    }

    // Last: the whole road from the command.
    sayloft::bench::CommandRoad::registerBenchmark(QStringLiteral(SAYLOFT_PROGRAM), QStringLiteral(SAYLOFT_SENDER));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.reset();
    return 0;
}
