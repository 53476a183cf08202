#pragma once

// Qt first: moc (which reads this header) cannot parse <compare> unless a Qt header came before it.
#include <QObject>

#include "DiagnosticRecord.h"
#include "HoldTapGesture.h"
#include "KeyCommandOrder.h"
#include "ReadingRecords.h"
#include "ReadingSession.h"
#include "SessionState.h"
#include "Stopwatch.h"
#include "common/SharedTask.h"
#include "coordinator/Continuation.h"
#include "coordinator/CoordinatorPorts.h"
#include "coordinator/LookupKey.h"
#include "coordinator/ReadingSource.h"
#include "coordinator/TextLookup.h"
#include "extraction/ScreenOCR.h"
#include "settings/AppVoiceRule.h"
#include "settings/ElevenLabsClient.h"
#include "settings/Feedback.h"
#include "settings/HotkeyManager.h"
#include "settings/KeychainStore.h"
#include "settings/QueueStore.h"
#include "settings/StatsStore.h"
#include "settings/StorageStatus.h"
#include "speech/ElevenLabsConfig.h"
#include "speech/ElevenLabsStreaming.h"
#include "ui/KeyNames.h"
#include "workspace/Workspace.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class DevTrigger;
class ElevenLabsSpeechEngine;
class ReadingSettings;
class RoutingSpeechEngine;
class DispatcherSpeechEngine;
class SystemSpeechEngine;

// The one object that ties the program together: it owns the stores, the hot-key manager, the
// speech engines and the reading session, reads other applications through the two accessibility
// extractors of its ports, turns gestures and commands into readings, and publishes the state every
// window shows. Each published property has a change signal, sent only when its value changes
// (lastReading: on every reading); changed() is sent after the reading-state events that the shell
// reacts to. Main thread; made once by the shell right after the settings and kept for the whole
// run. Every callback it hands out holds it through a QPointer and does nothing once it is gone.
// The operations of the voices and speech settings live in AppCoordinatorVoices.cpp, the reading
// request and start in AppCoordinatorReading.cpp, the session callbacks in
// AppCoordinatorSession.cpp, the records in AppCoordinatorRecords.cpp, the hot keys and the gesture
// in AppCoordinatorHotkeys.cpp, the queue in AppCoordinatorQueue.cpp.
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
    // How long a text found at the pointer waits for the selection's answer before it is read; a
    // highlight told later still takes its place.
    static constexpr double kSelectionWait = 1.0;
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

    // Builds everything in order: the stores, the key read (which completes later), the hot keys,
    // the speech engines and the session, their callbacks; then adopts a natural voice when one is
    // better and takes the instant-start setting into the gesture. Never fails.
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
    // The outside services it was built with, for the views that talk to them directly.
    const CoordinatorPorts& ports() const { return m_ports; }
    // How the keyboard names the shortcuts now; views show shortcuts through it.
    const KeyNames& keyNames() const { return m_keyNames; }
    KeyNames& keyNames() { return m_keyNames; }
    StatsStore& stats() { return m_stats; }
    QueueStore& queue() { return m_queue; }
    // Whether the settings, the history and the queue reach the disk; the tray and the dashboard show it.
    const StorageStatus& storage() const { return m_storage; }
    ReadingSession& session() { return *m_session; }
    // The settings form copies its instant-start switch into the gesture.
    HoldTapGesture& gesture() { return m_gesture; }
    // False while a hold is not yet confirmed; the shell hides the player panel meanwhile.
    bool isSpeechGateOpen() const { return m_speechGateOpen; }
    // The user's own online-voice key; absent until the keyring has answered, and when none is stored.
    const std::optional<QString>& elevenKey() const { return m_elevenKey; }
    // Tasks the coordinator started that have not ended yet (key reads and changes, the voice log).
    int runningTasks() const { return m_runningTasks; }

    // ---- Hot keys, the reading key's gesture, the menu command and the developer trigger.
    // How long the menu command waits before it reads at the pointer, in seconds.
    static constexpr double kMenuDelay = 2.0;
    // What the player and the tray say while the desktop asks the user to allow a screen capture.
    static constexpr const char* kConsentWaitHint = "Waiting for permission to capture the screen";
    // What they say while readings take the focused text because the desktop still asks whether the
    // screen may be shared, and after the user refused or left the question unanswered.
    static constexpr const char* kScreenAskedHint
        = "Reading the focused text until you answer the desktop's screen-sharing question";
    static constexpr const char* kScreenRefusedHint
        = "Reading the focused text: screen sharing was not allowed (Settings › Permissions asks again)";
    // The developer switch that lets another process start a reading through the session bus.
    static constexpr const char* kDevRemoteTriggerKey = "devRemoteTrigger";

    // Whether the user refused the desktop's question to share the screen in this run, or left it
    // unanswered until it ended: readings take the focused text, and nothing asks again until
    // askToShareScreen().
    bool isScreenSharingRefused() const { return m_screenQuestion == ScreenQuestion::Refused; }
    // Asks the desktop again whether the screen may be shared, as the user asked from the settings;
    // the answer counts from the next reading on. Nothing happens while it asks or the stream is open.
    void askToShareScreen();

    // (Re)registers the read, hold, pause, save and stop shortcuts from the settings, in that order,
    // and publishes the shortcuts that could not be had in hotkeyProblem, one line each.
    void registerHotkeys();
    // The keyboard's layout changed: registrations have followed their keys; when a shortcut had a
    // problem or a registered key is gone from the layout, registers again to say so.
    void keyboardChanged();
    // The reading key went down / came up at `at` (seconds of uptime): feeds the gesture and carries
    // out what it answers.
    void holdKeyDown(double at);
    void holdKeyUp(double at);
    // Carries out one answer of the gesture; nothing for none. `pressedAt`: when the key that began
    // it went down (seconds of uptime), so that the hold is confirmed that long after the press
    // however late the press arrived (a command's process start); absent: as it arrives.
    void perform(std::optional<HoldTapGesture::Action> action, std::optional<double> pressedAt = std::nullopt);
    // How much earlier than its arrival a reading-key command is ever taken to have started: a
    // start time from a stalled or clock-skewed process can misplace the key by no more (seconds).
    static constexpr double kKeyCommandMostLate = 2.0;
    // The reading key's press or release command of another launch, started at `startedAt`
    // (seconds of uptime; absent: as it arrives): put back in the order the key moved and fed to
    // the gesture as the key itself.
    void readingKeyCommand(KeyCommandOrder::Transition transition, std::optional<double> startedAt);
    // Whether a reading is under way: preparing, speaking or paused, or waiting for the screen.
    bool isReadingGoing() const;
    // The toggle-read shortcut and the read command: a reading under way stops; else one starts,
    // as activate() with the pointer now.
    void toggleReading();
    // The user's stop: ends the reading, the queue playback and the running lookup.
    void stop();
    // Shows a hint, then reads at wherever the pointer is kMenuDelay later.
    void activateFromMenu();
    // Listens for the developer trigger on the session bus while "devRemoteTrigger" is true.
    void installDevTriggerIfEnabled();
    // Loads the on-device recogniser in the background, so that the first reading of a window
    // that shows no text does not wait for it.
    void prepareRecognition();

    // ---- The queue of saved highlights.
    // Between a completed queue item and the next, in seconds.
    static constexpr double kQueueAdvanceDelay = 0.5;

    // Saves the highlight of the front application to the queue (Pop), or says why nothing was
    // saved (Tink and queueNotice). Never reads the text at the pointer or captures the screen.
    void saveSelectionToQueue();
    // Plays the item with this id (listened or not), else the oldest unlistened item; nothing at
    // all when there is none.
    void playQueue(std::optional<std::string> id = std::nullopt);
    // Reads one saved item as a selection reading that counts in the history.
    void play(const QueueItem& item);
    // Reads a text with the voice of the settings; counts for no statistics.
    void say(const QString& text);

    // ---- Reading requests.
    // How long a completed or stopped reading stays shown before the session returns to idle (s).
    static constexpr double kIdleDelay = 4.0;
    // The online voice's audio is asked for this many leading utterances before speech starts.
    static constexpr std::int64_t kPrefetchUtterances = 2;
    // The diagnostics list keeps this many records, newest first.
    static constexpr std::size_t kMaxDiagnostics = 50;
    // The last reading's first sentence is cut at this many user-perceived characters.
    static constexpr std::int64_t kFirstSentenceMax = 400;

    // Where a request without a point of its own starts now (readingSource() with this session,
    // the settings and, in a Wayland session, where the X server has the pointer).
    ReadingSource currentReadingSource() const;
    // How readings find their start in this session: at the pointer on X11; in a Wayland session
    // through the screen-cast stream where the ports say so, else from the focused text.
    ReadingRoute readingRoute() const;
    // Starts a reading of the text at `point` (absent: the pointer now, or the focused text where
    // currentReadingSource() says so; a given point is always read). A gated request makes
    // itself heard (speech or failure) only once openSpeechGate() is called; failures end through
    // finishFailure().
    void activate(std::optional<ScreenPoint> point, bool gated);
    // The hold is confirmed: runs the start or failure report that waited for it.
    void openSpeechGate();
    // A tap ended the request before its hold was confirmed: the next request, when it comes soon
    // and at the same place, takes the running lookup over instead of starting another.
    void allowLookupReuse() { m_lastLookupReusable = true; }
    // Ends the request of `generation` with `error`: the session fails, the failure becomes the
    // last reading and a diagnostic record, and (unless the player shows it) Tink sounds. Does
    // nothing once a newer request or a stop has taken the session over.
    void finishFailure(const ReadingError& error, std::int64_t generation, const Stopwatch& watch,
        const std::optional<std::string>& bundleID);
    // The one-line description of a payload ("Accessibility text · anchor: word · ...").
    static QString detailLine(const ReadingPayload& payload);

    // ---- Last reading and diagnostics.
    // Publishes `payload` as the last reading and, with a window, looks up its web page's host.
    void rememberReading(const ReadingPayload& payload, const QString& app, const std::optional<std::string>& bundleID,
        const std::optional<TargetWindow>& window, ScreenPoint point);
    // Adds a diagnostic record (no text, only a size bucket) at the front of diagnostics().
    void record(const std::string& outcome, const ReadingPayload* payload, const Stopwatch& watch,
        const std::optional<std::string>& bundleID);
    // Writes the beginning of the payload's first blocks and their spoken forms to the log.
    void logExcerpts(const ReadingPayload& payload) const;
    // With the online voice in use, asks it for the audio of the payload's first utterances now, so
    // that speech starts sooner; the gate is not waited for.
    void prefetchOnline(const ReadingPayload& payload);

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
    // The same change, for a caller that waits until the keyring has answered and elevenKey() and
    // elevenStatus() tell the outcome.
    QCoro::Task<> changeElevenKey(std::optional<QString> key);
    // The account requests with the user's own key (voices, usage, the voice library).
    ElevenLabsClient& elevenClient() { return m_elevenClient; }
    // Switches to the best natural system voice unless a natural voice is chosen and installed.
    void adoptNaturalVoiceIfBetter();
    // Publishes why the online voice gave way to the system voice; turns the own-key voice off when
    // the service refused the voice (the invalid-key error, or "cannot use" or "upgrade" in the reason).
    void onlineVoiceFellBack(const QString& reason, const std::exception_ptr& error);
    // The voice menus: switching to one online route hides the last problem of that route.
    void clearElevenStatus() { setElevenStatus(std::nullopt); }
    void clearPremiumStatus() { setPremiumStatus(std::nullopt); }
    // The installed system voices, for the voice pickers.
    const SystemSpeechEngine& systemSpeech() const { return *m_systemSpeech; }
    // A list of voices is about to show: the desktop's speech service, which the start leaves
    // alone unless the chosen voice is one of its own, is reached for its voices, which join
    // systemSpeech()'s list (voicesChanged) as they come.
    void listEveryVoice();
    // Whether the speech relay is configured (its service address and credential), whatever the settings say.
    bool hasRelayRoute() const { return m_ports.service.hasRelay(); }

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
    // The record of the reading in progress (the now-reading card shows its application and kind);
    // nothing between readings. Not announced: it changes together with the state.
    const std::optional<ListeningDraft>& currentEntry() const { return m_currentEntry; }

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
        // The frontmost application's selection, asked beside a read at the pointer that then
        // leaves it out: the reading starts without waiting for it, and gives way to a highlight.
        std::optional<SharedTask<LookupResult>> selection;
    };
    // A request that waits for the screen-cast stream to open, as it was made.
    struct ScreenStart
    {
        std::optional<ScreenPoint> point;
        bool gated = false;
    };
    // Continuation blocks that arrived while the start of their reading waited for the gate.
    struct PendingAppend
    {
        std::int64_t generation = 0;
        std::vector<ReadingBlock> blocks;
        bool last = true; // nothing comes after these
    };

    // activate(), told whether the screen-cast stream could not be opened for this request (then
    // the focused text is read).
    void activateWith(std::optional<ScreenPoint> point, bool gated, bool screenUnavailable);
    // Opens the screen-cast stream on a capture thread (the desktop may ask the user first), then
    // makes the request that waited for it, unless a stop came meanwhile.
    QCoro::Task<> openScreenStream();

    template <typename T> void publish(T& field, T value, void (AppCoordinator::*changedSignal)());
    void setState(SessionState state);
    void setDetail(QString detail);
    void setHint(std::optional<QString> hint);
    // Shows, or takes back, that a capture waits for the user to answer the desktop's consent dialog.
    void showConsentWait(bool waiting);
    void setPreviewingID(std::optional<QString> id);
    void setQueuePlayingID(std::optional<QString> id);
    void setQueueNotice(std::optional<QString> notice);
    void setHotkeyProblem(std::optional<QString> problem);
    void setVoiceNotice(std::optional<QString> notice);
    void setElevenStatus(std::optional<QString> status);
    void setPremiumStatus(std::optional<QString> status);
    void setLastVoiceUsed(std::optional<QString> label);
    // Every reading is a new last reading, even one that looks the same: always announced.
    void setLastReading(std::optional<LastReading> reading);
    void setElevenKeyValue(std::optional<QString> key);

    // Session callbacks.
    void sessionChanged(const SessionState& state);
    // A speech engine's audio output broke under the reading (the sound server ended): the reading
    // fails, so the user hears why it fell silent, and the next one opens the output afresh.
    void speechOutputFailed();
    // A reading that asked for a voice of the speech service goes on with the system voice.
    void serviceVoiceFellBack(const QString& reason);
    void firstSpeech(std::int64_t generation);
    void listened(std::int64_t words, double seconds);
    // A queue item's reading left the active states: mark it, then move on or end the playback.
    void queueSessionChanged(const SessionState& state);
    // `fromFocus`: the highlight of the application that has the keyboard, which then names the
    // application; else that of the frontmost one, named by `appName`.
    QCoro::Task<> saveTask(TextLookup::Request request, QString appName, QString shortcut, bool fromFocus);

    // Turns the current listening entry into a history entry.
    void finalizeEntry();
    // Returns the session to idle kIdleDelay from now unless its state has changed by then.
    void scheduleIdleIfUnchanged(const SessionState& state);

    // The reading of one request: what the reading task was handed.
    struct ReadingRequest
    {
        SharedTask<LookupResult> lookup;
        bool reused = false;
        std::shared_ptr<Stopwatch> watch; // the request's own, shared with a deferred failure
        std::int64_t generation = 0;
        std::optional<TargetWindow> window;
        ScreenPoint point;
        std::optional<ApplicationInfo> front;
        CancellationFlag cancelled; // the reading task's own
        // The focused text or the screen is read: no window of the X server names the application,
        // the payload alone does.
        bool namedByPayload = false;
        // The selection's own lookup, asked beside `lookup` (RunningLookup::selection).
        std::optional<SharedTask<LookupResult>> selection;
    };
    QCoro::Task<> readingTask(ReadingRequest request);
    // What the selection's own lookup answered: a highlight to read alone, a refusal (a password
    // field, an excluded application), or neither, which leaves the reading at the pointer as it is.
    struct SelectionAnswer
    {
        std::optional<LookupResult> highlight;
        std::optional<ReadingError> refusal;
    };
    static QCoro::Task<SelectionAnswer> selectionAnswer(SharedTask<LookupResult> selection);
    // The selection answered after the reading at the pointer began: that reading ends and the
    // highlight is read in its place (or the refusal ends it), as a reading of its own.
    void giveWayToSelection(ReadingRequest request, SelectionAnswer answer);
    // Runs `action` now while the gate is open; otherwise keeps it for openSpeechGate().
    void whenGateOpens(std::function<void()> action);
    // Ends the request of `generation` with `error` through finishFailure() once the gate opens.
    void failWhenGateOpens(
        ReadingError error, std::int64_t generation, Stopwatch watch, std::optional<std::string> bundleID);
    void startReading(const ReadingPayload& payload, std::int64_t generation, bool moreComing);
    // The application of a payload's own bundle identifier among the running ones we know of.
    std::optional<ApplicationInfo> runningApplication(const std::string& bundleID,
        const std::optional<TargetWindow>& window, const std::optional<ApplicationInfo>& front);
    // Goes on with the reading `generation` until `cancelled` (the reading task's own flag) is set.
    void continueReading(const Continuation& continuation, std::int64_t generation, CancellationFlag cancelled);
    QCoro::Task<> continueAX(AXContinuation rest, std::int64_t generation, CancellationFlag cancelled);
    QCoro::Task<> continueOCR(OCRContinuation rest, std::int64_t generation);
    // Reads on below the window of a document that lists only what is on screen, a page at a time
    // as the speech of the reading `generation` reaches the last of its `known` blocks, then tells
    // the reading that nothing more comes; when the reading has ended, puts the view back.
    QCoro::Task<> readOnBelowView(std::int64_t generation, CancellationFlag cancelled, std::size_t known);
    // Resumes, from the event loop, what waits for the session's speech to move on (an utterance
    // ended or began, or the state changed); never from inside the session's callback.
    void speechMoved();
    // Suspends until the next speechMoved().
    struct SpeechMove
    {
        AppCoordinator* self;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { self->m_speechWaiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };
    // Waits until the speech of the reading `generation` reaches one of the last two of its `known`
    // blocks (true), or until the reading has ended or another began (false).
    QCoro::Task<bool> speechReaches(std::int64_t generation, std::size_t known);
    // Hands continuation blocks to the reading `generation`; unless `last` is false, tells it that
    // nothing more comes.
    void deliver(std::vector<ReadingBlock> blocks, std::int64_t generation, bool last = true);
    QCoro::Task<> lookUpWebHost(std::int32_t pid, ScreenPoint point, std::uint64_t reading);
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
    // Tells the ports' onCall of an operation the windows ask for.
    void noteCall(const std::string& call) const;

    // Owned, in the order they are made.
    ReadingSettings& m_settings;
    CoordinatorPorts m_ports;
    StatsStore m_stats;
    QueueStore m_queue;
    StorageStatus m_storage;
    KeychainStore m_keychain;
    ScreenOCR m_ocr;
    HotkeyManager m_hotkeys;
    KeyNames m_keyNames;
    HoldTapGesture m_gesture;
    KeyCommandOrder m_keyCommands; // the reading key's commands, in the order the key moved
    ElevenLabsClient m_elevenClient; // the account requests: the developer voice list, warm-ups
    ElevenLabsStreaming m_elevenStreaming;
    // The engines are shared with the routing engine, which the session speaks through; the
    // coordinator keeps them to list voices, configure and prefetch.
    std::shared_ptr<ElevenLabsSpeechEngine> m_elevenSpeech;
    std::shared_ptr<SystemSpeechEngine> m_systemSpeech;
    std::shared_ptr<DispatcherSpeechEngine> m_serviceSpeech; // with a speech service only
    bool m_serviceOutageTold = false; // the fallback from the speech service was told since it last ran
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
    std::vector<std::coroutine_handle<>> m_speechWaiters; // see SpeechMove
    std::optional<RunningLookup> m_lastLookup;
    std::optional<ScreenStart> m_screenStart; // the latest request waiting for the stream to open
    // The desktop's question whether the screen may be shared, asked once per run: none up (not asked
    // yet, or answered yes), up now, or refused or left unanswered until it ended.
    enum class ScreenQuestion { None, Asking, Refused };
    ScreenQuestion m_screenQuestion = ScreenQuestion::None;
    bool m_screenOpening = false; // the stream is being opened (a tap may have left no request waiting)
    bool m_lastLookupReusable = false;
    bool m_speechGateOpen = true;
    std::function<void()> m_gatedStart; // the deferred start or failure of the current request
    DevTrigger* m_devTrigger = nullptr; // a child, while the developer switch is on

    std::uint64_t m_stateChanges = 0; // counts session state changes, so an idle step finds its own
    std::uint64_t m_readings = 0; // counts last readings, so a late web host finds its own
    std::uint64_t m_onlinePreviews = 0; // counts online previews, so a late clear finds its own
    int m_runningTasks = 0;
};

} // namespace sayloft
