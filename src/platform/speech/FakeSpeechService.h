#pragma once

#include "speech/SpeechService.h"

#include <string>
#include <vector>

namespace sayloft {

// A speech service for tests: the test sets its state and voices and plays its messages' events;
// it records what it was asked. As the real one, a message said while it is not Running fails with
// an event posted to the event loop, never from inside say(). Main thread.
class FakeSpeechService final : public SpeechService
{
    Q_OBJECT

public:
    struct Said
    {
        MessageId id = 0;
        ServiceMessage message;
    };

    explicit FakeSpeechService(QObject* parent = nullptr);
    ~FakeSpeechService() override;

    SpeechServiceState state() const override { return m_state; }
    // Recorded; the state moves to `stateOnConnect()` (Starting until set otherwise) unless the
    // service is Running or Starting already.
    void connectToService() override;
    const std::vector<ServiceVoice>& voices() const override { return m_voices; }
    MessageId say(ServiceMessage message) override;
    void cancelAll() override;

    // Scripting.
    void setState(SpeechServiceState state);
    void setStateOnConnect(SpeechServiceState state) { m_stateOnConnect = state; }
    void setVoices(std::vector<ServiceVoice> voices);
    // Reports an event now, as the service would.
    void report(MessageId id, ServiceEvent::Kind kind, std::string mark = {});
    // Reports a whole message spoken: Begin, each of `marks`, End.
    void speakThrough(MessageId id, const std::vector<std::string>& marks);
    // The service ends: the state becomes Dead and every message not yet ended fails.
    void die();

    // Records.
    const std::vector<Said>& said() const { return m_said; }
    // "connect" and "cancel" in the order asked.
    const std::vector<std::string>& calls() const { return m_calls; }
    // Said and neither ended, cancelled nor failed.
    std::vector<MessageId> open() const;

private:
    SpeechServiceState m_state = SpeechServiceState::Absent;
    SpeechServiceState m_stateOnConnect = SpeechServiceState::Starting;
    std::vector<ServiceVoice> m_voices;
    std::vector<Said> m_said;
    std::vector<MessageId> m_ended;
    std::vector<std::string> m_calls;
    MessageId m_lastId = 0;
};

} // namespace sayloft
