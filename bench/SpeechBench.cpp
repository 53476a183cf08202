// Local speech with the real espeak-ng:
// - how soon speak() is heard: from speak() on the system speech engine, its worker idle, to the
//   first non-silent frame reaching the output (a double that plays as fast as it is given), for an
//   utterance of 320 UTF-16 units; the median in milliseconds, next to espeak-ng alone (from
//   espeak_Synth to its first samples) and the ratio of the two;
// - how long measuring all six pace presets takes.
#include "Clock.h"
#include "audio/FakeAudioOutput.h"
#include "common/Scheduler.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/PaceCalibrator.h"
#include "speech/SystemSpeechEngine.h"

#include "SpeechBenchSupport.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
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
    state.counters["espeak_first_samples_ms"] = alone.firstSamplesMs;
    state.counters["espeak_first_sound_ms"] = alone.firstSoundMs;
    state.counters["ratio_to_espeak"] = alone.firstSamplesMs > 0 ? speak / alone.firstSamplesMs : 0.0;
}
BENCHMARK(BM_SpeakToFirstSound)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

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
    return sayloft::bench::runWithEventLoop(argc, argv);
}
