// The desktop's speech service, measured where the user hears it: a private PulseAudio server with a
// null sink and a private Speech Dispatcher (espeak-ng's module, and Festival's when a Festival server
// starts) playing to it. "First sound" is the time from handing a message to the service to the first
// sounding frame at the sink; "stop" is the time from cancelling a message being heard to the last
// sounding frame at the sink, with the service's streams muted at the stop as the program does, and
// without ("service_only": until the service itself has gone quiet). The recorder hands over the
// sink's frames in blocks (20 ms), so frames are timed against the moment a block arrives rather than
// the moment they are read: neither figure includes the recorder's own delay.

#include "BusyProcesses.h"
#include "ChildProcess.h"
#include "Clock.h"
#include "PulseAudioServer.h"
#include "SinkRecording.h"
#include "SpeechBenchSupport.h"
#include "SpeechDispatcherServer.h"
#include "TestEnvironment.h"
#include "audio/PulseAudioStreamMuter.h"
#include "speech/SpeechMarkup.h"
#include "speech/SpeechdService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

namespace sayloft {
namespace {

using bench::firstSounding;
using bench::lastSounding;
using bench::Milliseconds;
using bench::SinkClock;
using bench::WallClock;
using test::PulseAudioServer;
using test::SpeechDispatcherServer;

constexpr int kRuns = 10;
constexpr char16_t kSentence[] = u"Reading aloud starts here and goes on through the whole paragraph.";

PulseAudioServer* g_pulse = nullptr;
SpeechDispatcherServer* g_service = nullptr;

// Whether a stop mutes the service's streams at the sound server, as the program does.
enum class Muting { AtTheSoundServer, ServiceOnly };

struct Connection
{
    SteadyClock clock;
    PulseAudioStreamMuter muter;
    SpeechdService service;
    std::vector<ServiceEvent> events;

    explicit Connection(Muting muting = Muting::AtTheSoundServer)
        : service(
            [] {
                SpeechdService::Options options;
                options.socketPath = g_service->socketPath().string();
                options.autospawn = false;
                return options;
            }(),
            clock, muting == Muting::AtTheSoundServer ? &muter : nullptr)
    {
        QObject::connect(
            &service, &SpeechService::eventArrived, [this](const ServiceEvent& e) { events.push_back(e); });
        service.connectToService();
        (void)QTest::qWaitFor([&] { return service.state() != SpeechServiceState::Starting; }, 30000);
    }
    std::optional<ServiceVoice> voice(const std::string& module) const
    {
        for (const ServiceVoice& voice : service.voices()) {
            if (voice.module == module && voice.language.starts_with("en"))
                return voice;
        }
        return std::nullopt;
    }
    bool ended(SpeechService::MessageId id) const
    {
        return std::any_of(events.begin(), events.end(), [&](const ServiceEvent& e) {
            return e.message == id && e.kind != ServiceEvent::Kind::Begin && e.kind != ServiceEvent::Kind::Mark;
        });
    }
};

// Message handed over → first sounding frame at the sink, per module, quiet or beside one busy
// process per core; the message is then stopped.
void BM_SpeechdToFirstSound(benchmark::State& state, const std::string& module, bool busy)
{
    Connection connection;
    const auto voice = connection.voice(module);
    if (!voice) {
        state.SkipWithError(("no voice of " + module).c_str());
        return;
    }
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = g_pulse->record(recording);
    QTest::qWait(300); // the recorder's stream settles
    // Once before measuring: the module's first message loads its voice.
    const auto warm = connection.service.say({ module, voice->name, {}, 0, SpeechMarkup(u"Ready.").ssml() });
    (void)QTest::qWaitFor([&] { return connection.ended(warm); }, 30000);
    const bench::BusyProcesses busyProcesses(busy);
    std::vector<double> times;
    for (auto _ : state) {
        QTest::qWait(300);
        const SinkClock sink(recording);
        const auto start = WallClock::now();
        connection.service.say({ module, voice->name, {}, 0, SpeechMarkup(kSentence).ssml() });
        std::optional<std::size_t> heard;
        (void)QTest::qWaitFor(
            [&] {
                heard = firstSounding(bench::recordedFrames(recording), sink.frame());
                return heard.has_value();
            },
            30000);
        const double elapsed = heard ? Milliseconds(sink.timeOf(*heard) - start).count() : 30000.0;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        connection.service.cancelAll();
    }
    state.counters["first_sound_median_ms"] = bench::median(times);
}

// How a reading is stopped while the service speaks one of its sentences.
enum class StopMoment {
    // Nothing else is on its way to the service.
    WhileHeard,
    // The reading has just handed over its next sentence, as it does while one is heard.
    RightAfterHandingOver,
};

// Cancel while a message is heard → the last sounding frame at the sink.
void BM_SpeechdStopSilences(benchmark::State& state, StopMoment moment, Muting muting)
{
    Connection connection(muting);
    const auto voice = connection.voice("espeak-ng");
    if (!voice) {
        state.SkipWithError("no voice of espeak-ng");
        return;
    }
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = g_pulse->record(recording);
    QTest::qWait(300);
    std::vector<double> times;
    for (auto _ : state) {
        QTest::qWait(300);
        const std::size_t before = bench::recordedFrameCount(recording);
        connection.service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kSentence).ssml() });
        (void)QTest::qWaitFor([&] { return firstSounding(bench::recordedFrames(recording), before).has_value(); }, 30000);
        QTest::qWait(400); // well into the sentence
        const SinkClock sink(recording);
        if (moment == StopMoment::RightAfterHandingOver)
            connection.service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kSentence).ssml() });
        const auto stop = WallClock::now();
        connection.service.cancelAll();
        QTest::qWait(600);
        const auto last = lastSounding(bench::recordedFrames(recording));
        const double elapsed
            = last && sink.timeOf(*last) > stop ? Milliseconds(sink.timeOf(*last) - stop).count() : 0.0;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["stop_median_ms"] = bench::median(times);
    state.counters["stop_max_ms"] = times.empty() ? 0.0 : *std::max_element(times.begin(), times.end());
}

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    using namespace sayloft;
    test::prepareTestEnvironment();
    PulseAudioServer pulse;
    if (!pulse.isRunning()) {
        std::fprintf(stderr, "bench_speechd: PulseAudio could not start\n");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", pulse.runtimeDir().c_str(), 1);
    unsetenv("PULSE_SERVER");
    SpeechDispatcherServer service(pulse.runtimeDir(), SpeechDispatcherServer::Festival::IfAvailable);
    if (!service.isRunning()) {
        std::fprintf(stderr, "bench_speechd: Speech Dispatcher could not start:\n%s\n", service.log().c_str());
        return 1;
    }
    g_pulse = &pulse;
    g_service = &service;
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark(
        "BM_SpeechdToFirstSound/espeak-ng", BM_SpeechdToFirstSound, std::string("espeak-ng"), false)
        ->UseManualTime()
        ->Iterations(kRuns)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_SpeechdToFirstSound/espeak-ng/busy", BM_SpeechdToFirstSound, std::string("espeak-ng"), true)
        ->UseManualTime()
        ->Iterations(kRuns)
        ->Unit(benchmark::kMillisecond);
    if (service.hasFestival()) {
        benchmark::RegisterBenchmark(
            "BM_SpeechdToFirstSound/festival", BM_SpeechdToFirstSound, std::string("festival"), false)
            ->UseManualTime()
            ->Iterations(kRuns)
            ->Unit(benchmark::kMillisecond);
    }
    const std::pair<const char*, StopMoment> moments[]
        = { { "while_heard", StopMoment::WhileHeard }, { "after_handing_over", StopMoment::RightAfterHandingOver } };
    const std::pair<const char*, Muting> mutings[]
        = { { "", Muting::AtTheSoundServer }, { "/service_only", Muting::ServiceOnly } };
    for (const auto& [muting, how] : mutings) {
        for (const auto& [moment, when] : moments) {
            benchmark::RegisterBenchmark(
                (std::string("BM_SpeechdStopSilences/") + moment + muting).c_str(), BM_SpeechdStopSilences, when, how)
                ->UseManualTime()
                ->Iterations(kRuns)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
