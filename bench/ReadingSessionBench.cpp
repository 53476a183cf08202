#include "Clock.h"
#include "ReadingSession.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

using namespace sayloft;

namespace {

// Notes when the first utterance of a reading reaches it and how many it ever holds.
class TimingEngine final : public SpeechSynthesizing
{
public:
    using Time = std::chrono::steady_clock::time_point;

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    void speak(const std::string& id, const std::u16string&, const std::optional<std::string>&, float) override
    {
        if (!firstSpeak) {
            firstSpeak = std::chrono::steady_clock::now();
        }
        held.push_back(id);
        maxHeld = std::max(maxHeld, held.size());
    }
    void pause() override { }
    void resume() override { }
    void stopImmediately() override { held.clear(); }

    // Speaks the head to its end; false when nothing is held.
    bool finishHead()
    {
        if (held.empty()) {
            return false;
        }
        const auto id = held.front();
        held.pop_front();
        m_delegate->speechDidStart(id);
        m_delegate->speechDidFinish(id);
        return true;
    }

    std::optional<Time> firstSpeak;
    std::deque<std::string> held;
    std::size_t maxHeld = 0;

private:
    SpeechSynthesizerDelegate* m_delegate = nullptr;
};

// About `bytes` of plain prose (one byte per character) in `paragraphs` blocks of equal size.
ReadingPayload prosePayload(std::size_t bytes, std::size_t paragraphs)
{
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog, then it naps in the sun. ";
    const std::size_t perBlock = bytes / paragraphs;
    std::u16string text;
    while (text.size() + sentence.size() <= perBlock) {
        text += sentence;
    }
    text.append(perBlock - text.size(), u'x');
    ReadingPayload payload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor, {}, AnchorPrecision::Word,
        ConfidenceCategory::High, true, false, std::nullopt };
    for (std::size_t i = 0; i < paragraphs; ++i) {
        payload.blocks.push_back(makeBlock(text, BlockRole::Body, std::nullopt, static_cast<std::int64_t>(i)));
    }
    return payload;
}

// A session over a timing engine and the prose payload that the benchmark's arguments (bytes,
// paragraphs) ask for.
struct ReadingRig
{
    explicit ReadingRig(const benchmark::State& state)
        : payload(prosePayload(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1))))
    {
    }

    ReadingPayload payload;
    SteadyClock clock;
    std::shared_ptr<TimingEngine> engine = std::make_shared<TimingEngine>();
    ReadingSession session { engine, 1, clock };
};

} // namespace

// From start() to the first speak() call. Arguments: payload bytes, paragraphs. Cutting is lazy,
// so the time should not grow with the size of the payload.
static void BM_StartToFirstSpeak(benchmark::State& state)
{
    ReadingRig rig(state);
    for (auto _ : state) {
        auto copy = rig.payload;
        const auto generation = rig.session.beginPreparing();
        rig.engine->firstSpeak.reset();
        const auto begin = std::chrono::steady_clock::now();
        rig.session.start(std::move(copy), generation, false);
        const auto seconds = std::chrono::duration<double>(*rig.engine->firstSpeak - begin).count();
        state.SetIterationTime(seconds);
    }
    state.counters["maxHeld"] = static_cast<double>(rig.engine->maxHeld);
    state.counters["lookahead+1"] = rig.session.lookahead() + 1;
    state.counters["chunksMade"] = static_cast<double>(rig.session.chunkCountSoFar());
}
BENCHMARK(BM_StartToFirstSpeak)
    ->Args({ 1 << 10, 2 })
    ->Args({ 1 << 20, 2000 })
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A whole reading spoken through, every utterance finishing at once: the engine never holds more
// than the look-ahead plus the sounding utterance. Arguments as above.
static void BM_WholeReading(benchmark::State& state)
{
    ReadingRig rig(state);
    for (auto _ : state) {
        const auto generation = rig.session.beginPreparing();
        rig.session.start(rig.payload, generation, false);
        while (rig.engine->finishHead()) { }
        if (rig.session.state().kind() != SessionState::Kind::Completed) {
            state.SkipWithError("the reading did not complete");
            break;
        }
    }
    state.counters["maxHeld"] = static_cast<double>(rig.engine->maxHeld);
    state.counters["utterances"] = static_cast<double>(rig.session.chunkCountSoFar());
}
BENCHMARK(BM_WholeReading)->Args({ 1 << 20, 2000 })->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
