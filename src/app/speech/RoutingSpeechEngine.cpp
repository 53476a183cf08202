#include "speech/RoutingSpeechEngine.h"

#include "speech/ElevenLabsStreaming.h"

namespace sayloft {

RoutingSpeechEngine::RoutingSpeechEngine(
    std::shared_ptr<SpeechSynthesizing> system, std::shared_ptr<ElevenLabsSpeechEngine> eleven)
    : m_system(std::move(system))
    , m_eleven(std::move(eleven))
{
    m_system->setDelegate(this);
    m_eleven->setDelegate(this);
    m_eleven->setOnFailure([this](ElevenLabsSpeechEngine::Utterances utterances, std::exception_ptr error) {
        fallBack(std::move(utterances), std::move(error));
    });
}

RoutingSpeechEngine::~RoutingSpeechEngine()
{
    if (m_system->delegate() == this) {
        m_system->setDelegate(nullptr);
    }
    if (m_eleven->delegate() == this) {
        m_eleven->setDelegate(nullptr);
    }
    m_eleven->setOnFailure({});
}

void RoutingSpeechEngine::speak(
    const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier, float rate)
{
    m_lastSystemVoice = voiceIdentifier;
    m_lastSystemRate = rate;
    if (useEleven() && !m_fallbackThisReading) {
        m_eleven->speak(id, text, voiceIdentifier, rate);
    } else {
        m_system->speak(id, text, voiceIdentifier, rate);
    }
}

void RoutingSpeechEngine::beginParagraph(const std::u16string& text)
{
    m_system->beginParagraph(useEleven() && !m_fallbackThisReading ? std::u16string() : text);
}

void RoutingSpeechEngine::fallBack(ElevenLabsSpeechEngine::Utterances utterances, std::exception_ptr error)
{
    m_fallbackThisReading = true;
    const QString reason = ElevenLabsStreaming::errorDescription(error);
    m_fallbackReason = reason;
    if (m_onFallback) {
        m_onFallback(reason, error);
    }
    for (const auto& [id, text] : utterances) {
        m_system->speak(id, text, m_lastSystemVoice, m_lastSystemRate);
    }
}

void RoutingSpeechEngine::pause()
{
    m_system->pause();
    m_eleven->pause();
}

void RoutingSpeechEngine::resume()
{
    m_system->resume();
    m_eleven->resume();
}

void RoutingSpeechEngine::stopImmediately()
{
    m_system->stopImmediately();
    m_eleven->stopImmediately();
    m_fallbackThisReading = false;
    m_fallbackReason.reset();
}

void RoutingSpeechEngine::speechDidStart(const std::string& id)
{
    if (m_delegate) {
        m_delegate->speechDidStart(id);
    }
}

void RoutingSpeechEngine::speechDidFinish(const std::string& id)
{
    if (m_delegate) {
        m_delegate->speechDidFinish(id);
    }
}

void RoutingSpeechEngine::speechDidCancel(const std::string& id)
{
    if (m_delegate) {
        m_delegate->speechDidCancel(id);
    }
}

void RoutingSpeechEngine::speechWillSpeak(const std::string& id, Utf16Range utf16Range)
{
    if (m_delegate) {
        m_delegate->speechWillSpeak(id, utf16Range);
    }
}

} // namespace sayloft
