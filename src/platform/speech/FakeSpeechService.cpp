/*
 * Records every call and message so tests can inspect them, and tracks finished message ids in
 * m_ended; open() is every said id not found there. say(), cancelAll(), report() and die() each
 * append to m_ended, so an id can appear in it more than once. Failures go through postFailure, so
 * Failed reaches eventArrived only later, from the event loop.
 */
#include "speech/FakeSpeechService.h"

#include <algorithm>

namespace sayloft {

FakeSpeechService::FakeSpeechService(QObject* parent)
    : SpeechService(parent)
{
}

FakeSpeechService::~FakeSpeechService() = default;

void FakeSpeechService::connectToService()
{
    // Recorded even when the state does not change, so a test sees every attempt to connect.
    m_calls.emplace_back("connect");
    if (m_state != SpeechServiceState::Running && m_state != SpeechServiceState::Starting)
        setState(m_stateOnConnect);
}

SpeechService::MessageId FakeSpeechService::say(ServiceMessage message)
{
    // Pre-increment: the first id is 1, and no id is 0.
    const MessageId id = ++m_lastId;
    m_said.push_back({ id, std::move(message) });
    // A message said while not Running is marked ended at once, so open() leaves it out, and its
    // Failed event is posted rather than emitted here.
    if (m_state != SpeechServiceState::Running) {
        m_ended.push_back(id);
        postFailure(id);
    }
    return id;
}

void FakeSpeechService::cancelAll()
{
    m_calls.emplace_back("cancel");
    // Marks every message ever said as ended, including ones already ended, so open() becomes
    // empty; no event is emitted for them.
    for (const Said& said : m_said)
        m_ended.push_back(said.id);
}

void FakeSpeechService::setState(SpeechServiceState state)
{
    // Setting the same state again emits nothing.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void FakeSpeechService::setVoices(std::vector<ServiceVoice> voices)
{
    m_voices = std::move(voices);
    emit voicesChanged();
}

void FakeSpeechService::report(MessageId id, ServiceEvent::Kind kind, std::string mark)
{
    if (kind == ServiceEvent::Kind::End || kind == ServiceEvent::Kind::Cancelled || kind == ServiceEvent::Kind::Failed)
        m_ended.push_back(id);
    emit eventArrived(ServiceEvent { id, kind, std::move(mark) });
}

void FakeSpeechService::speakThrough(MessageId id, const std::vector<std::string>& marks)
{
    report(id, ServiceEvent::Kind::Begin);
    for (const std::string& mark : marks)
        report(id, ServiceEvent::Kind::Mark, mark);
    report(id, ServiceEvent::Kind::End);
}

void FakeSpeechService::die()
{
    // Taken before the state changes, so exactly the messages open at that moment fail, whatever
    // slots of stateChanged do.
    const std::vector<MessageId> failing = open();
    setState(SpeechServiceState::Dead);
    for (const MessageId id : failing) {
        m_ended.push_back(id);
        postFailure(id);
    }
}

std::vector<SpeechService::MessageId> FakeSpeechService::open() const
{
    std::vector<MessageId> result;
    // Results follow m_said, which is in id order.
    for (const Said& said : m_said) {
        if (std::find(m_ended.begin(), m_ended.end(), said.id) == m_ended.end())
            result.push_back(said.id);
    }
    return result;
}

} // namespace sayloft
