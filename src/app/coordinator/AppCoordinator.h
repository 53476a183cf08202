#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include "DiagnosticRecord.h"
#include "HoldTapGesture.h"
#include "ReadingRecords.h"
#include "ReadingSession.h"
#include "SessionState.h"
#include "Stopwatch.h"
#include "common/SharedTask.h"
#include "coordinator/AccessibilityLookupExtractor.h"
#include "coordinator/Continuation.h"
#include "coordinator/CoordinatorPorts.h"
#include "coordinator/LookupKey.h"
#include "coordinator/TextLookup.h"
#include "extraction/AccessibilityExtractor.h"
#include "extraction/ScreenOCR.h"
#include "settings/AppVoiceRule.h"
#include "settings/ElevenLabsClient.h"
#include "settings/Feedback.h"
#include "settings/HotkeyManager.h"
#include "settings/KeychainStore.h"
#include "settings/QueueStore.h"
#include "settings/StatsStore.h"
#include "speech/ElevenLabsConfig.h"
#include "speech/ElevenLabsStreaming.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class ElevenLabsSpeechEngine;
class ReadingSettings;
class RoutingSpeechEngine;
class SystemSpeechEngine;

// The one object that ties the program together: it owns the stores, the two accessibility
// extractors, the hot-key manager, the speech engines and the reading session, turns gestures and
// commands into readings, and publishes the state every window shows. Each published property has a
// change signal, sent only when its value changes (lastReading: on every reading); changed() is sent
// after the reading-state events that the shell reacts to. Main thread; made once by the shell right after the settings
// and kept for the whole run. Every callback it hands out holds it through a QPointer and does nothing once it is gone.
// The operations of the voices and speech settings live in AppCoordinatorVoices.cpp.
class AppCoordinator final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(sayloft::SessionState state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(std::vector<sayloft::DiagnosticRecord> diagnostics READ diagnostics NOTIFY diagnosticsChanged)
    Q_PROPERTY(std::optional<QString> hotkeyProblem READ hotkeyProblem NOTIFY hotkeyProblemChanged)
    Q_PROPERTY(std::optional<QString> appTip READ appTip NOTIFY appTipChanged)
    Q_PROPERTY(std::optional<QString> hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(std::optional<QString> queuePlayingID READ queuePlayingID NOTIFY queuePlayingIDChanged)
    Q_PROPERTY(std::optional<QString> queueNotice READ queueNotice NOTIFY queueNoticeChanged)
    Q_PROPERTY(std::optional<QString> previewingID READ previewingID NOTIFY previewingIDChanged)
    Q_PROPERTY(std::optional<sayloft::LastReading> lastReading READ lastReading NOTIFY lastReadingChanged)
    Q_PROPERTY(std::optional<QString> voiceNotice READ voiceNotice NOTIFY voiceNoticeChanged)
    Q_PROPERTY(std::optional<QString> elevenStatus READ elevenStatus NOTIFY elevenStatusChanged)
    Q_PROPERTY(std::optional<QString> lastVoiceUsed READ lastVoiceUsed NOTIFY lastVoiceUsedChanged)
    Q_PROPERTY(std::optional<QString> premiumStatus READ premiumStatus NOTIFY premiumStatusChanged)

public:
    // The gesture of the reading key, in seconds.
    static constexpr double kHoldThreshold = 0.15;
    static constexpr double kDoubleTapWindow = 0.35;
    static constexpr double kInstantTapMax = 0.3;
    // The session keeps this many utterances queued behind the sounding one.
    static constexpr int kLookahead = 1;
    // The keychain account of the user's own online-voice key.
    static constexpr const char* kElevenKeyAccount = "elevenlabs";
    // The developer switch that lists the account's online voices in the log at start.
    static constexpr const char* kDevLogElevenVoicesKey = "devLogElevenVoices";
    // A short first utterance for the online voice, so that its audio starts sooner (UTF-16 units).
    static constexpr std::int64_t kOnlineLeadChunk = 80;
    // The synthesis model of the speech relay.
    static constexpr const char* kRelayModel = "eleven_v4_turbo";
    // How long an online voice's preview counts as playing, in seconds.
    static constexpr double kOnlinePreviewSeconds = 9.0;

    // Builds everything in order: the stores, the key read (which completes later), the extractors,
    // the hot keys, the speech engines and the session, their callbacks; then adopts a natural voice
    // when one is better and takes the instant-start setting into the gesture. Never fails.
    AppCoordinator(ReadingSettings& settings, CoordinatorPorts ports, QObject* parent = nullptr);
    ~AppCoordinator() override;

    // ---- Published state.
    const SessionState& state() const { return m_state; }
    const QString& detail() const { return m_detail; }
    const std::vector<DiagnosticRecord>& diagnostics() const { return m_diagnostics; }
    const std::optional<QString>& hotkeyProblem() const { return m_hotkeyProblem; }
    const std::optional<QString>& appTip() const { return m_appTip; }
    const std::optional<QString>& hint() const { return m_hint; }
    const std::optional<QString>& queuePlayingID() const { return m_queuePlayingID; }
    const std::optional<QString>& queueNotice() const { return m_queueNotice; }
    const std::optional<QString>& previewingID() const { return m_previewingID; }
    const std::optional<LastReading>& lastReading() const { return m_lastReading; }
    const std::optional<QString>& voiceNotice() const { return m_voiceNotice; }
    const std::optional<QString>& elevenStatus() const { return m_elevenStatus; }
    const std::optional<QString>& lastVoiceUsed() const { return m_lastVoiceUsed; }
    const std::optional<QString>& premiumStatus() const { return m_premiumStatus; }

    // The settings form empties the diagnostics list; the menu's Dismiss item removes the tip.
    void clearDiagnostics();
    void dismissAppTip();

    // ---- What other parts of the program use directly.
    ReadingSettings& settings() const { return m_settings; }
    StatsStore& stats() { return m_stats; }
    QueueStore& queue() { return m_queue; }
    ReadingSession& session() { return *m_session; }
    // The settings form copies its instant-start switch into the gesture.
    HoldTapGesture& gesture() { return m_gesture; }
    // False while a hold is not yet confirmed; the shell hides the player panel meanwhile.
    bool isSpeechGateOpen() const { return m_speechGateOpen; }
    // The user's own online-voice key; absent until the keyring has answered, and when none is stored.
    const std::optional<QString>& elevenKey() const { return m_elevenKey; }
    // Tasks the coordinator started that have not ended yet (key reads and changes, the voice log).
    int runningTasks() const { return m_runningTasks; }

    // ---- Tips.
    // Shows `tip` in appTip unless it already shows there; the first time ever also logs it.
    void showTipOnce(const QString& tip);
    // What the text lookup shows its tips through: showTipOnce(), and nothing once the coordinator is gone.
    std::function<void(const QString&)> showTipCallback();

    // ---- Voices and speech settings.
    // Pushes the voice, the pace and the lead-chunk size into the session.
    void applySpeechSettings();
    // Takes the voice that the user's rule gives the application being read (none without a rule
    // or an id) for the current reading, then applies the speech settings.
    void selectVoiceFor(const std::optional<std::string>& bundleID);
    // Whether a reading now goes to the online voice.
    bool usingEleven() const;
    // Whether the speech relay is the online route in use.
    bool premiumReady() const;
    // The online voice's route, voice, model and pace: the relay when it is ready, else the user's own
    // key with the chosen online voice; absent when neither can speak.
    std::optional<ElevenLabsConfig> onlineVoiceConfig() const;
    // Speaks a sample sentence with the given system voice (absent: the chosen one). The sample counts
    // for no statistics; the reading it interrupts keeps what was heard of it.
    void previewVoice(std::optional<std::string> voiceIdentifier);
    // Ends any reading and plays an online voice's preview recording; `voiceID` counts as previewing
    // for 9 s.
    void previewElevenVoice(const QUrl& url, const QString& voiceID);
    // Stores (trimmed) or, when empty or absent, removes the user's online-voice key; completes later.
    void setElevenKey(std::optional<QString> key);
    // Switches to the best natural system voice unless a natural voice is chosen and installed.
    void adoptNaturalVoiceIfBetter();
    // Publishes why the online voice gave way to the system voice; turns the own-key voice off when
    // the service refused the voice (the invalid-key error, or "cannot use" or "upgrade" in the reason).
    void onlineVoiceFellBack(const QString& reason, const std::exception_ptr& error);

signals:
    // After the reading-state events the shell follows: hot keys registered, each session state
    // change, the menu hint, the hold gate opening, a tip shown.
    void changed();

    void stateChanged();
    void detailChanged();
    void diagnosticsChanged();
    void hotkeyProblemChanged();
    void appTipChanged();
    void hintChanged();
    void queuePlayingIDChanged();
    void queueNoticeChanged();
    void previewingIDChanged();
    void lastReadingChanged();
    void voiceNoticeChanged();
    void elevenStatusChanged();
    void lastVoiceUsedChanged();
    void premiumStatusChanged();
    void elevenKeyChanged();

private:
    // The listening entry of the current reading, written to the history when it ends.
    struct ListeningDraft
    {
        double date = 0; // reference seconds
        QString app;
        std::int64_t words = 0;
        double seconds = 0;
        bool selection = false;
        std::optional<std::string> bundleID;
    };
    // The latest started reading, until its first speech makes its diagnostic record.
    struct PendingRecord
    {
        std::int64_t generation = 0;
        Stopwatch watch;
        ReadingPayload payload;
    };
    // The latest text lookup, kept so that the next request may take it over.
    struct RunningLookup
    {
        LookupKey key;
        SharedTask<LookupResult> task;
        CancellationFlag cancelled; // the lookup's own: a stop sets it
    };
    // Continuation blocks that arrived while the start of their reading waited for the gate.
    struct PendingAppend
    {
        std::int64_t generation = 0;
        std::vector<ReadingBlock> blocks;
    };

    template <typename T> void publish(T& field, T value, void (AppCoordinator::*changedSignal)());
    void setState(SessionState state);
    void setPreviewingID(std::optional<QString> id);
    void setQueuePlayingID(std::optional<QString> id);
    void setVoiceNotice(std::optional<QString> notice);
    void setElevenStatus(std::optional<QString> status);
    void setPremiumStatus(std::optional<QString> status);
    void setLastVoiceUsed(std::optional<QString> label);
    // Every reading is a new last reading, even one that looks the same: always announced.
    void setLastReading(std::optional<LastReading> reading);
    void setElevenKeyValue(std::optional<QString> key);

    // Session callbacks.
    void sessionChanged(const SessionState& state);
    void firstSpeech(std::int64_t generation);
    void listened(std::int64_t words, double seconds);
    // The label of the voice that speaks the current reading.
    QString voiceUsedLabel() const;

    // The services of one text lookup: the cursor extractor only when `withCursor`.
    TextLookup::Services lookupServices(bool withCursor, CancellationFlag cancelled);

    // Starts a coroutine the coordinator does not wait for, counted in runningTasks().
    void startTask(QCoro::Task<> task);
    QCoro::Task<> loadElevenKey();
    QCoro::Task<> storeElevenKey(QString key);
    QCoro::Task<> logElevenVoices(QString key);
    void log(std::string_view message) const;

    // Owned, in the order they are made.
    ReadingSettings& m_settings;
    CoordinatorPorts m_ports;
    StatsStore m_stats;
    QueueStore m_queue;
    KeychainStore m_keychain;
    AccessibilityExtractor m_ax; // the selection extractor: every accessibility call but the early read
    AccessibilityExtractor m_axCursor; // the early quick read at the pointer only
    AccessibilityLookupExtractor m_axLookup; // the lookup's calls on m_ax
    AccessibilityLookupExtractor m_axCursorLookup; // the lookup's calls on m_axCursor
    ScreenOCR m_ocr;
    HotkeyManager m_hotkeys;
    HoldTapGesture m_gesture;
    ElevenLabsClient m_elevenClient; // the account requests: the developer voice list, warm-ups
    ElevenLabsStreaming m_elevenStreaming;
    // The engines are shared with the routing engine, which the session speaks through; the
    // coordinator keeps them to list voices, configure and prefetch.
    std::shared_ptr<ElevenLabsSpeechEngine> m_elevenSpeech;
    std::shared_ptr<SystemSpeechEngine> m_systemSpeech;
    std::shared_ptr<RoutingSpeechEngine> m_speech;
    std::unique_ptr<ReadingSession> m_session;

    // Published.
    SessionState m_state;
    QString m_detail;
    std::vector<DiagnosticRecord> m_diagnostics;
    std::optional<QString> m_hotkeyProblem;
    std::optional<QString> m_appTip;
    std::optional<QString> m_hint;
    std::optional<QString> m_queuePlayingID;
    std::optional<QString> m_queueNotice;
    std::optional<QString> m_previewingID;
    std::optional<LastReading> m_lastReading;
    std::optional<QString> m_voiceNotice;
    std::optional<QString> m_elevenStatus;
    std::optional<QString> m_lastVoiceUsed;
    std::optional<QString> m_premiumStatus;

    // Private state.
    std::optional<QString> m_elevenKey;
    std::optional<AppVoiceRule::Voice> m_appVoice; // the per-application voice of the current reading
    bool m_countListening = true; // false for previews and spoken texts: no statistics, no voice label
    std::optional<ListeningDraft> m_currentEntry;
    bool m_previewIsApple = false; // the running preview is a system-voice preview
    std::optional<CancellationFlag> m_extraction; // the reading task of the latest request
    std::optional<PendingRecord> m_pending;
    bool m_pausedForTap = false;
    std::optional<PendingAppend> m_pendingOCRAppend;
    std::optional<RunningLookup> m_lastLookup;
    bool m_lastLookupReusable = false;
    bool m_speechGateOpen = true;
    std::function<void()> m_gatedStart; // the deferred start or failure of the current request
    std::uint64_t m_onlinePreviews = 0; // counts online previews, so a late clear finds its own
    int m_runningTasks = 0;
};

} // namespace sayloft
