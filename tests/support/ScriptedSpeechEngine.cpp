/*
 * Implements the scripted engine. speak() and the control calls only record plain values and
 * update the held deque. The scripting calls queue Events, which deliverPending() hands to the
 * delegate one turn at a time, first moving the shared ManualClock by each event's seconds.
 * Because the held deque changes at once, a test can script several events before any is
 * delivered. speakAll() chains startHead, finishHead and deliverPending, so any utterances the
 * delegate queues while being told of a finish are spoken in later rounds of its loop.
 */
#include "ScriptedSpeechEngine.h"

#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>
#include <utility>

namespace sayloft::test {

ScriptedSpeechEngine::ScriptedSpeechEngine(ManualClock& clock)
    : m_clock(clock)
{
}

void ScriptedSpeechEngine::speak(
    const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier, float rate)
{
    m_calls.push_back({ Call::Kind::Speak, id, text, voiceIdentifier, rate });
    // Keeps paragraphOfEachSpoken parallel to the Speak calls. After stopImmediately() this entry
    // is empty until beginParagraph() is called again.
    m_paragraphOfSpoken.push_back(m_paragraph);
    m_held.push_back({ id, text, false });
    // A high-water mark that only grows; stopImmediately() clears m_held but not this.
    m_maxHeld = std::max(m_maxHeld, m_held.size());
}

void ScriptedSpeechEngine::beginParagraph(const std::u16string& text)
{
    m_paragraph = text;
    ++m_paragraphsTold;
}

void ScriptedSpeechEngine::pause()
{
    m_calls.push_back({ Call::Kind::Pause, {}, {}, {}, 0.0f });
    m_paused = true;
}

void ScriptedSpeechEngine::resume()
{
    m_calls.push_back({ Call::Kind::Resume, {}, {}, {}, 0.0f });
    m_paused = false;
}

void ScriptedSpeechEngine::stopImmediately()
{
    m_calls.push_back({ Call::Kind::StopImmediately, {}, {}, {}, 0.0f });
    // Held utterances are dropped without queuing any Cancel, and events already queued stay
    // pending for the next deliverPending().
    m_paragraph.clear();
    m_held.clear();
    m_paused = false;
}

std::string ScriptedSpeechEngine::transcript() const
{
    std::string out;
    for (const auto& call : m_calls) {
        if (!out.empty()) {
            // One space between entries and none leading, so a speak then a pause reads "speak(Hi)
            // pause".
            out += ' ';
        }
        switch (call.kind) {
        case Call::Kind::Speak:
            out += "speak(" + Unicode::toUtf8(call.text) + ")";
            break;
        case Call::Kind::Pause:
            out += "pause";
            break;
        case Call::Kind::Resume:
            out += "resume";
            break;
        case Call::Kind::StopImmediately:
            out += "stop";
            break;
        }
    }
    return out;
}

std::vector<std::u16string> ScriptedSpeechEngine::spokenTexts() const
{
    std::vector<std::u16string> texts;
    for (const auto& call : m_calls) {
        if (call.kind == Call::Kind::Speak) {
            texts.push_back(call.text);
        }
    }
    return texts;
}

std::vector<std::string> ScriptedSpeechEngine::spokenIds() const
{
    std::vector<std::string> ids;
    for (const auto& call : m_calls) {
        if (call.kind == Call::Kind::Speak) {
            ids.push_back(call.id);
        }
    }
    return ids;
}

std::string ScriptedSpeechEngine::headId() const
{
    return m_held.empty() ? std::string() : m_held.front().id;
}

void ScriptedSpeechEngine::queue(Event::Kind kind, std::string id, Utf16Range range, double afterSeconds)
{
    m_pending.push_back({ kind, std::move(id), range, afterSeconds });
}

void ScriptedSpeechEngine::startHead(double afterSeconds)
{
    if (m_held.empty()) {
        return;
    }
    m_held.front().started = true;
    // Starting leaves the head in place; only finishHead and cancelHead remove it.
    queue(Event::Kind::Start, m_held.front().id, {}, afterSeconds);
}

void ScriptedSpeechEngine::willSpeak(Utf16Range range, double afterSeconds)
{
    if (m_held.empty()) {
        return;
    }
    queue(Event::Kind::WillSpeak, m_held.front().id, range, afterSeconds);
}

void ScriptedSpeechEngine::willSpeakWord(std::size_t wordIndex, double afterSeconds)
{
    if (m_held.empty()) {
        return;
    }
    // The word ranges are recomputed from the head's text on every call. An index past the last
    // word queues nothing.
    TextBreaks breaks(BreakKind::Word, m_held.front().text);
    const auto words = breaks.words();
    if (wordIndex < words.size()) {
        willSpeak(words[wordIndex], afterSeconds);
    }
}

void ScriptedSpeechEngine::finishHead(double afterSeconds)
{
    if (m_held.empty()) {
        return;
    }
    queue(Event::Kind::Finish, m_held.front().id, {}, afterSeconds);
    // The head is popped at once, so the next scripting call addresses the following utterance
    // even though Finish has not reached the delegate yet.
    m_held.pop_front();
}

void ScriptedSpeechEngine::cancelHead(double afterSeconds)
{
    if (m_held.empty()) {
        return;
    }
    queue(Event::Kind::Cancel, m_held.front().id, {}, afterSeconds);
    m_held.pop_front();
}

void ScriptedSpeechEngine::sendStart(const std::string& id)
{
    queue(Event::Kind::Start, id, {}, 0.0);
}

void ScriptedSpeechEngine::sendFinish(const std::string& id)
{
    queue(Event::Kind::Finish, id, {}, 0.0);
}

void ScriptedSpeechEngine::sendCancel(const std::string& id)
{
    queue(Event::Kind::Cancel, id, {}, 0.0);
}

std::size_t ScriptedSpeechEngine::deliverPending()
{
    std::deque<Event> turn;
    // Swapping the queue out first means events the delegate queues during delivery, such as a
    // refill, land in the emptied m_pending and wait for the next turn instead of extending this
    // loop.
    turn.swap(m_pending);
    for (const auto& event : turn) {
        // The clock moves even when there is no delegate. Each advance is relative to the previous
        // event.
        m_clock.advance(event.advance);
        if (m_delegate == nullptr) {
            continue;
        }
        switch (event.kind) {
        case Event::Kind::Start:
            m_delegate->speechDidStart(event.id);
            break;
        case Event::Kind::WillSpeak:
            m_delegate->speechWillSpeak(event.id, event.range);
            break;
        case Event::Kind::Finish:
            m_delegate->speechDidFinish(event.id);
            break;
        case Event::Kind::Cancel:
            m_delegate->speechDidCancel(event.id);
            break;
        }
    }
    // The count includes events skipped for want of a delegate.
    return turn.size();
}

std::size_t ScriptedSpeechEngine::speakAll(double secondsEach, std::size_t maxUtterances)
{
    std::size_t finished = 0;
    // If the delegate pauses during delivery, the loop stops before the next utterance.
    // maxUtterances bounds a delegate that keeps refilling.
    while (!m_held.empty() && !m_paused && finished < maxUtterances) {
        startHead();
        // startHead queues with no delay, so secondsEach is the only time added per utterance. For
        // example, three utterances at 1.0 move the clock by 3 seconds.
        finishHead(secondsEach);
        deliverPending();
        ++finished;
    }
    return finished;
}

} // namespace sayloft::test
