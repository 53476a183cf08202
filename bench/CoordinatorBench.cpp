// How soon a voice preview is heard: from previewVoice() on the coordinator to the first non-silent
// frame at the output (a double that plays as fast as it is given), with the real espeak-ng and the
// synthesizer's worker idle; next to speak() of the same sample on the system speech engine alone,
// and the difference of the two medians (the coordinator's share), in milliseconds.
#include "Calendar.h"
#include "Clock.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakeSystemSounds.h"
#include "ax/FakeAccessibilityBackend.h"
#include "ax/FakeAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "coordinator/AppCoordinator.h"
#include "defaults/FakeDefaults.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "keychain/FakeKeychain.h"
#include "log/FakeLogger.h"
#include "ocr/FakeTextRecognizer.h"
#include "settings/ReadingSettings.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/SystemSpeechEngine.h"
#include "workspace/FakeWorkspace.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace sayloft {
namespace {

using WallClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 40;
// What previewVoice() says with no voice given at the normal pace.
const std::u16string kSample = u"This is how the selected voice sounds at the normal speed.";

std::vector<std::string> english()
{
    return { "en-US" };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Waits until the synthesizer's worker has done everything asked of it before.
void waitForIdleWorker(SpeechSynthesizer& synth)
{
    bool done = false;
    QObject context;
    synth.render({ u" ", std::nullopt, 0.5f }, &context, [&](SynthesisChunk chunk) { done = done || chunk.isLast; });
    while (!done)
        QCoreApplication::processEvents();
}

// Runs the event loop until a frame after `from` sounds; the milliseconds since `start`.
double waitForSound(const FakeAudioOutput& output, std::size_t from, WallClock::time_point start)
{
    std::size_t checked = from;
    for (;;) {
        QCoreApplication::processEvents();
        const std::vector<float>& played = output.output();
        if (std::any_of(played.begin() + static_cast<std::ptrdiff_t>(checked), played.end(),
                [](float s) { return std::fabs(s) > 1e-4f; }))
            return Milliseconds(WallClock::now() - start).count();
        checked = played.size();
    }
}

class NullDelegate final : public SpeechSynthesizerDelegate
{
public:
    void speechDidStart(const std::string&) override { }
    void speechDidFinish(const std::string&) override { }
    void speechDidCancel(const std::string&) override { }
    void speechWillSpeak(const std::string&, Utf16Range) override { }
};

// The coordinator on the real synthesizer; every other port is a double that stays out of the way.
struct PreviewRig
{
    EspeakSynthesizer synth { english };
    SteadyClock clock;
    FakeAudioOutput output { clock };
    QTemporaryDir folder;
    FakeDefaults defaults { folder.path().toStdString() };
    FakeKeychain keychain;
    FakeWorkspace workspace;
    FakeWindowCapture capture;
    FakeTextRecognizer recognizer;
    ManualClock axClock;
    FakeAccessibilityBackend accessibility { axClock };
    FakeAccessibilityPermission permission;
    FakeGlobalHotkeys hotkeys;
    FakeSystemSounds sounds;
    FakeLogger logger;
    LocalCalendar calendar;
    TimerScheduler scheduler;
    QNetworkAccessManager network;
    HttpClient http { network };
    ReadingSettings settings { defaults };
    std::unique_ptr<AppCoordinator> coordinator;

    PreviewRig()
    {
        output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
        coordinator = std::make_unique<AppCoordinator>(settings,
            CoordinatorPorts { .defaults = defaults,
                .keychain = keychain,
                .workspace = workspace,
                .capture = capture,
                .recognizer = recognizer,
                .accessibility = accessibility,
                .accessibilityPermission = permission,
                .hotkeys = hotkeys,
                .synthesizer = synth,
                .audio = output,
                .sounds = sounds,
                .logger = logger,
                .clock = clock,
                .calendar = calendar,
                .currentDate = [] { return 800000000.0; },
                .scheduler = scheduler,
                .http = http,
                .service = {},
                .preferredLanguages = english });
    }
};

double g_speakMedian = 0.0;

void BM_SpeakSampleToFirstSound(benchmark::State& state)
{
    EspeakSynthesizer synth(english);
    SteadyClock clock;
    FakeAudioOutput output(clock);
    output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
    SystemSpeechEngine engine(synth, output, english);
    NullDelegate delegate;
    engine.setDelegate(&delegate);
    waitForIdleWorker(synth);

    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        const std::size_t before = output.output().size();
        const auto start = WallClock::now();
        engine.speak(std::to_string(n++), kSample, std::nullopt, 0.5f);
        const double elapsed = waitForSound(output, before, start);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        engine.stopImmediately();
        waitForIdleWorker(synth);
    }
    g_speakMedian = median(times);
    state.counters["speak_median_ms"] = g_speakMedian;
}
BENCHMARK(BM_SpeakSampleToFirstSound)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void BM_PreviewToFirstSound(benchmark::State& state)
{
    PreviewRig rig;
    waitForIdleWorker(rig.synth);
    std::vector<double> times;
    for (auto _ : state) {
        const std::size_t before = rig.output.output().size();
        const auto start = WallClock::now();
        rig.coordinator->previewVoice(std::nullopt);
        const double elapsed = waitForSound(rig.output, before, start);
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        rig.coordinator->session().stop();
        waitForIdleWorker(rig.synth);
    }
    const double preview = median(times);
    state.counters["preview_median_ms"] = preview;
    state.counters["over_speak_ms"] = preview - g_speakMedian;
}
BENCHMARK(BM_PreviewToFirstSound)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // posted chunks and completions need an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
