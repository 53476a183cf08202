#pragma once

#include "Clock.h"
#include "ReadingRecords.h"
#include "SessionState.h"
#include "SpeechSynthesizing.h"
#include "TextSegmenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sayloft {

// Turns a reading payload into speech: cuts its blocks into utterances only as the engine needs
// them, keeps `lookahead` utterances queued behind the sounding one, follows the engine's
// callbacks, reports listened words and seconds, and ends with the payload's natural end reason.
// Blocks may keep arriving while it speaks. Each reading has a generation number, so late results
// of an abandoned lookup are dropped. Main thread only; every call returns at once and reports
// through the callbacks synchronously. Owned by the reading coordinator; it is its engine's delegate.
class ReadingSession final : public SpeechSynthesizerDelegate
{
public:
    // Utterances are cut at this many UTF-16 units; a lead split keeps at least kLeadMinUTF16.
    static constexpr std::int64_t kChunkMaxUTF16 = 320;
    static constexpr std::int64_t kLeadMinUTF16 = 12;

    // The session keeps its engine alive; the owner may hold it too (to configure it), which is
    // why it is shared. `clock` gives the uptime for listened seconds and must outlive the session.
    // A negative look-ahead counts as 0. Installs itself as the engine's delegate.
    ReadingSession(std::shared_ptr<SpeechSynthesizing> synth, int lookahead, const Clock& clock);
    // Clears the engine's delegate if it is still this session.
    ~ReadingSession() override;

    const SessionState& state() const { return m_state; }
    std::int64_t generation() const { return m_generation; }
    const std::optional<ReadingPayload>& payload() const { return m_payload; }
    int lookahead() const { return m_lookahead; }

    // Called after every accepted state change, with the new state.
    void setOnStateChange(std::function<void(const SessionState&)> callback) { m_onStateChange = std::move(callback); }
    // Called once per reading, with the generation, when its first utterance starts sounding.
    void setOnFirstSpeech(std::function<void(std::int64_t)> callback) { m_onFirstSpeech = std::move(callback); }
    // Called with a word count and seconds for each utterance finished, or interrupted after it started.
    void setOnListened(std::function<void(std::int64_t, double)> callback) { m_onListened = std::move(callback); }

    // Passed with every speak(); absent means the engine's default voice.
    const std::optional<std::string>& voiceIdentifier() const { return m_voiceIdentifier; }
    void setVoiceIdentifier(std::optional<std::string> voice) { m_voiceIdentifier = std::move(voice); }
    // Passed with every speak(), on the system synthesizer's scale.
    float rate() const { return m_rate; }
    void setRate(float rate) { m_rate = rate; }
    // When present, the longest first utterance of a reading in UTF-16 units.
    std::optional<std::int64_t> leadChunkMaxUTF16() const { return m_leadChunkMaxUTF16; }
    void setLeadChunkMaxUTF16(std::optional<std::int64_t> limit) { m_leadChunkMaxUTF16 = limit; }

    // Abandons the current reading and starts preparing a new one; returns its generation.
    std::int64_t beginPreparing();
    // Begins speaking the payload of the reading `generation` (must be current and preparing).
    void start(ReadingPayload payload, std::int64_t generation, bool moreComing);
    // Continuation blocks for the reading `generation`.
    void append(std::vector<ReadingBlock> blocks, std::int64_t generation);
    // No more blocks will be appended to the reading `generation`.
    void finishAppending(std::int64_t generation);
    // Ends the reading `generation` with an error.
    void fail(const ReadingError& error, std::int64_t generation);
    void pause();
    void resume();
    void togglePause();
    void stop();
    void reset();
    // Moves by `count` utterances from the one sounding (callers pass -1 and +1).
    void skip(std::int64_t count);

    // The position of the sounding (or next) utterance; absent when nothing is in flight.
    std::optional<std::int64_t> currentChunkIndex() const;
    // The utterances made so far for the current reading, in speaking order.
    std::int64_t chunkCountSoFar() const { return static_cast<std::int64_t>(m_chunks.size()); }
    const std::vector<SpeechChunk>& chunks() const { return m_chunks; }

    // The spoken texts of a payload's first `count` utterances, cut exactly as a reading cuts them.
    static std::vector<std::u16string> leadingUtterances(
        const ReadingPayload& payload, std::int64_t count, std::optional<std::int64_t> leadChunkMaxUTF16);

    void speechDidStart(const std::string& id) override;
    void speechDidFinish(const std::string& id) override;
    void speechDidCancel(const std::string& id) override;
    void speechWillSpeak(const std::string& id, Utf16Range utf16Range) override;

private:
    struct InFlight
    {
        std::string id;
        std::int64_t index;
    };

    void changeState(SessionState next);
    void makeUtterances(std::int64_t wanted);
    void fillQueue();
    void reportPartlySpokenHead();
    // Silences the engine and forgets the paragraph it was told of.
    void silenceEngine();
    // The whole text of the paragraph of the chunk at `index`: its chunks' texts joined by spaces.
    std::u16string paragraphText(std::int64_t index) const;
    bool isHead(const std::string& id) const;
    bool isChunkPosition(std::int64_t index) const;

    SessionState m_state;
    std::int64_t m_generation = 0;
    std::optional<ReadingPayload> m_payload;
    std::function<void(const SessionState&)> m_onStateChange;
    std::function<void(std::int64_t)> m_onFirstSpeech;
    std::function<void(std::int64_t, double)> m_onListened;
    std::optional<double> m_headStartedAt;
    std::int64_t m_headSpokenUpTo = 0;
    std::optional<std::string> m_voiceIdentifier;
    float m_rate = 0.5f;
    std::optional<std::int64_t> m_leadChunkMaxUTF16;
    int m_lookahead;
    std::shared_ptr<SpeechSynthesizing> m_synth;
    std::vector<SpeechChunk> m_chunks;
    std::int64_t m_nextBlockToChunk = 0;
    std::int64_t m_nextChunkIndex = 0;
    // The block and paragraph the engine was last told of; absent since it was last silenced.
    std::optional<std::pair<int, int>> m_toldParagraph;
    std::vector<InFlight> m_inFlight;
    bool m_firstSpeechReported = false;
    std::vector<ReadingBlock> m_appended;
    bool m_moreComing = false;

    const Clock& m_clock;
    // Set while fillQueue() runs: an engine that answers from inside speak() must not start a
    // second, nested fill (its refill would recurse once per utterance).
    bool m_filling = false;
};

} // namespace sayloft
