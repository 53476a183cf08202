// How soon a voice preview is heard: from previewVoice() on the coordinator to the first non-silent
// frame at the output (a double that plays as fast as it is given), with the real espeak-ng and the
// synthesizer's worker idle; next to speak() of the same sample on the system speech engine alone,
// and the difference of the two medians (the coordinator's share), in milliseconds.
#include "Clock.h"
#include "EspeakCoordinator.h"
#include "ax/FakeAccessibilityBackend.h"
#include "ax/FakeAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "speech/SystemSpeechEngine.h"
#include "workspace/FakeWorkspace.h"

#include "SpeechBenchSupport.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace sayloft {
namespace {

constexpr int kRuns = 40;
// What previewVoice() says with no voice given at the normal pace.
const std::u16string kSample = u"This is how the selected voice sounds at the normal speed.";

std::vector<std::string> english()
{
    return { "en-US" };
}

// The desktop ports of the preview: doubles that stay out of the way.
struct FakeDesktop
{
    FakeWorkspace workspace;
    FakeWindowCapture capture;
    ManualClock axClock;
    FakeAccessibilityBackend accessibility { axClock };
    FakeAccessibilityPermission permission;
};

// The coordinator on the real synthesizer.
struct PreviewRig : FakeDesktop, test::EspeakCoordinator
{
    PreviewRig()
        : EspeakCoordinator({ workspace, capture, accessibility, permission })
    {
    }
};

// speak() of the sample on a system speech engine of its own (same synthesizer): the median of
// kRuns, in milliseconds.
double speakSampleMedian(SpeechSynthesizer& synth)
{
    SteadyClock clock;
    FakeAudioOutput output(clock);
    output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
    SystemSpeechEngine engine(synth, output, english);
    bench::SilentDelegate delegate;
    engine.setDelegate(&delegate);
    bench::waitForIdleWorker(synth);
    std::vector<double> times;
    for (int n = 0; n < kRuns; ++n) {
        const std::size_t before = output.output().size();
        const auto start = bench::WallClock::now();
        engine.speak(std::to_string(n), kSample, std::nullopt, 0.5f);
        times.push_back(bench::millisecondsToFirstSound(output, before, start));
        engine.stopImmediately();
        bench::waitForIdleWorker(synth);
    }
    return bench::median(times);
}

void BM_PreviewToFirstSound(benchmark::State& state)
{
    PreviewRig rig;
    const double speak = speakSampleMedian(rig.synth);
    std::vector<double> times;
    for (auto _ : state) {
        const std::size_t before = rig.output.output().size();
        const auto start = bench::WallClock::now();
        rig.coordinator->previewVoice(std::nullopt);
        const double elapsed = bench::millisecondsToFirstSound(rig.output, before, start);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        rig.coordinator->session().stop();
        bench::waitForIdleWorker(rig.synth);
    }
    const double preview = bench::median(times);
    state.counters["preview_median_ms"] = preview;
    state.counters["speak_median_ms"] = speak;
    state.counters["over_speak_ms"] = preview - speak;
}
BENCHMARK(BM_PreviewToFirstSound)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// A reading request over the editor fixture (pid 100, window (0, 0, 1000, 800)) at "This is a test.".
constexpr ScreenPoint kOnText { 235, 110 };

struct ReadingRig : PreviewRig
{
    ReadingRig()
    {
        accessibility.loadFile(test::fixturePath("ax/reading-text-editor.json"));
        permission.setEnabled(true);
        capture.setWindows(
            { WindowListEntry { 7, 100, ScreenRect(0, 0, 1000, 800), WindowLayer::Normal, std::nullopt } });
        workspace.addRunning(ApplicationInfo { 100, "com.example.Editor", QStringLiteral("Editor"), std::nullopt });
    }

    // Runs the event loop until the request's lookup and reading task have ended.
    void settle()
    {
        while (coordinator->runningTasks() > 0)
            QCoreApplication::processEvents();
    }
    void stop()
    {
        coordinator->session().stop();
        bench::waitForIdleWorker(synth);
    }
};

// From the confirmed hold (the gate opening, the text already found) to the first sound.
void BM_GateToFirstSound(benchmark::State& state)
{
    ReadingRig rig;
    bench::waitForIdleWorker(rig.synth);
    std::vector<double> times;
    for (auto _ : state) {
        rig.coordinator->activate(kOnText, true);
        rig.settle();
        const std::size_t before = rig.output.output().size();
        const auto start = bench::WallClock::now();
        rig.coordinator->openSpeechGate();
        const double elapsed = bench::millisecondsToFirstSound(rig.output, before, start);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        rig.stop();
    }
    state.counters["gate_to_sound_median_ms"] = bench::median(times);
}
BENCHMARK(BM_GateToFirstSound)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// The coordinator's own work in activate(): everything on the main thread up to handing the lookup
// to the extractors' queues, without the extractors' work.
void BM_ActivateOwnWork(benchmark::State& state)
{
    ReadingRig rig;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = bench::WallClock::now();
        rig.coordinator->activate(kOnText, true);
        const double elapsed = bench::Milliseconds(bench::WallClock::now() - start).count();
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        rig.settle();
        rig.stop();
    }
    state.counters["activate_median_ms"] = bench::median(times);
}
BENCHMARK(BM_ActivateOwnWork)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    return sayloft::bench::runWithEventLoop(argc, argv);
}
