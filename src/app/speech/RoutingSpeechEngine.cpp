/*
 * Routes each utterance to the online engine, the speech-service engine or the system engine, and
 * relays every engine's events to one delegate. The constructor registers this object as delegate
 * and failure handler of each engine, and the destructor undoes only what is still registered.
 * speak() remembers the last voice and rate so handed-back utterances can be replayed on the
 * system engine. Per-reading fallback flags are cleared only by stopImmediately().
 */
#include "speech/RoutingSpeechEngine.h"

#include "speech/ElevenLabsStreaming.h"

namespace sayloft {

RoutingSpeechEngine::RoutingSpeechEngine(std::shared_ptr<SpeechSynthesizing> system,
    std::shared_ptr<ElevenLabsSpeechEngine> eleven, std::shared_ptr<DispatcherSpeechEngine> service)
    : m_system(std::move(system))
    , m_eleven(std::move(eleven))
    , m_service(std::move(service))
{
    // The service engine is optional, so it is hooked up only when given; the system and online
    // engines are dereferenced unconditionally and must be non-null.
    if (m_service) {
        m_service->setDelegate(this);
        m_service->setOnFailure([this](DispatcherSpeechEngine::Utterances utterances, QString reason) {
            serviceFellBack(std::move(utterances), std::move(reason));
        });
    }
    m_system->setDelegate(this);
    m_eleven->setDelegate(this);
    m_eleven->setOnFailure([this](ElevenLabsSpeechEngine::Utterances utterances, std::exception_ptr error) {
        fallBack(std::move(utterances), std::move(error));
    });
}

RoutingSpeechEngine::~RoutingSpeechEngine()
{
    // Clears a delegate only if it is still this object, leaving one set by someone else in place.
    if (m_system->delegate() == this) {
        m_system->setDelegate(nullptr);
    }
    if (m_eleven->delegate() == this) {
        m_eleven->setDelegate(nullptr);
    }
    m_eleven->setOnFailure({});
    if (m_service) {
        if (m_service->delegate() == this) {
            m_service->setDelegate(nullptr);
        }
        m_service->setOnFailure({});
    }
}

void RoutingSpeechEngine::speak(
    const std::string& id, const std::u16string& text, const std::optional<std::string>& voiceIdentifier, float rate)
{
    // Kept on every call whichever engine speaks: fallBack() replays with both, serviceFellBack()
    // with the rate only.
    m_lastSystemVoice = voiceIdentifier;
    m_lastSystemRate = rate;
    const bool serviceVoice = voiceIdentifier && DispatcherSpeechEngine::isServiceVoice(*voiceIdentifier);
    // After a service fallback in this reading this stays false, so service voices reach the last
    // branch unless the online engine takes them.
    const bool serviceAsked = serviceVoice && m_service && !m_serviceFallbackThisReading;
    if (serviceAsked) {
        // Not reached before in this run: the reading waits for the service to start.
        m_service->reachOnce();
    }
    if (useEleven() && !m_fallbackThisReading) {
        m_eleven->speak(id, text, voiceIdentifier, rate);
    } else if (!serviceVoice) {
        m_system->speak(id, text, voiceIdentifier, rate);
    } else if (serviceAsked && m_service->canSpeak(*voiceIdentifier)) {
        m_service->speak(id, text, voiceIdentifier, rate);
    } else if (serviceAsked) {
        // Not speakable now: say so once for the reading, and let the service come back for the next.
        const QString reason = m_service->state() == SpeechServiceState::Running
            ? QStringLiteral("That voice stopped answering")
            : QStringLiteral("Speech Dispatcher is not running");
        // Asks for the service again so a later reading may use it, then routes this utterance
        // through the service fallback, which also flags the reading.
        m_service->reachService();
        serviceFellBack({ { id, text } }, reason);
    } else {
        // The system engine's default voice, chosen for the text's language.
        m_system->speak(id, text, std::nullopt, rate);
    }
}

void RoutingSpeechEngine::beginParagraph(const std::u16string& text)
{
    // Mirrors the first branch of speak(); the service engine hears every paragraph whichever
    // engine is speaking.
    m_system->beginParagraph(useEleven() && !m_fallbackThisReading ? std::u16string() : text);
    if (m_service) {
        m_service->beginParagraph(text);
    }
}

// The rest of the reading goes to the system engine's default voice, chosen for the text's language.
void RoutingSpeechEngine::serviceFellBack(DispatcherSpeechEngine::Utterances utterances, QString reason)
{
    m_serviceFallbackThisReading = true;
    if (m_onServiceFallback) {
        m_onServiceFallback(reason);
    }
    for (const auto& [id, text] : utterances) {
        // No voice is passed, so the system engine picks its default, unlike fallBack(), which
        // keeps the voice last asked for.
        m_system->speak(id, text, std::nullopt, m_lastSystemRate);
    }
}

void RoutingSpeechEngine::fallBack(ElevenLabsSpeechEngine::Utterances utterances, std::exception_ptr error)
{
    // Set before the listener and replay run, so speak() skips the online engine for the rest of
    // this reading.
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
    if (m_service) {
        m_service->pause();
    }
}

void RoutingSpeechEngine::resume()
{
    m_system->resume();
    m_eleven->resume();
    if (m_service) {
        m_service->resume();
    }
}

void RoutingSpeechEngine::stopImmediately()
{
    m_system->stopImmediately();
    m_eleven->stopImmediately();
    if (m_service) {
        m_service->stopImmediately();
    }
    // Only a stop clears the fallbacks; the next reading tries the online engine and the service
    // again.
    m_fallbackThisReading = false;
    m_fallbackReason.reset();
    m_serviceFallbackThisReading = false;
}

// Events are forwarded unchanged; with no delegate set they are dropped.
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
