// The online voice against the fake server on 127.0.0.1: how soon the first streamed audio reaches
// the output, with and without a prefetch, and what cutting a long body into played chunks costs.
#include "Clock.h"
#include "FakeHttpServer.h"
#include "audio/AudioOutput.h"
#include "audio/FakePreviewPlayer.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "log/FakeLogger.h"
#include "settings/ElevenLabsClient.h"
#include "speech/ElevenLabsSpeechEngine.h"
#include "speech/ElevenLabsStreaming.h"
#include "speech/PcmChunker.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;
using Moment = std::chrono::steady_clock::time_point;

constexpr const char* kStreamPath = "/v1/text-to-speech/voice-1/stream";

// An output that notes when the first samples are handed to it and plays everything at once.
class TimingOutput final : public QObject, public AudioOutput
{
public:
    void schedule(AudioBuffer buffer, Completion onPlayedBack) override
    {
        if (!firstFrame && !buffer.samples.empty())
            firstFrame = std::chrono::steady_clock::now();
        if (onPlayedBack)
            QMetaObject::invokeMethod(this, std::move(onPlayedBack), Qt::QueuedConnection);
    }
    void play() override { }
    void pause() override { }
    void stopPlayer() override { }
    void setTempo(double tempo) override { m_tempo = tempo; }
    double tempo() const override { return m_tempo; }
    double playedSeconds() const override { return 0.0; }
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    bool hasDevice() const override { return false; }
    void setOnFailure(Completion) override { }

    std::optional<Moment> firstFrame;

private:
    double m_tempo = 1.0;
    bool m_running = false;
};

class NullDelegate final : public SpeechSynthesizerDelegate
{
public:
    void speechDidStart(const std::string&) override { }
    void speechDidFinish(const std::string&) override { }
    void speechDidCancel(const std::string&) override { }
    void speechWillSpeak(const std::string&, Utf16Range) override { }
};

struct Setup
{
    Setup()
    {
        engine.setConfig([] {
            return ElevenLabsConfig { ElevenLabsRoute::ownKey(QStringLiteral("sk-key")), QStringLiteral("voice-1"),
                QStringLiteral("eleven_flash_v2_5"), PacePreset::Normal };
        });
        engine.setDelegate(&delegate);
    }

    // Runs the event loop until `done` holds, for five seconds at most.
    static bool waitFor(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return done();
    }

    FakeHttpServer server;
    QNetworkAccessManager manager;
    HttpClient http { manager };
    ElevenLabsClient account { http, QUrl(QString::fromStdString(server.baseUrl())) };
    SteadyClock clock;
    TimerScheduler scheduler;
    FakeLogger logger;
    ElevenLabsStreaming streaming { http, account, clock, logger };
    TimingOutput output;
    FakePreviewPlayer previews;
    NullDelegate delegate;
    ElevenLabsSpeechEngine engine { streaming, output, previews, scheduler, clock, logger };
};

void reportLatencies(benchmark::State& state, std::vector<double> latencies)
{
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
}

std::string pcm(std::size_t bytes)
{
    std::string body(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i)
        body[i] = static_cast<char>(i * 7);
    return body;
}

// The service streaming at real time (48,000 bytes a second): 2400 bytes every 50 ms, the first
// 50 ms after the answer's head. The time from speak() to the first frame, less those first 50 ms,
// bounds the time from the first 2400 bytes' arrival to the first frame from above (it also holds
// the request's own trip).
void BM_FirstFrameAfterFirst2400Bytes(benchmark::State& state)
{
    Setup setup;
    FakeReply reply;
    reply.contentType = "application/octet-stream";
    for (int i = 0; i < 10; ++i)
        reply.pieces.push_back({ pcm(2400), 50ms });
    setup.server.route("POST", kStreamPath, reply);
    int n = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        setup.output.firstFrame.reset();
        const Moment start = std::chrono::steady_clock::now();
        setup.engine.speak(std::to_string(n++), u"Hello there.", std::nullopt, 0.5f);
        if (!Setup::waitFor([&] { return setup.output.firstFrame.has_value(); })) {
            state.SkipWithError("no audio arrived");
            break;
        }
        const double latency = std::max(0.0, Milliseconds(*setup.output.firstFrame - start).count() - 50.0);
        latencies.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
        setup.engine.stopImmediately();
    }
    reportLatencies(state, latencies);
}
BENCHMARK(BM_FirstFrameAfterFirst2400Bytes)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A first utterance whose stream was prefetched (and has arrived): from speak() to the first frame.
void BM_PrefetchedFirstFrame(benchmark::State& state)
{
    Setup setup;
    FakeReply reply;
    reply.contentType = "application/octet-stream";
    reply.pieces.push_back({ pcm(48000), 0ms });
    setup.server.route("POST", kStreamPath, reply);
    int n = 0;
    std::vector<double> latencies;
    for (auto _ : state) {
        const std::u16string text = u"Sentence number " + QString::number(n).toStdU16String() + u".";
        const std::size_t ended = setup.logger.messages("elevenlabs").size() + 2; // first audio and done
        setup.engine.prefetch({ text });
        if (!Setup::waitFor([&] { return setup.logger.messages("elevenlabs").size() >= ended; })) {
            state.SkipWithError("the prefetch did not arrive");
            break;
        }
        setup.output.firstFrame.reset();
        const Moment start = std::chrono::steady_clock::now();
        setup.engine.speak(std::to_string(n++), text, std::nullopt, 0.5f);
        if (!Setup::waitFor([&] { return setup.output.firstFrame.has_value(); })) {
            state.SkipWithError("no audio");
            break;
        }
        const double latency = Milliseconds(*setup.output.firstFrame - start).count();
        latencies.push_back(latency);
        state.SetIterationTime(latency / 1000.0);
        setup.engine.stopImmediately();
    }
    reportLatencies(state, latencies);
}
BENCHMARK(BM_PrefetchedFirstFrame)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// 10 MB of PCM arriving in pieces of random size (1 byte to 64 KiB), cut into played chunks and
// converted to float buffers.
void BM_Cut10MegabytesInRandomPieces(benchmark::State& state)
{
    const std::string body = pcm(10 * 1000 * 1000);
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> size(1, 64 * 1024);
    std::vector<std::size_t> pieces;
    for (std::size_t left = body.size(); left > 0;) {
        const std::size_t piece = std::min(size(random), left);
        pieces.push_back(piece);
        left -= piece;
    }
    for (auto _ : state) {
        PcmChunker chunker;
        std::size_t frames = 0;
        std::size_t at = 0;
        for (const std::size_t piece : pieces) {
            chunker.append(QByteArrayView(body.data() + at, static_cast<qsizetype>(piece)));
            at += piece;
            while (const auto chunk = chunker.next())
                frames += ElevenLabsStreaming::pcmBuffer(*chunk).samples.size();
        }
        if (const auto rest = chunker.rest())
            frames += ElevenLabsStreaming::pcmBuffer(*rest).samples.size();
        benchmark::DoNotOptimize(frames);
    }
    state.counters["pieces"] = static_cast<double>(pieces.size());
}
BENCHMARK(BM_Cut10MegabytesInRandomPieces)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // replies, chunks and completions need an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
