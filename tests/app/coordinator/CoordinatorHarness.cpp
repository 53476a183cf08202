/*
 * A test harness that runs the reading coordinator over test doubles. ports() hands each double to
 * CoordinatorPorts. start() builds the settings and then the coordinator, and record() writes
 * every change the coordinator publishes to a tape. settle(), advance() and advanceUntil() drive
 * the work: they pump the fake synthesizer and both fake audio outputs, and they turn the Qt event
 * loop by hand. advance() also moves the manual clock, so tests control time. The free helpers
 * build voices, payloads and windows, and read logs and diagnostics.
 */
#include "CoordinatorHarness.h"

#include "TestEnvironment.h"
#include "capture/ScreenCastCapture.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace sayloft::test {

namespace {

std::string text(const std::optional<QString>& value)
{
    // An empty optional is written as "none", so tape entries always have a value after the "=".
    return value ? value->toStdString() : std::string("none");
}

// Turns the event loop once; true when anything was handled.
bool turnEventLoop()
{
    // Deferred deletions are asked for in a separate call, so objects scheduled with deleteLater
    // are destroyed on each turn. The returned flag comes only from processEvents, not from these
    // two sends.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
}

} // namespace

// The language is fixed at "en-US" and the quality at "Default". naturalVoice differs only in
// taking the quality as an argument.
VoiceInfo defaultVoice(std::string id, std::string name)
{
    return VoiceInfo { std::move(id), std::move(name), "en-US", "Default" };
}

VoiceInfo naturalVoice(std::string id, std::string name, std::string quality)
{
    return VoiceInfo { std::move(id), std::move(name), "en-US", std::move(quality) };
}

// The defaults live in the temporary folder. This works because folder is declared before
// defaults, so it already exists when defaults is built.
CoordinatorHarness::CoordinatorHarness()
    : defaults(folder.path().toStdString())
{
    // Both outputs use the Clocked pace. advance() relies on this to render what is due as the
    // manual clock moves.
    audio.setPace(FakeAudioOutput::Pace::Clocked);
    onlineAudio.setPace(FakeAudioOutput::Pace::Clocked);
    // A single display of 3000 by 3000 at scale 1.
    capture.setDisplays({ DisplayInfo { ScreenRect(0, 0, 3000, 3000), 1.0f } });
}

// The coordinator was built over *m_settings, so it goes first, and both go before the doubles
// they were handed.
CoordinatorHarness::~CoordinatorHarness()
{
    m_coordinator.reset();
    m_settings.reset();
}

CoordinatorPorts CoordinatorHarness::ports()
{
    const bool scripted = accessibilityAnswers == AccessibilityAnswers::Scripted;
    // The lambdas for currentDate and preferredLanguages read date and languages on each call, so
    // a test can change them after start(). onCall appends every operation name to m_calls. A
    // scripted answer replaces both extractors together.
    return CoordinatorPorts {
        .defaults = defaults,
        .keychain = keychain,
        .workspace = workspace,
        .capture = screenCast ? static_cast<WindowCapture&>(*screenCast) : capture,
        .selection = selection,
        .recognizer = recognizer,
        .selectionExtractor = scripted ? static_cast<LookupExtractor&>(scriptedAX) : m_extractors.selection(),
        .cursorExtractor = scripted ? static_cast<LookupExtractor&>(scriptedAXCursor) : m_extractors.cursor(),
        .accessibilityPermission = accessibilityPermission,
        .hotkeys = hotkeys,
        .synthesizer = synthesizer,
        .audio = audio,
        .onlineAudio = onlineAudio,
        .previewPlayer = previewPlayer,
        .sounds = sounds,
        .logger = logger,
        .clock = clock,
        .calendar = calendar,
        .currentDate = [this] { return date; },
        .scheduler = scheduler,
        .http = http,
        .service = service,
        .preferredLanguages = [this] { return languages; },
        .onCall = [this](const std::string& call) { m_calls.push_back(call); },
        .session = session,
        .route = route,
        .compositorScreen = compositorScreen,
        .screenCast = screenCast,
        .desktop = desktop,
        .customShortcuts = customShortcuts,
        .programPath = programPath,
        .speechService = speechService,
    };
}

// The connections are made after construction, so anything emitted inside the constructor never
// reaches the tape. settle() then lets the startup tasks finish.
void CoordinatorHarness::start()
{
    m_settings = std::make_unique<ReadingSettings>(defaults);
    m_coordinator = std::make_unique<AppCoordinator>(*m_settings, ports());
    record();
    settle();
}

void CoordinatorHarness::configureRelay(QUrl serviceURL)
{
    service.serviceURL = std::move(serviceURL);
    service.relayCredential = QStringLiteral("relay-secret");
}

void CoordinatorHarness::storeElevenKey(const std::string& key)
{
    // The key is stored under the keychain's service name and the coordinator's own account, which
    // is where the coordinator looks for it.
    keychain.setItem(std::string(KeychainStore::kService), AppCoordinator::kElevenKeyAccount, key);
}

void CoordinatorHarness::record()
{
    AppCoordinator* c = m_coordinator.get();
    auto note = [this](std::string entry) { m_tape.push_back(std::move(entry)); };
    // Each connection uses the coordinator as its context, so it is dropped when the coordinator
    // is destroyed.
    QObject::connect(c, &AppCoordinator::changed, c, [note] { note("changed"); });
    QObject::connect(c, &AppCoordinator::stateChanged, c, [note, c] { note("state=" + c->state().statusText()); });
    QObject::connect(c, &AppCoordinator::detailChanged, c, [note, c] { note("detail=" + c->detail().toStdString()); });
    QObject::connect(c, &AppCoordinator::lastReadingChanged, c, [note, c] {
        const auto& reading = c->lastReading();
        // A reading is written as "appName mode origin", for example "lastReading=Editor cursor
        // pointer" (values illustrative).
        note("lastReading=" + (reading ? reading->appName + " " + reading->mode + " " + reading->origin : "none"));
    });
    QObject::connect(c, &AppCoordinator::diagnosticsChanged, c,
        [note, c] { note("diagnostics=" + std::to_string(c->diagnostics().size())); });
    // Each optional property is listed with its change signal and its getter as member pointers,
    // so a single loop can connect all eleven the same way.
    const struct
    {
        const char* name;
        void (AppCoordinator::*signal)();
        const std::optional<QString>& (AppCoordinator::*getter)() const;
    } optionals[] = {
        { "hotkeyProblem", &AppCoordinator::hotkeyProblemChanged, &AppCoordinator::hotkeyProblem },
        { "appTip", &AppCoordinator::appTipChanged, &AppCoordinator::appTip },
        { "hint", &AppCoordinator::hintChanged, &AppCoordinator::hint },
        { "queuePlayingID", &AppCoordinator::queuePlayingIDChanged, &AppCoordinator::queuePlayingID },
        { "queueNotice", &AppCoordinator::queueNoticeChanged, &AppCoordinator::queueNotice },
        { "previewingID", &AppCoordinator::previewingIDChanged, &AppCoordinator::previewingID },
        { "voiceNotice", &AppCoordinator::voiceNoticeChanged, &AppCoordinator::voiceNotice },
        { "elevenStatus", &AppCoordinator::elevenStatusChanged, &AppCoordinator::elevenStatus },
        { "lastVoiceUsed", &AppCoordinator::lastVoiceUsedChanged, &AppCoordinator::lastVoiceUsed },
        { "premiumStatus", &AppCoordinator::premiumStatusChanged, &AppCoordinator::premiumStatus },
        { "elevenKey", &AppCoordinator::elevenKeyChanged, &AppCoordinator::elevenKey },
    };
    for (const auto& property : optionals) {
        QObject::connect(c, property.signal, c, [note, c, property] {
            // The key itself never goes on the tape, only whether there is one.
            const std::string name = property.name;
            const auto& value = (c->*property.getter)();
            // For example, a stored key is written as "elevenKey=set", never with its value.
            note(name + "=" + (name == "elevenKey" ? (value ? "set" : "none") : text(value)));
        });
    }
}

void CoordinatorHarness::settle(int boundMs)
{
    // The bound is in real time, because the answers come from worker threads and the network, not
    // from the manual clock.
    const QDeadlineTimer deadline(boundMs);
    // The loop returns after three turns in a row in which nothing was handled and no coordinator
    // task was running. Any activity resets the count.
    int quietTurns = 0;
    while (!deadline.hasExpired()) {
        synthesizer.deliverDue();
        audio.renderDue();
        onlineAudio.renderDue();
        const bool handled = turnEventLoop();
        const bool busy = m_coordinator && m_coordinator->runningTasks() > 0;
        if (handled || busy) {
            quietTurns = 0;
        } else if (++quietTurns >= 3) {
            return;
        }
        // The timer makes the blocking WaitForMoreEvents call return within about 5 ms even if no
        // other event arrives.
        if (busy && !handled) {
            // Work on another thread (the keyring, the network) posts its answer; wait for it, briefly.
            QTimer wake;
            wake.setSingleShot(true);
            wake.start(5);
            QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // The failure is only recorded. The test goes on, so later expectations still run and report.
    ADD_FAILURE() << "the coordinator did not settle within " << boundMs << " ms";
}

void CoordinatorHarness::advance(double seconds)
{
    // advance() moves the clock in 1 ms steps.
    constexpr double kStep = 0.001;
    const double end = clock.now() + seconds;
    // A remainder of half a step or less is not advanced. For example, advance(0.0027) takes steps
    // of 0.001, 0.001 and 0.0007. The loop ends because scheduler.advance moves the clock it was
    // built on.
    while (clock.now() + kStep / 2 < end) {
        const double step = std::min(kStep, end - clock.now());
        scheduler.advance(step);
        synthesizer.deliverDue();
        // The event loop turns once here, so that what the synthesizer delivered is posted and
        // handled before the outputs render. It turns again after rendering, so playback progress
        // is handled within the same step.
        turnEventLoop();
        audio.renderDue();
        onlineAudio.renderDue();
        turnEventLoop();
    }
}

bool CoordinatorHarness::advanceUntil(const std::function<bool()>& done, double seconds, double step)
{
    // done is checked before each step. With the defaults, that means at most 3000 steps of 10 ms
    // of clock time.
    for (double waited = 0; waited < seconds && !done(); waited += step)
        advance(step);
    // The manual clock runs out in a fraction of a second of real time; on a busy machine an answer
    // from another thread (an accessibility query, a window capture) may not have been posted yet.
    // Wait for it in real time, briefly, without moving the clock any further.
    const QDeadlineTimer deadline(kOtherThreadsBoundMs);
    while (!done() && !deadline.hasExpired()) {
        QTimer wake;
        wake.setSingleShot(true);
        wake.start(5);
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
        synthesizer.deliverDue();
        audio.renderDue();
        onlineAudio.renderDue();
        turnEventLoop();
    }
    // The final check counts an answer that arrived just before the deadline.
    return done();
}

std::vector<std::string> CoordinatorHarness::renderedTexts() const
{
    std::vector<std::string> texts;
    for (const auto& request : synthesizer.requests()) {
        // The synthesizer's UTF-16 text is converted to UTF-8 through QString.
        texts.push_back(QString::fromStdU16String(request.request.text).toStdString());
    }
    return texts;
}

TargetWindow CoordinatorHarness::addWindow(
    std::int32_t pid, ScreenRect bounds, const std::string& bundleID, const QString& name)
{
    // The window number is 100 plus the pid, so pid 7 gives window 107. Giving each window its own
    // pid keeps the numbers distinct.
    const std::uint32_t number = std::uint32_t(100 + pid);
    std::vector<WindowListEntry> windows = capture.windowList();
    // Inserting at the front puts the new window in front of the windows added earlier.
    windows.insert(windows.begin(), WindowListEntry { number, pid, bounds, WindowLayer::Normal, std::nullopt });
    capture.setWindows(windows);
    workspace.addRunning(ApplicationInfo { pid, bundleID, name, "/opt/" + bundleID });
    // The window image is sized to the window's bounds.
    capture.setWindowImage(number, test::windowImage(int(bounds.width()), int(bounds.height())));
    return TargetWindow { number, pid, bounds };
}

void CoordinatorHarness::loadAccessibility(const std::string& fixture)
{
    const auto error = accessibility.loadFile(fixturePath("ax/" + fixture));
    // ASSERT_FALSE returns from this helper only, not from the test. When loading fails,
    // accessibility stays off and the error text is reported.
    ASSERT_FALSE(error) << *error;
    accessibilityPermission.setEnabled(true);
}

void CoordinatorHarness::loadAccessibilityJson(const std::string& json)
{
    const auto error = accessibility.loadJson(json);
    ASSERT_FALSE(error) << *error;
    accessibilityPermission.setEnabled(true);
}

std::vector<std::string> CoordinatorHarness::readingLog(const std::string& prefix) const
{
    std::vector<std::string> lines;
    for (const auto& message : logger.messages("reading")) {
        // A match at position 0 is a prefix test, so an empty prefix matches every line.
        if (message.rfind(prefix, 0) == 0) {
            lines.push_back(message);
        }
    }
    return lines;
}

ReadingPayload bodyPayload(std::u16string text)
{
    return ReadingPayload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor,
        { makeBlock(std::move(text), BlockRole::Body, std::nullopt, 0) }, AnchorPrecision::Word,
        ConfidenceCategory::High, true, false, std::string("org.example.Editor") };
}

void readDirectly(AppCoordinator& coordinator, std::u16string text)
{
    ReadingSession& session = coordinator.session();
    // The generation returned by beginPreparing is passed to start. This pairs the reading with
    // that preparation, as a reading request does.
    const std::int64_t generation = session.beginPreparing();
    session.start(bodyPayload(std::move(text)), generation, false);
}

std::vector<std::string> markLabels(const DiagnosticRecord& record)
{
    std::vector<std::string> labels;
    // The labels are kept in the order timingsMS lists them.
    for (const auto& timing : record.timingsMS()) {
        labels.push_back(timing.label);
    }
    return labels;
}

} // namespace sayloft::test
