#include "coordinator/AppCoordinator.h"

#include "capture/WindowCapture.h"
#include "common/AppIdentity.h"
#include "coordinator/AppTip.h"
#include "defaults/Defaults.h"
#include "log/Logger.h"
#include "settings/ElevenLabsClient.h"
#include "settings/ReadingSettings.h"
#include "speech/ElevenLabsSpeechEngine.h"
#include "speech/RoutingSpeechEngine.h"
#include "speech/DispatcherSpeechEngine.h"
#include "speech/SystemSpeechEngine.h"

#include <QPointer>

#include <string>

namespace sayloft {

namespace {

std::function<bool()> excerptsSwitch(Defaults& defaults)
{
    return [&defaults] { return defaults.boolValue(kDevLogExcerptsKey); };
}

} // namespace

AppCoordinator::AppCoordinator(ReadingSettings& settings, CoordinatorPorts ports, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_ports(std::move(ports))
    , m_stats(m_ports.defaults, m_ports.calendar, m_ports.currentDate)
    , m_queue(m_ports.defaults.dataFolder())
    , m_storage(m_ports.defaults, m_queue, m_ports.logger)
    , m_keychain(m_ports.keychain, m_ports.defaults)
    , m_ocr(m_ports.capture, m_ports.recognizer, m_ports.logger, excerptsSwitch(m_ports.defaults),
          m_ports.preferredLanguages, m_ports.desktop)
    , m_hotkeys(m_ports.hotkeys, m_ports.clock)
    , m_keyNames(m_ports.hotkeys,
          ReadingContext {
              .route = readingRoute(),
              .compositorScreen = m_ports.compositorScreen,
              .desktop = m_ports.desktop,
          },
          m_ports.customShortcuts)
    , m_gesture(kHoldThreshold, kDoubleTapWindow, false)
    , m_elevenClient(m_ports.http, m_ports.service.elevenLabsURL)
    , m_elevenStreaming(m_ports.http, m_elevenClient, m_ports.clock, m_ports.logger)
    , m_elevenSpeech(std::make_shared<ElevenLabsSpeechEngine>(m_elevenStreaming, m_ports.onlineAudio,
          m_ports.previewPlayer, m_ports.scheduler, m_ports.clock, m_ports.logger))
{
    m_gesture.setTripleTapEnabled(false);
    m_gesture.setInstantTapMax(kInstantTapMax);

    // The keyring answers on its own thread; until then the key counts as absent. Asked once the
    // event loop runs: its thread and bus connection are not part of the program's start.
    QMetaObject::invokeMethod(
        this, [this] { startTask(loadElevenKey()); }, Qt::QueuedConnection);

    m_systemSpeech
        = std::make_shared<SystemSpeechEngine>(m_ports.synthesizer, m_ports.audio, m_ports.preferredLanguages);
    if (m_ports.speechService) {
        m_serviceSpeech
            = std::make_shared<DispatcherSpeechEngine>(*m_ports.speechService, m_ports.scheduler, m_ports.clock);
        m_systemSpeech->setOtherEngines([engine = std::weak_ptr<DispatcherSpeechEngine>(m_serviceSpeech)] {
            const auto held = engine.lock();
            return held ? held->voices() : std::vector<VoiceInfo> {};
        });
        connect(m_serviceSpeech.get(), &DispatcherSpeechEngine::voicesChanged, m_systemSpeech.get(),
            &SystemSpeechEngine::voicesChanged);
        connect(m_serviceSpeech.get(), &DispatcherSpeechEngine::stateChanged, this, [this] {
            if (m_serviceSpeech->state() == SpeechServiceState::Running) {
                m_serviceOutageTold = false;
            }
        });
        // A chosen voice of the service's is wanted by the first reading: reached once the event
        // loop runs, as reaching it may start it, which the program's start does not wait for.
        // Otherwise it is left alone until a list of voices or a reading needs it.
        const std::optional<std::string>& voice = m_settings.voiceIdentifier();
        if (voice && DispatcherSpeechEngine::isServiceVoice(*voice)) {
            QMetaObject::invokeMethod(
                this, [this] { listEveryVoice(); }, Qt::QueuedConnection);
        }
    }
    m_speech = std::make_shared<RoutingSpeechEngine>(m_systemSpeech, m_elevenSpeech, m_serviceSpeech);
    m_session = std::make_unique<ReadingSession>(m_speech, kLookahead, m_ports.clock);
    m_speech->setOnServiceFallback([this](const QString& reason) { serviceVoiceFellBack(reason); });

    connect(&m_keyNames, &KeyNames::changed, this, &AppCoordinator::keyboardChanged);

    // The desktop's consent dialog may hold a capture for as long as the user takes; the player and
    // the tray say so meanwhile. Told on a capture thread; removed before this object goes.
    m_ports.capture.setConsentObserver([this](bool waiting) {
        QMetaObject::invokeMethod(
            this, [this, waiting] { showConsentWait(waiting); }, Qt::QueuedConnection);
    });

    const QPointer<AppCoordinator> self(this);
    m_speech->setUseEleven([self] { return self && self->usingEleven(); });
    m_elevenSpeech->setConfig([self] { return self ? self->onlineVoiceConfig() : std::nullopt; });
    m_speech->setOnFallback([self](const QString& reason, const std::exception_ptr& error) {
        if (self) {
            self->onlineVoiceFellBack(reason, error);
        }
    });
    m_session->setOnStateChange([self](const SessionState& state) {
        if (self) {
            self->sessionChanged(state);
            self->speechMoved();
        }
    });
    m_session->setOnFirstSpeech([self](std::int64_t generation) {
        if (self) {
            self->firstSpeech(generation);
            self->speechMoved();
        }
    });
    m_session->setOnListened([self](std::int64_t words, double seconds) {
        if (self) {
            self->listened(words, seconds);
            self->speechMoved();
        }
    });

    connect(m_systemSpeech.get(), &SystemSpeechEngine::outputFailed, this, &AppCoordinator::speechOutputFailed);
    connect(m_elevenSpeech.get(), &ElevenLabsSpeechEngine::outputFailed, this, &AppCoordinator::speechOutputFailed);
    // Installing a voice may bring a natural one.
    connect(m_systemSpeech.get(), &SystemSpeechEngine::voicesChanged, this, &AppCoordinator::adoptNaturalVoiceIfBetter);
    // Voices still being listed are looked at when the listing arrives: the start does not wait.
    if (m_systemSpeech->hasVoiceList()) {
        adoptNaturalVoiceIfBetter();
    }

    // Later changes of the setting reach the gesture through the settings form.
    m_gesture.setInstantStart(m_settings.instantStart());
}

AppCoordinator::~AppCoordinator()
{
    m_ports.capture.setConsentObserver({});
    // The session is the engines' delegate; it goes first, while they are still there.
    m_session.reset();
    m_speech.reset();
}

// ---- Published state

template <typename T> void AppCoordinator::publish(T& field, T value, void (AppCoordinator::*changedSignal)())
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    emit(this->*changedSignal)();
}

void AppCoordinator::setState(SessionState state)
{
    publish(m_state, std::move(state), &AppCoordinator::stateChanged);
}

void AppCoordinator::setDetail(QString detail)
{
    publish(m_detail, std::move(detail), &AppCoordinator::detailChanged);
}

void AppCoordinator::setHint(std::optional<QString> hint)
{
    publish(m_hint, std::move(hint), &AppCoordinator::hintChanged);
}

void AppCoordinator::showConsentWait(bool waiting)
{
    const QString text = QString::fromLatin1(kConsentWaitHint);
    if (waiting && m_screenOpening) {
        // The desktop asks whether the screen may be shared: the reading that asked waits for the
        // answer; once it has stopped, later readings take the focused text, and none asks again.
        m_screenQuestion = ScreenQuestion::Asking;
        if (!m_screenStart) {
            setHint(QString::fromLatin1(kScreenAskedHint));
            return;
        }
    }
    if (waiting)
        setHint(text);
    else if (m_hint == text)
        setHint(std::nullopt);
}

void AppCoordinator::setPreviewingID(std::optional<QString> id)
{
    publish(m_previewingID, std::move(id), &AppCoordinator::previewingIDChanged);
}

void AppCoordinator::setQueuePlayingID(std::optional<QString> id)
{
    publish(m_queuePlayingID, std::move(id), &AppCoordinator::queuePlayingIDChanged);
}

void AppCoordinator::setQueueNotice(std::optional<QString> notice)
{
    publish(m_queueNotice, std::move(notice), &AppCoordinator::queueNoticeChanged);
}

void AppCoordinator::setHotkeyProblem(std::optional<QString> problem)
{
    publish(m_hotkeyProblem, std::move(problem), &AppCoordinator::hotkeyProblemChanged);
}

void AppCoordinator::setVoiceNotice(std::optional<QString> notice)
{
    publish(m_voiceNotice, std::move(notice), &AppCoordinator::voiceNoticeChanged);
}

void AppCoordinator::setElevenStatus(std::optional<QString> status)
{
    publish(m_elevenStatus, std::move(status), &AppCoordinator::elevenStatusChanged);
}

void AppCoordinator::setPremiumStatus(std::optional<QString> status)
{
    publish(m_premiumStatus, std::move(status), &AppCoordinator::premiumStatusChanged);
}

void AppCoordinator::setLastVoiceUsed(std::optional<QString> label)
{
    publish(m_lastVoiceUsed, std::move(label), &AppCoordinator::lastVoiceUsedChanged);
}

void AppCoordinator::setLastReading(std::optional<LastReading> reading)
{
    m_lastReading = std::move(reading);
    emit lastReadingChanged();
}

void AppCoordinator::setElevenKeyValue(std::optional<QString> key)
{
    publish(m_elevenKey, std::move(key), &AppCoordinator::elevenKeyChanged);
}

void AppCoordinator::clearDiagnostics()
{
    if (m_diagnostics.empty()) {
        return;
    }
    m_diagnostics.clear();
    emit diagnosticsChanged();
}

void AppCoordinator::dismissAppTip()
{
    publish(m_appTip, std::optional<QString>(), &AppCoordinator::appTipChanged);
}

// ---- Tips and lookups

void AppCoordinator::showTipOnce(const QString& tip)
{
    if (AppTip::showOnce(m_appTip, tip, m_ports.defaults, m_ports.logger)) {
        emit appTipChanged();
        emit changed();
    }
}

std::function<void(const QString&)> AppCoordinator::showTipCallback()
{
    return [self = QPointer<AppCoordinator>(this)](const QString& tip) {
        if (self) {
            self->showTipOnce(tip);
        }
    };
}

TextLookup::Services AppCoordinator::lookupServices(bool withCursor, CancellationFlag cancelled)
{
    return TextLookup::Services { .ax = m_ports.selectionExtractor,
        .axCursor = withCursor ? &m_ports.cursorExtractor : nullptr,
        .ocr = m_ocr,
        .capture = m_ports.capture,
        .workspace = m_ports.workspace,
        .showTip = showTipCallback(),
        .cancelled = std::move(cancelled),
        .owner = QPointer<const QObject>(this),
        .selection = &m_ports.selection };
}

// ---- Tasks

void AppCoordinator::startTask(QCoro::Task<> task)
{
    ++m_runningTasks;
    QCoro::connect(std::move(task), this, [this] { --m_runningTasks; });
}

QCoro::Task<> AppCoordinator::loadElevenKey()
{
    const QPointer<AppCoordinator> self(this);
    // Tasks are named locals: GCC 12 destroys a temporary argument inside a co_await expression twice.
    auto read = m_keychain.get(QString::fromLatin1(kElevenKeyAccount));
    std::optional<QString> key = co_await std::move(read);
    if (!self) {
        co_return;
    }
    if (key && key->isEmpty()) {
        key.reset();
    }
    setElevenKeyValue(key);
    if (key && m_ports.defaults.boolValue(kDevLogElevenVoicesKey)) {
        startTask(logElevenVoices(*key));
    }
}

QCoro::Task<> AppCoordinator::logElevenVoices(QString key)
{
    const QPointer<AppCoordinator> self(this);
    std::vector<ElevenLabsVoice> voices;
    try {
        auto fetch = m_elevenClient.voices(std::move(key));
        voices = co_await std::move(fetch);
    } catch (...) {
        co_return; // a failed fetch writes nothing
    }
    if (!self) {
        co_return;
    }
    for (const ElevenLabsVoice& voice : voices) {
        const QString line
            = QStringLiteral("eleven voice: %1 | %2 | %3 | %4")
                  .arg(voice.name, voice.voice_id, voice.category.value_or(QStringLiteral("-")), voice.subtitle());
        log(line.toStdString());
    }
}

void AppCoordinator::log(std::string_view message) const
{
    m_ports.logger.notice(LogCategory::kReading, message);
}

void AppCoordinator::noteCall(const std::string& call) const
{
    if (m_ports.onCall) {
        m_ports.onCall(call);
    }
}

void AppCoordinator::prepareRecognition()
{
    m_ocr.prepare();
}

void AppCoordinator::listEveryVoice()
{
    if (m_serviceSpeech) {
        m_serviceSpeech->reachOnce();
    }
}

} // namespace sayloft
