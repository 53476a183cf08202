// The coordinator's inputs: the five global shortcuts, the reading key's hold and tap gesture (from
// the key or from its press and release commands), the toggle-read shortcut, the stop command, the menu command and the developer trigger.

#include "coordinator/AppCoordinator.h"

#include "Clock.h"
#include "capture/WindowCapture.h"
#include "common/Scheduler.h"
#include "coordinator/DevTrigger.h"
#include "defaults/Defaults.h"
#include "log/Logger.h"
#include "settings/ReadingSettings.h"
#include "speech/ElevenLabsSpeechEngine.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sayloft {

void AppCoordinator::registerHotkeys()
{
    noteCall("registerHotkeys");
    using Slot = HotkeyManager::Slot;
    const QPointer<AppCoordinator> self(this);
    // Every action holds the coordinator weakly; only the reading key's care when the key moved.
    const auto guarded = [self](void (AppCoordinator::*method)()) {
        return [self, method](double) {
            if (self)
                (self.data()->*method)();
        };
    };
    const auto guardedKey = [self](void (AppCoordinator::*method)(double)) {
        return [self, method](double at) {
            if (self)
                (self.data()->*method)(at);
        };
    };

    QStringList problems;
    bool unavailable = false;
    const auto report = [&problems, &unavailable](
                            HotkeyManager::Registration registration, const QString& taken, const QString& missing) {
        if (registration == HotkeyManager::Registration::Taken)
            problems.append(taken);
        else if (registration == HotkeyManager::Registration::NotOnKeyboard)
            problems.append(missing);
        else if (registration == HotkeyManager::Registration::Unavailable)
            unavailable = true;
    };
    // "<what> <shortcut>", empty for a shortcut that is not set, and its line for a key the layout lacks.
    const auto named = [this](const QString& what, const std::optional<HotkeyCombo>& combo) {
        return combo ? what + QLatin1Char(' ') + m_keyNames.text(*combo) : QString();
    };
    const auto missing = [](const QString& lead) { return lead + QStringLiteral(" is not on this keyboard layout"); };

    const HotkeyCombo& read = m_settings.readHotkey();
    report(m_hotkeys.registerSlot(Slot::Read, read, guarded(&AppCoordinator::toggleReading)),
        QString::fromStdString(
            ReadingError::hotkeyRegistrationFailed(m_keyNames.text(read).toStdString()).userMessage()),
        missing(named(QStringLiteral("Shortcut"), read)) + QStringLiteral(" \u2014 choose another in Settings"));

    const auto& hold = m_settings.holdKey();
    const QString holdName = named(QStringLiteral("Reading key"), hold);
    report(m_hotkeys.registerSlot(
               Slot::HoldKey, hold, guardedKey(&AppCoordinator::holdKeyDown), guardedKey(&AppCoordinator::holdKeyUp)),
        holdName + QStringLiteral(" is taken by another app"), missing(holdName));

    const auto& pause = m_settings.pauseHotkey();
    const QString pauseName = named(QStringLiteral("Pause shortcut"), pause);
    report(m_hotkeys.registerSlot(Slot::PauseResume, pause,
               [self](double) {
                   if (self)
                       self->m_session->togglePause();
               }),
        pauseName + QStringLiteral(" is taken"), missing(pauseName));

    const auto& save = m_settings.saveHotkey();
    const QString saveName = named(QStringLiteral("Save shortcut"), save);
    report(m_hotkeys.registerSlot(Slot::Save, save, guarded(&AppCoordinator::saveSelectionToQueue)),
        saveName + QStringLiteral(" is taken"), missing(saveName));

    const auto& stopKey = m_settings.stopHotkey();
    const QString stopName = named(QStringLiteral("Stop shortcut"), stopKey);
    report(m_hotkeys.registerSlot(Slot::Stop, stopKey, guarded(&AppCoordinator::stop)),
        stopName + QStringLiteral(" is taken"), missing(stopName));

    // No key was taken from anyone: the session gives none, and the line says what to do instead.
    if (unavailable) {
        const std::optional<HotkeyServiceError> why = m_hotkeys.serviceError();
        problems.prepend(
            why ? QString::fromUtf8(toString(*why)) : QStringLiteral("This session gives Sayloft no global shortcuts"));
    }
    setHotkeyProblem(problems.isEmpty() ? std::nullopt : std::optional<QString>(problems.join(QLatin1Char('\n'))));
    emit changed();
}

void AppCoordinator::keyboardChanged()
{
    const KeyLabels& labels = m_keyNames.labels();
    bool keyGone = false;
    for (const std::optional<HotkeyCombo>& combo : { std::optional<HotkeyCombo>(m_settings.readHotkey()),
             m_settings.holdKey(), m_settings.pauseHotkey(), m_settings.saveHotkey(), m_settings.stopHotkey() }) {
        if (combo && !labels.contains(combo->keyCode))
            keyGone = true;
    }
    // Registering again would drop a held key's release, so a working set of shortcuts is left alone;
    // a session that stopped giving keys (the portal's late refusal) is registered again to say why.
    if (m_hotkeyProblem || keyGone || m_hotkeys.serviceError()) {
        registerHotkeys();
        return;
    }
    emit changed();
}

void AppCoordinator::holdKeyDown(double at)
{
    // Judged before the new request, so the previous reading's application voice still counts: the
    // online output and its connection are readied while the key is still going down.
    if (usingEleven()) {
        if (const auto config = onlineVoiceConfig()) {
            m_elevenSpeech->ensureEngineRunning();
            if (const auto* own = std::get_if<ElevenLabsRoute::OwnKey>(&config->route.value)) {
                m_elevenStreaming.warmUp(own->key);
            }
        }
    }
    perform(m_gesture.keyDown(at, m_session->state().isActive()), at);
}

void AppCoordinator::holdKeyUp(double at)
{
    perform(m_gesture.keyUp(at));
}

void AppCoordinator::readingKeyCommand(KeyCommandOrder::Transition transition, std::optional<double> startedAt)
{
    const double now = m_ports.clock.now();
    const double at = startedAt ? std::clamp(*startedAt, now - kKeyCommandMostLate, now) : now;
    const std::vector<KeyCommandOrder::Event> events
        = transition == KeyCommandOrder::Transition::Press ? m_keyCommands.press(at) : m_keyCommands.release(at);
    for (const KeyCommandOrder::Event& event : events) {
        if (event.transition == KeyCommandOrder::Transition::Press)
            holdKeyDown(event.at);
        else
            holdKeyUp(event.at);
    }
}

bool AppCoordinator::isReadingGoing() const
{
    return m_session->state().isActive() || m_screenStart.has_value();
}

void AppCoordinator::toggleReading()
{
    if (isReadingGoing())
        stop();
    else
        activate(std::nullopt, false);
}

void AppCoordinator::perform(std::optional<HoldTapGesture::Action> action, std::optional<double> pressedAt)
{
    if (!action)
        return;
    using Kind = HoldTapGesture::Action::Kind;
    const QPointer<AppCoordinator> self(this);
    switch (action->kind) {
    case Kind::Begin:
        activate(std::nullopt, action->gated);
        if (action->gated) {
            // The threshold runs from the press itself: the time its event or command took to
            // arrive has passed already.
            const double threshold = m_gesture.holdThreshold();
            const double left = pressedAt && std::isfinite(*pressedAt)
                ? std::clamp(*pressedAt + threshold - m_ports.clock.now(), 0.0, threshold)
                : threshold;
            m_ports.scheduler.schedule(left, this, [self] {
                if (self)
                    self->perform(self->m_gesture.holdTimerFired(self->m_ports.clock.now()));
            });
        }
        break;
    case Kind::OpenGate:
        openSpeechGate();
        break;
    case Kind::Stop:
        if (m_speechGateOpen && !m_pausedForTap) {
            // A confirmed reading: a full stop.
            stop();
        } else {
            // A tap ended before the hold was confirmed, or a tap's pause ran out: back to idle,
            // and the lookup stays running for a second press to take over.
            if (m_extraction)
                m_extraction->cancel();
            allowLookupReuse();
            m_gatedStart = nullptr;
            // A stream still opening opens for the next press; the tap itself is not read then.
            m_screenStart.reset();
            m_session->stop();
            m_session->reset();
        }
        m_pausedForTap = false;
        break;
    case Kind::HoldForSecondTap:
        m_pausedForTap = true;
        if (m_session->state().kind() == SessionState::Kind::Speaking)
            m_session->pause();
        else
            m_speechGateOpen = false; // a start that has not happened yet waits
        m_ports.scheduler.schedule(m_gesture.doubleTapWindow(), this, [self] {
            if (self)
                self->perform(self->m_gesture.secondTapWindowExpired(self->m_ports.clock.now()));
        });
        break;
    case Kind::ContinueLatched:
        m_pausedForTap = false;
        if (m_session->state().kind() == SessionState::Kind::Paused)
            m_session->resume();
        else if (!m_speechGateOpen)
            openSpeechGate();
        else if (!m_session->state().isActive())
            activate(std::nullopt, false);
        break;
    case Kind::TripleTap:
        stop();
        break;
    }
}

void AppCoordinator::stop()
{
    setQueuePlayingID(std::nullopt);
    if (m_extraction)
        m_extraction->cancel();
    if (m_lastLookup)
        m_lastLookup->cancelled.cancel();
    m_lastLookup.reset();
    // A deferred start or failure must not run when a hold timer fires after the stop.
    m_gatedStart = nullptr;
    // After a stop no reading waits on a capture that waits for the desktop's consent: its request
    // is withdrawn (the desktop's dialog closes) instead of staying up for nobody. The question
    // whether the screen may be shared stays: it is asked once per run, and its answer counts from
    // the next reading on.
    m_screenStart.reset();
    if (m_screenQuestion != ScreenQuestion::Asking)
        m_ports.capture.cancelWaitingCaptures();
    m_session->stop();
}

void AppCoordinator::activateFromMenu()
{
    setHint(currentReadingSource() == ReadingSource::Focus ? QStringLiteral("Reading the focused text in 2 s")
                                                           : QStringLiteral("Point at text — reading in 2 s"));
    emit changed();
    const QPointer<AppCoordinator> self(this);
    m_ports.scheduler.schedule(kMenuDelay, this, [self] {
        if (!self)
            return;
        self->setHint(std::nullopt);
        self->activate(std::nullopt, false);
    });
}

void AppCoordinator::installDevTriggerIfEnabled()
{
    if (m_devTrigger || !m_ports.defaults.boolValue(kDevRemoteTriggerKey))
        return;
    log("dev trigger enabled");
    const QPointer<AppCoordinator> self(this);
    m_devTrigger = new DevTrigger(
        [self](std::optional<ScreenPoint> point) {
            if (self)
                self->activate(point, false);
        },
        this);
    if (!m_devTrigger->listen())
        m_ports.logger.error(LogCategory::kReading, "dev trigger: no session bus");
}

} // namespace sayloft
