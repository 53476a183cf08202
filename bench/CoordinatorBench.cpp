// How soon a voice preview is heard: from previewVoice() on the coordinator to the first non-silent
// frame at the output (a double that plays as fast as it is given), with the real espeak-ng and the
// synthesizer's worker idle; next to speak() of the same sample on the system speech engine alone,
// and the difference of the two medians (the coordinator's share), in milliseconds.
#include "Calendar.h"
#include "Clock.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakePreviewPlayer.h"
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

#include "SpeechBenchSupport.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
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

// The coordinator on the real synthesizer; every other port is a double that stays out of the way.
struct PreviewRig
{
    EspeakSynthesizer synth { english };
    SteadyClock clock;
    FakeAudioOutput output { clock };
    FakeAudioOutput onlineOutput { clock };
    FakePreviewPlayer previewPlayer;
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
                .onlineAudio = onlineOutput,
                .previewPlayer = previewPlayer,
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

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    return sayloft::bench::runWithEventLoop(argc, argv);
}
