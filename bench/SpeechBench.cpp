// Local speech with the real espeak-ng:
// - how soon speak() is heard: from speak() on the system speech engine, its worker idle, to the
//   first non-silent frame reaching the output (a double that plays as fast as it is given), for an
//   utterance of 320 UTF-16 units; the median in milliseconds, next to espeak-ng alone (from
//   espeak_Synth to its first samples) and the ratio of the two;
// - how soon a reading reaches the sound server: from start(payload, generation, moreComing) on a
//   reading session over the system speech engine and the real output, playing to a private sound
//   server's null sink, to the first frame written to the server and to the utterance's start mark
//   (which the output posts to the main thread as it writes that frame: the program's first speech);
//   each run waits until the sink has played sound. Quiet and beside one busy process per core
//   (`yes`), with the highest load average of the last minute seen; and, quiet and busy, with the main
//   thread taken for 50 ms right after the start, as the program takes it to show the reading. The null sink
//   plays ahead of the clock, so its recording dates nothing finer than its blocks and is not timed;
// - how long measuring all six pace presets takes.
#include "BusyProcesses.h"
#include "ChildProcess.h"
#include "Clock.h"
#include "PulseAudioServer.h"
#include "ReadingSession.h"
#include "SinkRecording.h"
#include "TestEnvironment.h"
#include "audio/FakeAudioOutput.h"
#include "audio/PulseAudioOutput.h"
#include "common/Scheduler.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/PaceCalibrator.h"
#include "speech/SystemSpeechEngine.h"

#include "SpeechBenchSupport.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sayloft {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int kRuns = 40;

// 320 UTF-16 units of plain prose, cut at a space.
std::u16string utterance()
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog near the quiet river bank today. ";
    std::u16string text;
    while (text.size() < 320)
        text += sentence;
    return text.substr(0, 320);
}

std::string toUtf8(const std::u16string& text)
{
    return std::string(text.begin(), text.end()); // plain ASCII
}

// espeak-ng on this thread, measured from espeak_Synth to the first samples it hands over (and to
// the first non-silent ones); the rendering is aborted there.
struct EspeakAlone
{
    double firstSamplesMs = 0.0;
    double firstSoundMs = 0.0;
};

struct EspeakRun
{
    Clock::time_point start;
    std::optional<Clock::time_point> samples;
    std::optional<Clock::time_point> sound;
};

int onEspeakSamples(short* wav, int count, espeak_EVENT* events)
{
    auto* run = static_cast<EspeakRun*>(events->user_data);
    if (!wav || count <= 0)
        return 0;
    const auto now = Clock::now();
    if (!run->samples)
        run->samples = now;
    if (std::any_of(wav, wav + count, [](short s) { return s != 0; })) {
        run->sound = now;
        return 1;
    }
    return 0;
}

// espeak-ng cannot be started twice in a process: this runs once a synthesizer has started it and
// is gone again, and takes espeak-ng over on this thread.
EspeakAlone measureEspeakAlone(const std::u16string& text)
{
    espeak_SetSynthCallback(&onEspeakSamples);
    espeak_ng_SetParameter(espeakRATE, 175, 0);
    espeak_ng_SetVoiceByName("gmw/en-US");
    const std::string utf8 = toUtf8(text);
    std::vector<double> samples;
    std::vector<double> sound;
    for (int i = 0; i < kRuns; ++i) {
        EspeakRun run { Clock::now(), {}, {} };
        espeak_ng_Synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &run);
        if (run.samples)
            samples.push_back(Milliseconds(*run.samples - run.start).count());
        if (run.sound)
            sound.push_back(Milliseconds(*run.sound - run.start).count());
    }
    return { bench::median(samples), bench::median(sound) };
}

void BM_SpeakToFirstSound(benchmark::State& state)
{
    const std::u16string text = utterance();
    std::vector<double> times;
    std::vector<double> calls; // speak() itself
    {
        EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
        SteadyClock steady;
        FakeAudioOutput output(steady);
        output.setPace(FakeAudioOutput::Pace::AsFastAsGiven);
        SystemSpeechEngine engine(synth, output, [] { return std::vector<std::string> { "en-US" }; });
        bench::SilentDelegate delegate;
        engine.setDelegate(&delegate);
        bench::waitForIdleWorker(synth);

        int n = 0;
        for (auto _ : state) {
            const std::size_t before = output.output().size();
            const auto start = Clock::now();
            engine.speak(std::to_string(n++), text, std::nullopt, 0.5f);
            calls.push_back(Milliseconds(Clock::now() - start).count());
            const double elapsed = bench::millisecondsToFirstSound(output, before, start);
            times.push_back(elapsed);
            state.SetIterationTime(elapsed / 1000.0);
            engine.stopImmediately();
            bench::waitForIdleWorker(synth);
        }
    }
    const EspeakAlone alone = measureEspeakAlone(text);
    const double speak = bench::median(times);
    state.counters["speak_median_ms"] = speak;
    state.counters["speak_call_median_ms"] = bench::median(calls);
    state.counters["espeak_first_samples_ms"] = alone.firstSamplesMs;
    state.counters["espeak_first_sound_ms"] = alone.firstSoundMs;
    state.counters["ratio_to_espeak"] = alone.firstSamplesMs > 0 ? speak / alone.firstSamplesMs : 0.0;
}
BENCHMARK(BM_SpeakToFirstSound)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

test::PulseAudioServer* g_pulse = nullptr;

// The load average of the last minute, as `uptime` shows it.
double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double load = -1;
    file >> load;
    return load;
}

// A document of three paragraphs of plain prose, read from its start.
ReadingPayload documentPayload()
{
    const std::u16string paragraph = u"Reading aloud starts at the pointed word and goes on through the whole "
                                     u"paragraph. The next sentence follows without a pause, and the one after it "
                                     u"too. Long documents are read to their end unless the key is let go. ";
    ReadingPayload payload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor, {}, AnchorPrecision::Word,
        ConfidenceCategory::High, true, false, std::nullopt };
    for (std::int64_t i = 0; i < 3; ++i)
        payload.blocks.push_back(makeBlock(paragraph + paragraph, BlockRole::Body, std::nullopt, i));
    return payload;
}

// How long the main thread is taken right after a reading starts, as the program takes it to show
// the reading (the player, the highlight) and to ask the application for the text that follows.
enum class MainThread { Free, TakenFor50Ms };

void BM_StartToFirstFrame(benchmark::State& state, bool busy, MainThread mainThread)
{
    if (!g_pulse) {
        state.SkipWithError("no private sound server");
        return;
    }
    QTemporaryDir folder;
    const std::filesystem::path recording = folder.filePath("sink.raw").toStdString();
    const auto recorder = g_pulse->record(recording);
    if (!recorder) {
        state.SkipWithError("the recorder did not start");
        return;
    }
    EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
    SteadyClock steady;
    PulseAudioOutput output(steady);
    auto engine = std::make_shared<SystemSpeechEngine>(
        synth, output, [] { return std::vector<std::string> { "en-US" }; });
    ReadingSession session(engine, 1, steady);
    std::optional<bench::WallClock::time_point> marked;
    session.setOnFirstSpeech([&](std::int64_t) { marked = bench::WallClock::now(); });
    bench::waitForIdleWorker(synth);
    QTest::qWait(300); // the recorder's stream settles
    if (!output.hasDevice()) {
        state.SkipWithError("the output found no sound server");
        return;
    }

    // The first frame handed to the sound server, seen from a thread of its own: the output counts
    // a frame as played as it writes it to the server.
    std::atomic<bool> watching = true;
    std::atomic<bool> armed = false;
    std::optional<bench::WallClock::time_point> written;
    std::mutex writtenMutex;
    std::thread writeWatch([&] {
        while (watching) {
            if (armed && output.playedSeconds() > 0.0) {
                std::lock_guard lock(writtenMutex);
                written = bench::WallClock::now();
                armed = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    const bench::BusyProcesses busyProcesses(busy);
    const ReadingPayload payload = documentPayload();
    std::vector<double> toWrite;
    std::vector<double> toMark;
    int unheard = 0;
    double load = 0.0;
    const auto since = [](bench::WallClock::time_point start, const auto& moment) {
        return moment ? Milliseconds(*moment - start).count() : 30000.0;
    };
    for (auto _ : state) {
        QTest::qWait(300);
        load = std::max(load, loadAverage());
        const std::size_t recorded = bench::recordedFrameCount(recording);
        marked.reset();
        {
            std::lock_guard lock(writtenMutex);
            written.reset();
        }
        const auto start = bench::WallClock::now();
        armed = true;
        session.start(payload, session.beginPreparing(), false);
        if (mainThread == MainThread::TakenFor50Ms) {
            const auto until = bench::WallClock::now() + std::chrono::milliseconds(50);
            while (bench::WallClock::now() < until) {
            }
        }
        bool heard = false;
        // Waits for the sink, the output's start mark and the write alike: the sink may have played
        // the first frame before the main thread took the mark posted with it.
        const auto until = bench::WallClock::now() + std::chrono::seconds(30);
        while ((!heard || !marked || armed) && bench::WallClock::now() < until) {
            QCoreApplication::processEvents();
            // Only the frames recorded since the start are read, and not too often: reading would
            // keep the main thread from the reading's events.
            if (!heard && bench::recordedFrameCount(recording) > recorded)
                heard = bench::firstSounding(bench::recordedFrames(recording, recorded), 0).has_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!heard)
            ++unheard;
        armed = false;
        std::optional<bench::WallClock::time_point> wrote;
        {
            std::lock_guard lock(writtenMutex);
            wrote = written;
        }
        toWrite.push_back(since(start, wrote));
        toMark.push_back(since(start, marked));
        state.SetIterationTime(toWrite.back() / 1000.0);
        session.stop();
        bench::waitForIdleWorker(synth);
    }
    watching = false;
    writeWatch.join();
    state.counters["written_median_ms"] = bench::median(toWrite);
    state.counters["written_max_ms"] = *std::max_element(toWrite.begin(), toWrite.end());
    state.counters["start_mark_median_ms"] = bench::median(toMark);
    state.counters["start_mark_max_ms"] = *std::max_element(toMark.begin(), toMark.end());
    state.counters["runs_unheard_at_sink"] = unheard;
    state.counters["load"] = load;
}
BENCHMARK_CAPTURE(BM_StartToFirstFrame, quiet, false, MainThread::Free)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToFirstFrame, busy, true, MainThread::Free)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToFirstFrame, quiet_main_thread_taken_50ms, false, MainThread::TakenFor50Ms)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToFirstFrame, busy_main_thread_taken_50ms, true, MainThread::TakenFor50Ms)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);

void BM_CalibrateSixPresets(benchmark::State& state)
{
    EspeakSynthesizer synth([] { return std::vector<std::string> { "en-US" }; });
    TimerScheduler scheduler;
    PaceCalibrator calibrator(synth, scheduler);
    bench::waitForIdleWorker(synth);
    std::size_t measured = 0;
    for (auto _ : state) {
        const auto result = QCoro::waitFor(calibrator.measure(std::nullopt));
        measured = result.size();
    }
    state.counters["presets"] = static_cast<double>(measured);
}
BENCHMARK(BM_CalibrateSixPresets)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
} // namespace sayloft

int main(int argc, char** argv)
{
    using namespace sayloft;
    test::prepareTestEnvironment();
    // The output connects to this server only; the first-frame benchmark is skipped without it.
    test::PulseAudioServer pulse;
    if (pulse.isRunning()) {
        setenv("XDG_RUNTIME_DIR", pulse.runtimeDir().c_str(), 1);
        unsetenv("PULSE_SERVER");
        g_pulse = &pulse;
    } else {
        std::fprintf(stderr, "bench_speech: PulseAudio could not start\n");
    }
    return bench::runWithEventLoop(argc, argv);
}
