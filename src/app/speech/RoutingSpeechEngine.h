#pragma once

#include "SpeechSynthesizing.h"
#include "speech/DispatcherSpeechEngine.h"
#include "speech/ElevenLabsSpeechEngine.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sayloft {

// The one engine the reading session speaks through: it sends each utterance to the online engine
// while the coordinator says the reading uses the online voice and the reading has not fallen back,
// and to the system engine otherwise. When the online engine hands utterances back, the rest of the
// reading falls back to the system voice (once, until the next stop), and the coordinator is told.
// The events of both engines reach the session unchanged, under the ids it gave. Likewise an
// utterance with a voice of the desktop's speech service goes to the service engine while it can
// speak that voice; when it cannot (the service is absent or dead, the voice's module stopped
// answering) or hands utterances back, the rest of the reading is spoken by the system voice, and
// whoever listens is told. Main thread.
class RoutingSpeechEngine final : public SpeechSynthesizing, public SpeechSynthesizerDelegate
{
public:
    // The engines are shared with the coordinator, which configures them and lists the system
    // voices. Makes itself the delegate of both and the online engine's failure handler.
    RoutingSpeechEngine(std::shared_ptr<SpeechSynthesizing> system, std::shared_ptr<ElevenLabsSpeechEngine> eleven,
        std::shared_ptr<DispatcherSpeechEngine> service = nullptr);
    // Lets go of both engines' delegate and of the online engine's failure handler.
    ~RoutingSpeechEngine() override;

    SpeechSynthesizerDelegate* delegate() const override { return m_delegate; }
    void setDelegate(SpeechSynthesizerDelegate* delegate) override { m_delegate = delegate; }
    void speak(const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier,
        float rate) override;
    // Told to the system engine while it takes the utterances; the online voice speaks every
    // paragraph as asked, and the system engine then hears of none, so the utterances it gets back
    // from a fallback stand alone until the next paragraph begins.
    void beginParagraph(const std::u16string& text) override;
    // Both engines pause and resume, whichever is speaking.
    void pause() override;
    void resume() override;
    // Stops both engines (no events follow) and ends a fallback.
    void stopImmediately() override;

    // Whether the current reading should use the online voice; asked on every utterance. Until set,
    // it never does.
    void setUseEleven(std::function<bool()> useEleven) { m_useEleven = std::move(useEleven); }
    bool useEleven() const { return m_useEleven && m_useEleven(); }
    // Told once when a reading falls back: the error's description, and the error.
    void setOnFallback(std::function<void(QString, std::exception_ptr)> onFallback)
    {
        m_onFallback = std::move(onFallback);
    }
    // Told when a reading that asked for a voice of the speech service is spoken by the system voice
    // instead: why, as a sentence for the user.
    void setOnServiceFallback(std::function<void(QString)> onServiceFallback)
    {
        m_onServiceFallback = std::move(onServiceFallback);
    }
    // Whether the current reading asked for a voice of the speech service and got the system voice.
    bool serviceFallbackThisReading() const { return m_serviceFallbackThisReading; }
    // Whether the rest of the current reading goes to the system voice.
    bool fallbackThisReading() const { return m_fallbackThisReading; }
    // Why it fell back; absent when it has not.
    const std::optional<QString>& fallbackReason() const { return m_fallbackReason; }

    void speechDidStart(const std::string& id) override;
    void speechDidFinish(const std::string& id) override;
    void speechDidCancel(const std::string& id) override;
    void speechWillSpeak(const std::string& id, Utf16Range utf16Range) override;

private:
    void fallBack(ElevenLabsSpeechEngine::Utterances utterances, std::exception_ptr error);
    void serviceFellBack(DispatcherSpeechEngine::Utterances utterances, QString reason);

    SpeechSynthesizerDelegate* m_delegate = nullptr; // not owned
    std::shared_ptr<SpeechSynthesizing> m_system;
    std::shared_ptr<ElevenLabsSpeechEngine> m_eleven;
    std::shared_ptr<DispatcherSpeechEngine> m_service; // may be absent
    std::function<void(QString)> m_onServiceFallback;
    bool m_serviceFallbackThisReading = false;
    std::function<bool()> m_useEleven;
    std::function<void(QString, std::exception_ptr)> m_onFallback;
    bool m_fallbackThisReading = false;
    std::optional<QString> m_fallbackReason;
    std::optional<std::string> m_lastSystemVoice;
    float m_lastSystemRate = 0.5f;
};

} // namespace sayloft
