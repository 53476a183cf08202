// The text lookup of one reading request, end to end:
// - the overlap of the early quick read with the selection observation, each delayed 50 ms in an
//   in-memory application: the lookup should take the larger wait, not the sum;
// - the accessible text of our Qt test window on a private accessibility bus, against the quick
//   read at the pointer alone (counter "ratio");
// - a 1000 × 1200 window of rendered text that exposes no text, read by Tesseract, against the
//   recognition of its first band alone (counter "ratio").
// Runs itself under dbus-run-session when no private bus was given, on a private X server.
#include "AsyncTestSupport.h"
#include "AtSpiTestSession.h"
#include "Clock.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"
#include "XvfbServer.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "ax/FakeAccessibilityBackend.h"
#include "capture/X11WindowCapture.h"
#include "coordinator/AccessibilityLookupExtractor.h"
#include "coordinator/RealTextLookup.h"
#include "coordinator/TextLookup.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/AccessibilityExtractor.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/RenderedPage.h"
#include "ocr/TesseractRecognizer.h"
#include "workspace/FakeWorkspace.h"
#include "workspace/XdgWorkspace.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sayloft {
namespace {

using Seconds = std::chrono::duration<double>;

// An in-memory application whose answers take real time: the selected text (asked once by the
// selection observation) and the character at a position (asked once by the quick read of the
// text view at the pointer) each keep the asking thread 50 ms.
class SlowBackend final : public AccessibilityBackend
{
public:
    static constexpr auto kDelay = std::chrono::milliseconds(50);

    explicit SlowBackend(std::string_view json)
    {
        if (const auto error = m_inner.loadJson(json))
            std::fprintf(stderr, "bench_text_lookup: %s\n", error->c_str());
    }

    AXElement applicationElement(std::int32_t pid) override { return rebind(m_inner.applicationElement(pid)); }
    AXResult<AXValue> attribute(AXNodeId node, std::string_view name) override
    {
        if (name == "AXSelectedText")
            std::this_thread::sleep_for(kDelay);
        return rebind(m_inner.attribute(node, name));
    }
    AXResult<std::vector<AXResult<AXValue>>> attributes(AXNodeId node, const std::vector<std::string>& names) override
    {
        const auto values = m_inner.attributes(node, names);
        if (!values.ok())
            return values;
        std::vector<AXResult<AXValue>> rebound;
        for (const auto& value : values.value())
            rebound.push_back(rebind(value));
        return rebound;
    }
    AXResult<std::vector<std::string>> attributeNames(AXNodeId node) override { return m_inner.attributeNames(node); }
    AXResult<std::vector<std::string>> parameterizedAttributeNames(AXNodeId node) override
    {
        return m_inner.parameterizedAttributeNames(node);
    }
    AXResult<AXValue> parameterizedAttribute(AXNodeId node, std::string_view name, const AXValue& parameter) override
    {
        if (name == "AXRangeForPosition")
            std::this_thread::sleep_for(kDelay);
        return rebind(m_inner.parameterizedAttribute(node, name, parameter));
    }
    AXError setAttribute(AXNodeId node, std::string_view name, const AXValue& value) override
    {
        return m_inner.setAttribute(node, name, value);
    }
    AXResult<AXElement> elementAtPosition(AXNodeId node, ScreenPoint point) override
    {
        const auto hit = m_inner.elementAtPosition(node, point);
        if (!hit.ok())
            return hit;
        return rebind(hit.value());
    }
    AXResult<std::int32_t> pid(AXNodeId node) override { return m_inner.pid(node); }
    void setMessagingTimeout(AXNodeId node, double seconds) override { m_inner.setMessagingTimeout(node, seconds); }

private:
    // Elements handed out name this backend, so that every request comes back here.
    AXElement rebind(const AXElement& element) { return element.isNull() ? element : AXElement(this, element.node()); }
    AXResult<AXValue> rebind(AXResult<AXValue> result)
    {
        if (!result.ok())
            return result;
        if (const AXElement* element = result.value().as<AXElement>())
            return AXValue(rebind(*element));
        if (const AXValue::List* list = result.value().as<AXValue::List>()) {
            AXValue::List rebound;
            for (const AXValue& item : *list)
                rebound.push_back(item.as<AXElement>() ? AXValue(rebind(*item.as<AXElement>())) : item);
            return AXValue(std::move(rebound));
        }
        return result;
    }

    ManualClock m_clock;
    FakeAccessibilityBackend m_inner { m_clock };
};

// An editor with nothing selected: the lookup reads at the pointer, after the selection.
constexpr std::string_view kEditor = R"({ "applications": [ { "pid": 300, "focused": "text", "children": [
    { "role": "AXWindow", "frame": [0, 0, 800, 600], "children": [
        { "id": "text", "role": "AXTextArea", "frame": [100, 100, 600, 400],
          "value": "First paragraph of the document.\n\nSecond paragraph goes on here.\n",
          "text": { "grid": { "charWidth": 10, "lineHeight": 20 } }, "selection": [0, 0] } ] } ] } ] })";

// The task's value; nothing when it failed or did not end within a minute.
template <typename T> std::optional<T> outcome(QCoro::Task<T> task)
{
    auto ended = test::awaitTask(std::move(task), 60000);
    if (!ended.value)
        return std::nullopt;
    return std::move(*ended.value);
}

// The middle of the measured times, in milliseconds: the machine's other work moves single runs a lot.
double medianMs(std::vector<double> seconds)
{
    if (seconds.empty())
        return 0;
    std::sort(seconds.begin(), seconds.end());
    return 1000 * seconds[seconds.size() / 2];
}

struct Setup
{
    // Everything on screen and on the bus.
    test::AtSpiTestSession session;
    std::unique_ptr<test::TestProgram> qtWindow;
    ScreenPoint qtPoint;
    std::unique_ptr<test::TestDisplay> display;
    test::RenderedPage page;
    ScreenPoint pagePoint;
};

std::unique_ptr<Setup>& sharedSetup()
{
    static std::unique_ptr<Setup> s;
    return s;
}

// The lookup of a reading request whose window was found before it started (finding the window is
// not part of the lookup); its result, or nothing when it failed.
std::optional<LookupResult> run(
    test::RealTextLookup& lookup, ScreenPoint point, std::optional<std::int32_t> frontPID, TargetWindow window)
{
    return std::move(lookup.run(point, frontPID, window).value);
}

void BM_LookupOverlapsTheEarlyReadAndTheSelection(benchmark::State& state)
{
    SlowBackend backend(kEditor);
    FakeWorkspace workspace;
    workspace.addRunning(ApplicationInfo { 300, "com.example.Editor", "Editor", std::nullopt });
    test::RealTextLookup lookup(backend, workspace);
    const ScreenPoint point { 115, 110 };
    const TargetWindow window { 1, 300, ScreenRect(0, 0, 800, 600) };
    bool read = false;
    for (auto _ : state) {
        TextLookup::Request request { point, 300, "com.example.Editor", window, {}, Stopwatch(lookup.clock) };
        const auto result = outcome(TextLookup::extract(lookup.services(), std::move(request)));
        read = result && result->payload.origin == TextOrigin::AccessibilityCursor;
    }
    if (!read)
        state.SkipWithError("the lookup did not read at the pointer");
    state.counters["each_wait_ms"] = 50;
}
BENCHMARK(BM_LookupOverlapsTheEarlyReadAndTheSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

// Argument 0: Sayloft is frontmost, the selection is not observed. Argument 1: the window's
// application is frontmost with its text edit focused, and its selection is observed while the
// quick read runs; the lookup waits for the longer of the two (counter "observation_median_ms":
// the observation alone).
void BM_LookupOfAccessibleTextOverTheBus(benchmark::State& state)
{
    Setup& s = *sharedSetup();
    const bool observed = state.range(0) == 1;
    AtSpiAccessibilityBackend backend;
    XdgWorkspace workspace;
    test::RealTextLookup lookup(backend, workspace);
    const auto pid = std::int32_t(s.qtWindow->pid());
    const TargetWindow window = *WindowLocator::window(lookup.capture, s.qtPoint);
    const auto folder = workspace.runningApplication(pid)->bundleFolder;
    AccessibilityExtractor& alone = lookup.cursorExtractor;
    const auto quickRead = [&] {
        auto work = [&alone, pid, &s, folder] { return alone.extractAtCursor(pid, s.qtPoint, folder, true); };
        return outcome(alone.run(std::move(work)));
    };
    for (int i = 0; i < 3; ++i) { // roles and interfaces learnt, as in a running program
        quickRead();
        run(lookup, s.qtPoint, observed ? std::optional(pid) : std::nullopt, window);
    }
    AccessibilityExtractor& observer = lookup.selectionExtractor;
    const auto observeAlone = [&observer, pid, &s] {
        auto work = [&observer, pid, &s] { return observer.observeSelection(pid, s.qtPoint); };
        return outcome(observer.run(std::move(work)));
    };
    std::vector<double> quick;
    std::vector<double> observation;
    std::vector<double> whole;
    bool read = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = run(lookup, s.qtPoint, observed ? std::optional(pid) : std::nullopt, window);
        whole.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
        read = result && result->payload.origin == TextOrigin::AccessibilityCursor;
        state.PauseTiming();
        const auto aloneStart = std::chrono::steady_clock::now();
        quickRead();
        quick.push_back(Seconds(std::chrono::steady_clock::now() - aloneStart).count());
        if (observed) {
            const auto observeStart = std::chrono::steady_clock::now();
            observeAlone();
            observation.push_back(Seconds(std::chrono::steady_clock::now() - observeStart).count());
        }
        state.ResumeTiming();
    }
    if (!read)
        state.SkipWithError("the lookup did not read the accessible text");
    state.counters["lookup_median_ms"] = medianMs(whole);
    state.counters["quick_read_median_ms"] = medianMs(quick);
    if (observed)
        state.counters["observation_median_ms"] = medianMs(observation);
    state.counters["ratio"] = medianMs(whole) / medianMs(quick);
}
BENCHMARK(BM_LookupOfAccessibleTextOverTheBus)
    ->ArgName("selection_observed")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

void BM_LookupOfAWindowWithoutAccessibleText(benchmark::State& state)
{
    Setup& s = *sharedSetup();
    AtSpiAccessibilityBackend backend;
    FakeWorkspace workspace;
    test::RealTextLookup lookup(backend, workspace);
    const TargetWindow window = *WindowLocator::window(lookup.capture, s.pagePoint);
    const ScreenRect band = *WindowRecognition::regions(window.bounds, s.pagePoint).band;
    std::vector<double> bandAlone;
    std::vector<double> whole;
    bool read = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = run(lookup, s.pagePoint, std::nullopt, window);
        whole.push_back(Seconds(std::chrono::steady_clock::now() - start).count());
        read = result && result->payload.origin == TextOrigin::LocalOCR && result->continuation;
        state.PauseTiming();
        const auto aloneStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(QCoro::waitFor(lookup.ocr.recognize(window, band, false)));
        bandAlone.push_back(Seconds(std::chrono::steady_clock::now() - aloneStart).count());
        state.ResumeTiming();
    }
    if (!read)
        state.SkipWithError("the lookup did not read the band");
    state.counters["lookup_median_ms"] = medianMs(whole);
    state.counters["band_alone_median_ms"] = medianMs(bandAlone);
    state.counters["ratio"] = medianMs(whole) / medianMs(bandAlone);
}
BENCHMARK(BM_LookupOfAWindowWithoutAccessibleText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    if (!sayloft::test::runUnderPrivateSessionBus(argc, argv, "SAYLOFT_LOOKUP_BENCH_SESSION"))
        return 1;
    sayloft::test::prepareTestEnvironment();
    sayloft::test::XvfbServer server("2400x1280x24");
    if (!server.becomeDisplay("bench_text_lookup")) {
        return 1;
    }
    QApplication app(argc, argv);
    auto& s = sayloft::sharedSetup();
    s = std::make_unique<sayloft::Setup>();
    if (!s->session.error().isEmpty()) {
        std::fprintf(stderr, "bench_text_lookup: %s\n", qPrintable(s->session.error()));
        return 1;
    }
    // The Qt window at the top left, the page of text to the right of it.
    s->qtWindow = s->session.startQtWindow();
    if (!s->qtWindow) {
        std::fprintf(stderr, "bench_text_lookup: the test window did not start\n");
        return 1;
    }
    // The text edit holds the focus, as the widget of the frontmost application that the user works in.
    s->qtWindow->command(QStringLiteral("focus textEdit"));
    s->qtPoint = s->qtWindow->pointAt(QStringLiteral("textEdit"), 9).value_or(sayloft::ScreenPoint {});

    const QStringList paragraphs = sayloft::test::readParagraphs(
        QString::fromStdString(sayloft::test::fixturePath("ocr-images/paragraphs.txt").string()));
    s->page = sayloft::test::renderPage(paragraphs, sayloft::test::PageLayout::sized(1000, 1200, 16, 40));
    s->display = std::make_unique<sayloft::test::TestDisplay>(server.displayName());
    const double left = 1300;
    s->display->createWindow(sayloft::ScreenRect(left, 0, 1000, 1200), s->page.image);
    s->display->sync();
    // The pointer on a line of text near y 400 (ink at the line's first letters).
    const QImage image = s->page.image.convertToFormat(QImage::Format_RGB32);
    int row = 400;
    while (row < 460 && qGray(image.pixel(45, row)) > 128 && qGray(image.pixel(50, row)) > 128
        && qGray(image.pixel(55, row)) > 128)
        ++row;
    s->pagePoint = { left + 60, double(row) };

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    s.reset();
    return 0;
}
