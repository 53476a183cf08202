#pragma once

// What the speech benchmarks share: waiting for the synthesizer's worker and for the first sound at
// a recording output, the median of a run, and a main() with an event loop.
#include "SpeechSynthesizing.h"
#include "audio/FakeAudioOutput.h"
#include "speech/SpeechSynthesizer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace sayloft::bench {

using WallClock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

inline bool sounds(const float* samples, std::size_t count)
{
    return std::any_of(samples, samples + count, [](float s) { return std::fabs(s) > 1e-4f; });
}

// Runs the event loop until a frame played after the first `from` ones sounds; the milliseconds
// since `start`.
inline double millisecondsToFirstSound(const FakeAudioOutput& output, std::size_t from, WallClock::time_point start)
{
    std::size_t checked = from;
    for (;;) {
        QCoreApplication::processEvents();
        const std::vector<float>& played = output.output();
        if (sounds(played.data() + checked, played.size() - checked))
            return Milliseconds(WallClock::now() - start).count();
        checked = played.size();
    }
}

// A delegate that takes the engine's events and does nothing with them.
class SilentDelegate final : public SpeechSynthesizerDelegate
{
public:
    void speechDidStart(const std::string&) override { }
    void speechDidFinish(const std::string&) override { }
    void speechDidCancel(const std::string&) override { }
    void speechWillSpeak(const std::string&, Utf16Range) override { }
};

// Waits until the synthesizer's worker has done everything asked of it before.
inline void waitForIdleWorker(SpeechSynthesizer& synth)
{
    bool done = false;
    QObject context;
    synth.render({ u" ", std::nullopt, 0.5f }, &context, [&](SynthesisChunk chunk) { done = done || chunk.isLast; });
    while (!done)
        QCoreApplication::processEvents();
}

// main() of a speech benchmark: posted chunks and completions need an event loop.
inline int runWithEventLoop(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace sayloft::bench
