// The coordinator's voices and speech settings: which voice speaks, previews, the online voice's
// key and what is published when the online voice gives way.

#include "coordinator/AppCoordinator.h"

#include "PacePreset.h"
#include "Uuid.h"
#include "common/Scheduler.h"
#include "log/Logger.h"
#include "settings/ReadingSettings.h"
#include "speech/ElevenLabsSpeechEngine.h"
#include "speech/RoutingSpeechEngine.h"
#include "speech/SystemSpeechEngine.h"
#include "speech/VoiceCatalog.h"

#include <QPointer>

#include <algorithm>

namespace sayloft {

namespace {

// Rethrows the stored exception only to inspect its type. The result is true only for an
// ElevenLabs APIError of kind InvalidKey; a null pointer or any other exception gives false.
bool isInvalidKey(const std::exception_ptr& error)
{
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ElevenLabsClient::APIError& apiError) {
        return apiError.kind() == ElevenLabsClient::APIError::Kind::InvalidKey;
    } catch (...) {
        return false;
    }
}

// The one-block payload of a voice sample.
ReadingPayload samplePayload(const QString& sample)
{
    // A selection-only payload of one body block with element precision and high confidence,
    // carrying no bundle, so the sample is spoken as given.
    return ReadingPayload { ReadingMode::SelectionOnly, TextOrigin::AccessibilitySelection,
        { makeBlock(sample.toStdU16String(), BlockRole::Body, std::nullopt, 0) }, AnchorPrecision::Element,
        ConfidenceCategory::High, false, false, std::nullopt };
}

} // namespace

bool AppCoordinator::premiumReady() const
{
    // Premium needs all three: its switch, a chosen premium voice, and a relay in the service
    // configuration.
    return m_settings.premiumEnabled() && m_settings.premiumVoiceID().has_value() && m_ports.service.hasRelay();
}

bool AppCoordinator::usingEleven() const
{
    // The user's own key counts only when a voice ID is chosen too. Without an app rule it also
    // needs the ElevenLabs switch. With a rule for an Eleven voice, the switch is ignored. With
    // any other rule, the system voice speaks even if premium is ready.
    const bool ownVoiceReady = m_elevenKey.has_value() && m_settings.elevenVoiceID().has_value();
    if (!m_appVoice) {
        return premiumReady() || (m_settings.elevenEnabled() && ownVoiceReady);
    }
    if (m_appVoice->kind == AppVoiceRule::Voice::Kind::Eleven) {
        return premiumReady() || ownVoiceReady; // the rule asks for it, whatever the switch says
    }
    return false;
}

void AppCoordinator::applySpeechSettings()
{
    noteCall("applySpeechSettings");
    // An app rule naming an Apple voice overrides the chosen voice. An Eleven rule, or no rule,
    // leaves the settings' voice on the session for any fallback.
    if (m_appVoice && m_appVoice->kind == AppVoiceRule::Voice::Kind::Apple) {
        m_session->setVoiceIdentifier(m_appVoice->identifier);
    } else {
        m_session->setVoiceIdentifier(m_settings.voiceIdentifier());
    }
    m_session->setRate(rate(m_settings.pace()));
    m_systemSpeech->setOtherLanguages(
        m_settings.speakOtherLanguages() ? OtherLanguages::MatchingVoice : OtherLanguages::ChosenVoice);
    // Lead chunks are capped at kOnlineLeadChunk UTF-16 units only while the online voice speaks.
    // Passing nullopt lifts the cap for the system voice.
    m_session->setLeadChunkMaxUTF16(usingEleven() ? std::optional<std::int64_t>(kOnlineLeadChunk) : std::nullopt);
}

void AppCoordinator::selectVoiceFor(const std::optional<std::string>& bundleID)
{
    const std::optional<AppVoiceRule> rule = m_settings.appVoice(bundleID);
    // No rule for this bundle clears the previous application's voice, so its rule does not carry
    // over.
    m_appVoice = rule ? std::optional(rule->voice) : std::nullopt;
    applySpeechSettings();
}

std::optional<ElevenLabsConfig> AppCoordinator::onlineVoiceConfig() const
{
    // Premium wins over the user's own key when both could serve. It uses the service's relay
    // model instead of the model chosen in settings.
    if (premiumReady()) {
        return ElevenLabsConfig { ElevenLabsRoute::premium(m_ports.service.serviceURL, m_ports.service.relayCredential),
            QString::fromStdString(*m_settings.premiumVoiceID()), QString::fromLatin1(kRelayModel), m_settings.pace() };
    }
    // The ElevenLabs switch is not checked here; whether this configuration is used is decided by
    // usingEleven().
    if (m_elevenKey && m_settings.elevenVoiceID()) {
        return ElevenLabsConfig { ElevenLabsRoute::ownKey(*m_elevenKey),
            QString::fromStdString(*m_settings.elevenVoiceID()), QString::fromStdString(m_settings.elevenModel()),
            m_settings.pace() };
    }
    return std::nullopt;
}

void AppCoordinator::onlineVoiceFellBack(const QString& reason, const std::exception_ptr& error)
{
    // In premium mode the reason only goes to the premium status; the own-key switch and status
    // stay as they are.
    if (premiumReady()) {
        setPremiumStatus(reason);
        return;
    }
    const QString lower = reason.toLower();
    // A refusal is recognised from an InvalidKey error or from the reason text, compared in lower
    // case. For example, "You cannot use this voice" matches "cannot use".
    const bool refused = isInvalidKey(error) || lower.contains(QStringLiteral("cannot use"))
        || lower.contains(QStringLiteral("upgrade"));
    if (refused) {
        // A refusal turns the own-key switch off so later readings stop asking. Any other failure
        // leaves it on and only tells the user.
        m_settings.setElevenEnabled(false);
        setElevenStatus(
            reason + QStringLiteral(" Switched back to the system voice — pick a voice marked “Works on Free”."));
    } else {
        setElevenStatus(reason + QStringLiteral(" — using the system voice for now."));
    }
}

void AppCoordinator::adoptNaturalVoiceIfBetter()
{
    // With no natural system voice installed, the current choice stays.
    const std::optional<VoiceInfo> best = VoiceCatalog::bestNatural(*m_systemSpeech);
    if (!best) {
        return;
    }
    // A chosen voice is kept only when it is installed and natural. A chosen voice missing from
    // the installed list is replaced. With no chosen voice, the best one is adopted.
    if (const auto& chosen = m_settings.voiceIdentifier()) {
        const auto voices = m_systemSpeech->availableVoices();
        const bool chosenIsNatural = std::any_of(voices.begin(), voices.end(),
            [&](const VoiceInfo& voice) { return voice.id == *chosen && VoiceCatalog::isNatural(voice); });
        if (chosenIsNatural) {
            return;
        }
    }
    // Stored in the settings first, because applySpeechSettings() reads the voice from there.
    m_settings.setVoiceIdentifier(best->id);
    applySpeechSettings();
    setVoiceNotice(QStringLiteral("Now using %1 (%2) — a natural voice")
                       .arg(QString::fromStdString(best->name), QString::fromStdString(best->quality)));
    log("voice: switched to a natural voice (" + best->quality + ")");
}

void AppCoordinator::previewVoice(std::optional<std::string> voiceIdentifier)
{
    noteCall(voiceIdentifier ? "previewVoice " + *voiceIdentifier : std::string("previewVoice"));
    setQueuePlayingID(std::nullopt);
    // The generation first: beginning it reports what was heard of the reading it interrupts, which
    // still counts; only the sample that follows does not.
    const std::int64_t generation = m_session->beginPreparing();
    // The sample must not add to the listened time.
    m_countListening = false;
    // Dropping the app rule makes applySpeechSettings() use the settings' voice and pace. Any
    // voice asked for is set over it below.
    m_appVoice.reset();
    applySpeechSettings();
    // The sample is the voice's own, whatever its language; the next reading sets this again.
    m_systemSpeech->setOtherLanguages(OtherLanguages::AsGiven);

    // The preview marker shows the voice asked for, else the chosen one, else "default".
    const std::optional<std::string> shown = voiceIdentifier ? voiceIdentifier : m_settings.voiceIdentifier();
    setPreviewingID(QString::fromStdString(shown.value_or("default")));
    m_previewIsApple = true;

    const QString pace = QString::fromUtf8(label(m_settings.pace())).toLower();
    QString sample = QStringLiteral("This is how the selected voice sounds at the %1 speed.").arg(pace);
    if (voiceIdentifier) {
        // Set after applySpeechSettings() so this voice wins over the settings' one.
        m_session->setVoiceIdentifier(voiceIdentifier);
        const auto voices = m_systemSpeech->availableVoices();
        const auto installed = std::find_if(
            voices.begin(), voices.end(), [&](const VoiceInfo& voice) { return voice.id == *voiceIdentifier; });
        // Only an installed voice introduces itself by name; an unknown ID keeps the generic
        // sentence.
        if (installed != voices.end()) {
            sample = QStringLiteral("Hi, I'm %1. This is how I sound at the %2 speed.")
                         .arg(QString::fromStdString(installed->name), pace);
        }
    }
    m_session->start(samplePayload(sample), generation, false);
}

void AppCoordinator::previewElevenVoice(const QUrl& url, const QString& voiceID)
{
    // Stops any system reading so the two outputs do not overlap.
    m_session->stop();
    m_elevenSpeech->playPreview(url);
    setPreviewingID(voiceID);
    m_previewIsApple = false;
    // Tied to this preview: a later preview of the same voice keeps its own 9 s.
    const std::uint64_t preview = ++m_onlinePreviews;
    m_ports.scheduler.schedule(kOnlinePreviewSeconds, this, [this, voiceID, preview] {
        if (m_onlinePreviews == preview && m_previewingID == voiceID) {
            setPreviewingID(std::nullopt);
        }
    });
}

void AppCoordinator::setElevenKey(std::optional<QString> key)
{
    // An absent or blank key trims to empty, which storeElevenKey() treats as removing the key.
    // The task runs without being awaited.
    const QString trimmed = key.value_or(QString()).trimmed();
    startTask(storeElevenKey(trimmed));
}

QCoro::Task<> AppCoordinator::changeElevenKey(std::optional<QString> key)
{
    // storeElevenKey() guards itself against the coordinator going away; nothing here follows it.
    auto store = storeElevenKey(key.value_or(QString()).trimmed());
    co_await std::move(store);
}

QCoro::Task<> AppCoordinator::storeElevenKey(QString key)
{
    // Each co_await may outlive the coordinator, so the guard is checked after each one before any
    // member is touched.
    const QPointer<AppCoordinator> self(this);
    const QString account = QString::fromLatin1(kElevenKeyAccount);
    if (key.isEmpty()) {
        auto removal = m_keychain.remove(account);
        co_await std::move(removal);
        if (!self) {
            co_return;
        }
        // Forgetting the key also turns the own-key switch off and clears any old status.
        setElevenKeyValue(std::nullopt);
        m_settings.setElevenEnabled(false);
        setElevenStatus(std::nullopt);
        co_return;
    }
    auto store = m_keychain.set(key, account);
    const bool stored = co_await std::move(store);
    if (!self) {
        co_return;
    }
    if (stored) {
        setElevenKeyValue(key);
        log("elevenlabs: key saved to keyring");
        setElevenStatus(std::nullopt);
    } else {
        // The earlier key stays in use.
        setElevenStatus(QStringLiteral("Couldn't save the key to the keyring"));
        m_ports.logger.error(LogCategory::kReading, "elevenlabs: key could not be saved to keyring");
    }
}

QString AppCoordinator::voiceUsedLabel() const
{
    // The system label is shown when the online voice is off or this reading fell back to the
    // system voice.
    if (!m_speech->useEleven() || m_speech->fallbackThisReading()) {
        // The system's own voice has one name everywhere: "System Default".
        QString label = QStringLiteral("System Default");
        const auto& id = m_session->voiceIdentifier();
        // When the fallback was the service's own, the label stays "System Default" even with a
        // voice ID set.
        if (id && !m_speech->serviceFallbackThisReading()) {
            const auto voices = m_systemSpeech->availableVoices();
            const auto found
                = std::find_if(voices.begin(), voices.end(), [&](const VoiceInfo& voice) { return voice.id == *id; });
            if (found != voices.end()) {
                label = QStringLiteral("System · ") + QString::fromStdString(found->name);
            }
        }
        if (const auto& reason = m_speech->fallbackReason()) {
            const QString prefix = QStringLiteral("ElevenLabs: ");
            // Drops a leading "ElevenLabs: " so the name is not repeated. For example,
            // "ElevenLabs: quota exceeded" gives " — ElevenLabs refused: quota exceeded".
            label += QStringLiteral(" — ElevenLabs refused: ")
                + (reason->startsWith(prefix) ? reason->mid(prefix.size()) : *reason);
        }
        return label;
    }
    if (!premiumReady()) {
        const auto& name = m_settings.elevenVoiceName();
        // Without premium, the label shows the own-key voice's saved name, or "your voice" when
        // none is saved.
        return QStringLiteral("ElevenLabs · ") + (name ? QString::fromStdString(*name) : QStringLiteral("your voice"));
    }
    const auto& name = m_settings.premiumVoiceName();
    // Keeps the premium name up to its first " - ". For example, "Ada - warm narrator" shows as
    // "Premium · Ada".
    const QString shown
        = name ? QString::fromStdString(*name).section(QStringLiteral(" - "), 0, 0) : QStringLiteral("voice");
    return QStringLiteral("Premium · ") + shown;
}

} // namespace sayloft
