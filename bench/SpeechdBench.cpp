// The desktop's speech service, measured where the user hears it: a private PulseAudio server with a
// null sink and a private Speech Dispatcher (espeak-ng's module, and Festival's when a Festival server
// starts) playing to it. "First sound" is the time from handing a message to the service to the first
// sounding frame recorded at the sink; "stop" is the time from cancelling a message being heard to the
// last sounding frame at the sink. Both include the recorder's 20 ms latency.

#include "ChildProcess.h"
#include "PulseAudioServer.h"
#include "SpeechBenchSupport.h"
#include "SpeechDispatcherServer.h"
#include "TestEnvironment.h"
#include "speech/SpeechMarkup.h"
#include "speech/SpeechdService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace sayloft {
namespace {

using test::PulseAudioServer;
using test::SpeechDispatcherServer;
using bench::Milliseconds;

constexpr int kRuns = 10;
constexpr int kSampleRate = 24000; // the recorder's
constexpr char16_t kSentence[] = u"Reading aloud starts here and goes on through the whole paragraph.";

PulseAudioServer* g_pulse = nullptr;
SpeechDispatcherServer* g_service = nullptr;

// The frames of a recording so far, and the index of its first (or last) sounding frame.
std::vector<float> frames(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<float> result;
    float frame = 0.0f;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame))
        result.push_back(frame);
    return result;
}

std::optional<std::size_t> firstSounding(const std::vector<float>& samples, std::size_t from)
{
    for (std::size_t i = from; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 0.01f)
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> lastSounding(const std::vector<float>& samples)
{
    for (std::size_t i = samples.size(); i > 0; --i) {
        if (std::fabs(samples[i - 1]) > 0.01f)
            return i - 1;
    }
    return std::nullopt;
}

struct Connection
{
    SpeechdService service;
    std::vector<ServiceEvent> events;

    Connection()
        : service([] {
            SpeechdService::Options options;
            options.socketPath = g_service->socketPath().string();
            options.autospawn = false;
            return options;
        }())
    {
        QObject::connect(&service, &SpeechService::eventArrived, [this](const ServiceEvent& e) { events.push_back(e); });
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

// Message handed over → first sounding frame at the sink, per module; the message is then stopped.
void BM_SpeechdToFirstSound(benchmark::State& state, const std::string& module)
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
    std::vector<double> times;
    for (auto _ : state) {
        QTest::qWait(300);
        const std::size_t before = frames(recording).size();
        const auto start = std::chrono::steady_clock::now();
        const auto id = connection.service.say({ module, voice->name, {}, 0, SpeechMarkup(kSentence).ssml() });
        std::optional<std::chrono::steady_clock::time_point> heard;
        (void)QTest::qWaitFor(
            [&] {
                if (firstSounding(frames(recording), before))
                    heard = std::chrono::steady_clock::now();
                return heard.has_value();
            },
            30000);
        const double elapsed = heard ? Milliseconds(*heard - start).count() : 30000.0;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
        connection.service.cancelAll();
        (void)id;
    }
    state.counters["first_sound_median_ms"] = bench::median(times);
}

// Cancel while a message is heard → the last sounding frame at the sink.
void BM_SpeechdStopSilences(benchmark::State& state)
{
    Connection connection;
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
        const std::size_t before = frames(recording).size();
        connection.service.say({ "espeak-ng", voice->name, {}, 0, SpeechMarkup(kSentence).ssml() });
        (void)QTest::qWaitFor([&] { return frames(recording).size() > before && firstSounding(frames(recording), before); },
            30000);
        QTest::qWait(400); // well into the sentence
        const std::size_t atStop = frames(recording).size();
        connection.service.cancelAll();
        QTest::qWait(600);
        const std::vector<float> after = frames(recording);
        const auto last = lastSounding(after);
        const double elapsed = last && *last > atStop ? (*last - atStop) * 1000.0 / kSampleRate : 0.0;
        times.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000.0);
    }
    state.counters["stop_median_ms"] = bench::median(times);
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
    benchmark::RegisterBenchmark("BM_SpeechdToFirstSound/espeak-ng", BM_SpeechdToFirstSound, std::string("espeak-ng"))
        ->UseManualTime()
        ->Iterations(kRuns)
        ->Unit(benchmark::kMillisecond);
    if (service.hasFestival()) {
        benchmark::RegisterBenchmark("BM_SpeechdToFirstSound/festival", BM_SpeechdToFirstSound, std::string("festival"))
            ->UseManualTime()
            ->Iterations(kRuns)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_SpeechdStopSilences", BM_SpeechdStopSilences)
        ->UseManualTime()
        ->Iterations(kRuns)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
