#pragma once

#include "Calendar.h"
#include "Clock.h"
#include "ScriptedLookupExtractor.h"
#include "TextLookupHarness.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakePreviewPlayer.h"
#include "audio/FakeSystemSounds.h"
#include "ax/FakeAccessibilityBackend.h"
#include "ax/FakeAccessibilityPermission.h"
#include "capture/FakeWindowCapture.h"
#include "capture/FakeWindowSelection.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "common/ServiceConfig.h"
#include "coordinator/AccessibilityExtractors.h"
#include "coordinator/AppCoordinator.h"
#include "defaults/FakeDefaults.h"
#include "hotkeys/FakeGlobalHotkeys.h"
#include "keychain/FakeKeychain.h"
#include "log/FakeLogger.h"
#include "settings/ReadingSettings.h"
#include "speech/FakeSpeechSynthesizer.h"
#include "workspace/FakeWorkspace.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sayloft {
class CustomShortcuts;
}

namespace sayloft::test {

// The reading coordinator on test doubles: every port is a fake that a test scripts before start()
// and inspects afterwards, time stands still until advance() moves the manual clock, and every
// change the coordinator publishes is written to a tape. Shared by the coordinator's suites.
// Main thread; one harness per test, so several can live in one process.
class CoordinatorHarness
{
public:
    // The reference date the clock of the history starts at: 2026-03-14, noon UTC.
    static constexpr double kStartDate = 795182400.0;

    CoordinatorHarness();
    ~CoordinatorHarness();
    CoordinatorHarness(const CoordinatorHarness&) = delete;
    CoordinatorHarness& operator=(const CoordinatorHarness&) = delete;

    // Makes the settings (over the fake defaults as scripted so far) and the coordinator, then
    // settles. Call once.
    void start();
    AppCoordinator& coordinator() { return *m_coordinator; }
    ReadingSettings& settings() { return *m_settings; }
    CoordinatorPorts ports();

    // Runs the event loop until the coordinator's tasks have ended and nothing more happens; fails
    // the test when that takes longer than the bound (real time, for worker threads and the network).
    void settle(int boundMs = 5000);
    static constexpr int kOtherThreadsBoundMs = 3000;
    // Moves the manual clock by `seconds` in steps of a millisecond; at each step the scheduler's
    // due steps run, the fake synthesizer delivers what it has rendered, the fake output plays what
    // is due at its speed, and the event loop turns.
    void advance(double seconds);
    // Advances in steps of `step` seconds until `done` holds, for at most `seconds` of the clock
    // (then waits up to kOtherThreadsBoundMs of real time for other threads' answers); whether it holds.
    bool advanceUntil(const std::function<bool()>& done, double seconds = 30, double step = 0.01);

    // Before start(): the speech relay configured (service address and credential), and the user's
    // own online-voice key in the keyring.
    void configureRelay(QUrl service = QUrl(QStringLiteral("https://service.example")));
    void storeElevenKey(const std::string& key = "sk-test");

    // The published changes so far, one "property=value" entry each, "changed" for changed().
    const std::vector<std::string>& tape() const { return m_tape; }
    void clearTape() { m_tape.clear(); }
    // The operations asked of the coordinator so far, in order, as its ports' onCall names them
    // ("applySpeechSettings", "registerHotkeys", "previewVoice v3").
    const std::vector<std::string>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    // The texts the fake synthesizer was asked to render, in order (UTF-8).
    std::vector<std::string> renderedTexts() const;

    // A window on screen, in front of those added before, owned by a running application named
    // `name` (bundle identifier `bundleID`, folder "/opt/<bundleID>").
    TargetWindow addWindow(std::int32_t pid, ScreenRect bounds, const std::string& bundleID, const QString& name);
    // Loads an accessibility fixture (tests/fixtures/ax/<name>) into the fake backend and turns
    // accessibility on.
    void loadAccessibility(const std::string& fixture);
    void loadAccessibilityJson(const std::string& json);
    // The reading log lines (those of the "reading" category) that start with `prefix`.
    std::vector<std::string> readingLog(const std::string& prefix) const;

    // The doubles, scripted and inspected by the tests.
    QTemporaryDir folder;
    ManualClock clock { 1000.0 };
    ManualScheduler scheduler { clock };
    FakeDefaults defaults;
    FakeKeychain keychain;
    FakeWorkspace workspace;
    FakeWindowCapture capture;
    FakeWindowSelection selection; // nothing selected until a test says so
    ScreenTextRecognizer recognizer { capture }; // shows the lines set on it where they are captured
    FakeAccessibilityBackend accessibility { clock };
    FakeAccessibilityPermission accessibilityPermission;
    FakeGlobalHotkeys hotkeys;
    FakeSpeechSynthesizer synthesizer { clock };
    FakeAudioOutput audio { clock };
    FakeAudioOutput onlineAudio { clock };
    FakePreviewPlayer previewPlayer;
    FakeSystemSounds sounds;
    FakeLogger logger;
    LocalCalendar calendar;
    double date = kStartDate; // the wall clock, in reference seconds
    QNetworkAccessManager network;
    HttpClient http { network };
    ServiceConfig service;
    std::vector<std::string> languages { "en-US" };
    SessionKind session = SessionKind::X11;
    DesktopKind desktop = DesktopKind::Other;
    // Reading through a screen-cast stream: the route, and the capture that stands in for
    // `capture` (a ScreenCastCapture over it), set before start().
    ReadingRoute route = ReadingRoute::Pointer;
    bool compositorScreen = false; // with the ScreenCast route: the compositor's own screen (sway)
    std::string programPath; // as the ports give it; empty: "sayloft"
    CustomShortcuts* customShortcuts = nullptr; // the desktop's own, where it keeps them
    ScreenCastCapture* screenCast = nullptr;
    SpeechService* speechService = nullptr; // the desktop's speech service; none unless a test gives one

    // Where the coordinator's accessibility calls are answered, chosen before start(): by the real
    // extractors reading the fake backend's tree (loadAccessibility), or by the scripted
    // extractors from their tables, so that a test can give the answer itself.
    enum class AccessibilityAnswers { FromTree, Scripted };
    AccessibilityAnswers accessibilityAnswers = AccessibilityAnswers::FromTree;
    ScriptedLookupExtractor scriptedAX; // every call but the early read at the pointer
    ScriptedLookupExtractor scriptedAXCursor; // the early quick read at the pointer

private:
    void record();

    AccessibilityExtractors m_extractors { accessibility, logger, clock, defaults }; // on the fake tree
    std::unique_ptr<ReadingSettings> m_settings;
    std::unique_ptr<AppCoordinator> m_coordinator;
    std::vector<std::string> m_tape;
    std::vector<std::string> m_calls;
};

// A "Default" quality system voice, and natural ones, for the fake synthesizer's list.
VoiceInfo defaultVoice(std::string id, std::string name);
VoiceInfo naturalVoice(std::string id, std::string name, std::string quality);
// A one-block payload read at the pointer in "org.example.Editor".
ReadingPayload bodyPayload(std::u16string text);
// Starts a reading of `text` straight on the session, as a reading request would once its text is found.
void readDirectly(AppCoordinator& coordinator, std::u16string text);
// The labels of a diagnostic record's timings, in order.
std::vector<std::string> markLabels(const DiagnosticRecord& record);

} // namespace sayloft::test
