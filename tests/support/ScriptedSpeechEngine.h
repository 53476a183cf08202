#pragma once

#include "Clock.h"
#include "SpeechSynthesizing.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sayloft::test {

// A speech engine for tests. It records every call as plain values and never speaks on its own:
// the test says when the head utterance starts, how far it gets, and when it finishes or is
// cancelled. Those scripted events wait in a queue and reach the delegate only when the test calls
// deliverPending(), never from inside speak(), as the real engines defer their callbacks. An event
// may carry seconds by which the shared ManualClock moves just before it is delivered.
class ScriptedSpeechEngine final : public SpeechSynthesizing
{
public:
    // One call the engine received, as plain values.
    struct Call
    {
        enum class Kind { Speak, Pause, Resume, StopImmediately };
        Kind kind = Kind::Speak;
        std::string id; // Speak only
        std::u16string text; // Speak only
        std::optional<std::string> voiceIdentifier; // Speak only
        float rate = 0.0f; // Speak only

        bool operator==(const Call&) const = default;
    };

    // An utterance the engine holds: given to speak() and not yet finished, cancelled or dropped.
    struct Utterance
    {
        std::string id;
        std::u16string text;
        bool started = false;
    };

    explicit ScriptedSpeechEngine(ManualClock& clock);

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier,
        float rate) override;
    void beginParagraph(const std::u16string& text) override;
    void pause() override;
    void resume() override;
    void stopImmediately() override;

    // What was received.
    const std::vector<Call>& calls() const { return m_calls; }
    // The calls in one line, e.g. "speak(Hello.) speak(World.) pause stop"; texts in UTF-8.
    std::string transcript() const;
    void clearCalls() { m_calls.clear(); }
    // The texts of every speak() call, in order.
    std::vector<std::u16string> spokenTexts() const;
    // The ids of every speak() call, in order.
    std::vector<std::string> spokenIds() const;

    // For each speak() call in order, the text of the paragraph it was told it belongs to; empty
    // when none was told since the last stopImmediately().
    const std::vector<std::u16string>& paragraphOfEachSpoken() const { return m_paragraphOfSpoken; }
    // How many times beginParagraph() was called.
    std::size_t paragraphsTold() const { return m_paragraphsTold; }

    // What the engine holds now, head first.
    const std::deque<Utterance>& held() const { return m_held; }
    // The most utterances it ever held at once.
    std::size_t maxHeld() const { return m_maxHeld; }
    bool isPaused() const { return m_paused; }
    // The id of the head utterance; empty when the engine holds nothing.
    std::string headId() const;

    // Scripting. Each queues delegate calls for later delivery; the engine's own view of its
    // utterances changes at once. Calls about the head do nothing when the engine holds nothing.
    // The head begins to sound, `afterSeconds` from the previous event.
    void startHead(double afterSeconds = 0.0);
    // Progress inside the head: the range about to be spoken.
    void willSpeak(Utf16Range range, double afterSeconds = 0.0);
    // Progress by words: the range of the head text's word number `wordIndex` (0-based, by the
    // word break rules); nothing when there is no such word.
    void willSpeakWord(std::size_t wordIndex, double afterSeconds = 0.0);
    // The head is spoken to its end and leaves the engine.
    void finishHead(double afterSeconds = 0.0);
    // The head is dropped unfinished and leaves the engine.
    void cancelHead(double afterSeconds = 0.0);
    // A callback about any id, held or not (late or foreign callbacks).
    void sendStart(const std::string& id);
    void sendFinish(const std::string& id);
    void sendCancel(const std::string& id);

    // One turn of the test-driven queue: delivers the events queued so far, in order; events
    // queued while delivering wait for the next turn. Returns how many were delivered.
    std::size_t deliverPending();
    std::size_t pendingCount() const { return m_pending.size(); }

    // Plays everything through: while the engine holds an utterance (and is not paused), start it,
    // finish it `secondsEach` later and deliver, so refills are spoken too. Stops after
    // `maxUtterances` to keep a faulty session from looping forever. Returns how many finished.
    std::size_t speakAll(double secondsEach = 1.0, std::size_t maxUtterances = 10000);

private:
    struct Event
    {
        enum class Kind { Start, WillSpeak, Finish, Cancel };
        Kind kind;
        std::string id;
        Utf16Range range;
        double advance = 0.0;
    };
    void queue(Event::Kind kind, std::string id, Utf16Range range, double afterSeconds);

    ManualClock& m_clock;
    SpeechSynthesizerDelegate* m_delegate = nullptr; // not owned
    std::vector<Call> m_calls;
    std::deque<Utterance> m_held;
    std::size_t m_maxHeld = 0;
    bool m_paused = false;
    std::deque<Event> m_pending;
    std::u16string m_paragraph;
    std::vector<std::u16string> m_paragraphOfSpoken;
    std::size_t m_paragraphsTold = 0;
};

} // namespace sayloft::test
