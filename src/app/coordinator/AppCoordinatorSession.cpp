// The coordinator's side of the reading session's reports: the published state, the return to
// idle, the label of the voice that spoke, the first-speech diagnostic record and the listening
// statistics with the per-reading entry that becomes the history.

#include "coordinator/AppCoordinator.h"

#include "UnicodeText.h"
#include "Uuid.h"
#include "audio/SystemSounds.h"
#include "common/AppIdentity.h"
#include "common/Scheduler.h"
#include "log/Logger.h"
#include "settings/ReadingSettings.h"

#include <QPointer>

namespace sayloft {

void AppCoordinator::sessionChanged(const SessionState& state)
{
    ++m_stateChanges;
    setState(state);
    const bool active = state.isActive();
    if (m_previewIsApple && !active) {
        setPreviewingID(std::nullopt);
    }
    queueSessionChanged(state);
    if (!active) {
        finalizeEntry();
        m_gesture.readingEnded();
    }
    if (!active && state.kind() != SessionState::Kind::Idle) {
        log("session: " + state.statusText());
    }
    if (state.kind() == SessionState::Kind::Completed || state.kind() == SessionState::Kind::Stopped) {
        scheduleIdleIfUnchanged(state);
    }
    emit changed();
}

void AppCoordinator::speechOutputFailed()
{
    m_ports.logger.error(LogCategory::kReading, "audio: the output device failed");
    if (!m_session->state().isActive()) {
        return;
    }
    // The voice is fine: the sound went away. The next reading opens the output again and says so
    // again only while no sound output has come back.
    m_session->fail(ReadingError(ReadingError::Kind::AudioOutputUnavailable), m_session->generation());
    if (!m_settings.showPlayer()) {
        m_ports.sounds.play(SystemSound::Tink);
    }
}

void AppCoordinator::serviceVoiceFellBack(const QString& reason)
{
    m_ports.logger.error(LogCategory::kReading, "speech service: " + reason.toStdString());
    // The reading goes on; it is said once until the service runs again, not at every reading.
    if (m_serviceOutageTold) {
        return;
    }
    m_serviceOutageTold = true;
    setHint(reason + QStringLiteral(" — reading with espeak-ng"));
}

void AppCoordinator::scheduleIdleIfUnchanged(const SessionState& state)
{
    // The step belongs to this one state change: a later reading that ends the same way has its own.
    const std::uint64_t change = m_stateChanges;
    const QPointer<AppCoordinator> self(this);
    m_ports.scheduler.schedule(kIdleDelay, this, [self, change, state] {
        if (self && self->m_stateChanges == change && self->m_session->state() == state) {
            self->m_session->reset();
        }
    });
}

void AppCoordinator::firstSpeech(std::int64_t generation)
{
    if (m_countListening) {
        const QString label = voiceUsedLabel();
        setLastVoiceUsed(label);
        log("voice used: " + label.toStdString());
    }
    if (m_pending && m_pending->generation == generation) {
        PendingRecord pending = std::move(*m_pending);
        m_pending.reset();
        pending.watch.mark("first-speech");
        record("read", &pending.payload, pending.watch, std::nullopt);
    }
}

void AppCoordinator::listened(std::int64_t words, double seconds)
{
    if (!m_countListening) {
        return;
    }
    m_stats.record(words, seconds);
    if (m_currentEntry) {
        m_currentEntry->words += words;
        m_currentEntry->seconds += seconds;
    }
}

void AppCoordinator::finalizeEntry()
{
    if (!m_currentEntry) {
        return;
    }
    ListeningDraft draft = std::move(*m_currentEntry);
    m_currentEntry.reset();
    m_stats.addEntry(
        ListenEntry { createUuid(), draft.date, draft.app.toStdU16String(), draft.words, draft.seconds, draft.selection,
            draft.bundleID ? std::optional<std::u16string>(Unicode::fromUtf8(*draft.bundleID)) : std::nullopt });
}

} // namespace sayloft
