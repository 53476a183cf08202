/*
 * Drives AppCoordinator through CoordinatorHarness, whose fakes stand in for stored defaults, the
 * keyring, the synthesizer, screen capture, the logger and HTTP through FakeHttpServer. The
 * harness also keeps a tape of what the coordinator publishes. Each test configures the fakes,
 * calls start(), acts on the coordinator, then settles or advances the harness clock before it
 * checks published values, log lines and server requests. The cases cover the idle start, the
 * consent hint, gesture timings, the development listing of online voices, state announcements,
 * tips, callbacks that outlive the coordinator, and two coordinators in one process.
 */
#include "CoordinatorHarness.h"

#include "AsyncTestSupport.h"
#include "FakeHttpServer.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Lines = std::vector<std::string>;

// The "reading" lines of the log that list the account's online voices.
Lines voiceLogLines(const FakeLogger& logger)
{
    Lines lines;
    for (const auto& message : logger.messages("reading")) {
        // rfind with position 0 searches only at the start, so this is a starts-with test: a line
        // that holds the prefix further in is not counted.
        if (message.rfind("eleven voice: ", 0) == 0) {
            lines.push_back(message);
        }
    }
    return lines;
}

// One voice has a category and labels, the other has neither. The expected log lines show the
// formatting: the missing category appears as "-", empty labels as nothing, and "american" is
// capitalized to "American".
constexpr const char* kVoicesReply = R"({"voices": [
    {"voice_id": "v1", "name": "Rachel", "category": "premade", "labels": {"accent": "american", "gender": "female"}},
    {"voice_id": "v2", "name": "Mine", "labels": {}}
]})";

} // namespace

TEST(AppCoordinatorTest, StartsIdleWithNothingPublished)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    EXPECT_EQ(c.state(), SessionState::idle());
    EXPECT_EQ(c.state().statusText(), "Ready");
    EXPECT_TRUE(c.detail().isEmpty());
    EXPECT_TRUE(c.diagnostics().empty());
    // Each optional text the coordinator publishes is compared to nullopt in one loop; the braced
    // list holds pointers so that values of one type can be walked.
    for (const auto* value : { &c.hotkeyProblem(), &c.appTip(), &c.hint(), &c.queuePlayingID(), &c.queueNotice(),
             &c.previewingID(), &c.voiceNotice(), &c.elevenStatus(), &c.lastVoiceUsed(), &c.premiumStatus() }) {
        EXPECT_EQ(*value, std::nullopt);
    }
    EXPECT_FALSE(c.lastReading().has_value());
    EXPECT_TRUE(c.isSpeechGateOpen());
    EXPECT_EQ(c.elevenKey(), std::nullopt);
    // An empty tape means start() announced nothing before any action.
    EXPECT_TRUE(h.tape().empty());
    EXPECT_EQ(c.session().lookahead(), 1);
    // Generation 0 means no reading has begun yet.
    EXPECT_EQ(c.session().generation(), 0);
}

// While the desktop's consent dialog holds a capture, the player and the tray say so (from the
// capture's thread); the hint goes when the dialog closes.
TEST(AppCoordinatorTest, SaysWhileTheDesktopAsksToAllowAScreenCapture)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    const QString waiting = QStringLiteral("Waiting for permission to capture the screen");
    // The consent is reported from another thread and that thread is joined at once. The hint
    // appears on this thread only once the event loop runs, which qWaitFor does for up to 10 s.
    std::thread([&] { h.capture.tellConsent(true); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.hint() == waiting; }, 10000));
    std::thread([&] { h.capture.tellConsent(false); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.hint() == std::nullopt; }, 10000));
}

TEST(AppCoordinatorTest, TheGestureTakesItsTimingsAndTheInstantStartSetting)
{
    // A fresh harness for each value, because the setting is stored in defaults before start() and
    // read there.
    for (const bool instant : { true, false }) {
        SCOPED_TRACE(instant);
        CoordinatorHarness h;
        h.defaults.setValue("instantStart", instant);
        h.start();
        HoldTapGesture& gesture = h.coordinator().gesture();
        EXPECT_EQ(gesture.isInstantStart(), instant);
        // The timings are the same whichever instant-start value was set.
        EXPECT_EQ(gesture.holdThreshold(), 0.15);
        EXPECT_EQ(gesture.doubleTapWindow(), 0.35);
        EXPECT_EQ(gesture.instantTapMax(), 0.3);
        EXPECT_FALSE(gesture.isTripleTapEnabled());

        // Later changes of the setting reach the gesture only through the settings form.
        h.settings().setInstantStart(!instant);
        // The gesture keeps the value it was given at start.
        EXPECT_EQ(gesture.isInstantStart(), instant);
    }
}

TEST(AppCoordinatorTest, ReadsTheKeyFromTheKeyringAndListsTheAccountVoicesOnlyWhenAsked)
{
    // One server serves all three cases, so its request list grows across them. requestsBefore
    // holds the count at the end of the previous case, and the difference is this case's share.
    FakeHttpServer server;
    server.route("GET", "/v2/voices", FakeReply::text(200, kVoicesReply));
    struct Case
    {
        std::string name;
        bool hasKey;
        bool devSwitch;
        Lines expected;
    };
    // The listing needs both a stored key and the development switch: with either one missing, no
    // request is sent and nothing is logged.
    const Case cases[] = {
        { "no key, switch on", false, true, {} },
        { "key, switch off", true, false, {} },
        { "key, switch on", true, true,
            { "eleven voice: Rachel | v1 | premade | American, female", "eleven voice: Mine | v2 | - | " } },
    };
    std::size_t requestsBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
        if (c.hasKey) {
            h.storeElevenKey("sk-test");
        }
        h.defaults.setValue(AppCoordinator::kDevLogElevenVoicesKey, c.devSwitch);
        h.start();
        EXPECT_EQ(h.coordinator().elevenKey(), c.hasKey ? std::optional<QString>("sk-test") : std::nullopt);
        EXPECT_EQ(voiceLogLines(h.logger), c.expected);
        const std::size_t requests = server.requests().size() - requestsBefore;
        // Exactly one request when lines are expected, none otherwise.
        EXPECT_EQ(requests, c.expected.empty() ? 0u : 1u);
        requestsBefore = server.requests().size();
    }
    ASSERT_FALSE(server.requests().empty());
    // The listing sends the keyring's key in the xi-api-key header.
    EXPECT_EQ(server.requests().back().header("xi-api-key"), "sk-test");
}

TEST(AppCoordinatorTest, AFailedVoiceListWritesNothing)
{
    FakeHttpServer server;
    server.route("GET", "/v2/voices", FakeReply::text(401, R"({"detail": {"message": "bad key"}})"));
    CoordinatorHarness h;
    h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
    h.storeElevenKey("sk-test");
    h.defaults.setValue(AppCoordinator::kDevLogElevenVoicesKey, true);
    h.start();
    // The 401 reply still counts as one request, but it logs no voice lines and leaves no task
    // running.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(voiceLogLines(h.logger).empty());
    EXPECT_EQ(h.coordinator().runningTasks(), 0);
}

TEST(AppCoordinatorTest, PublishesEachSessionStateAndAnnouncesIt)
{
    CoordinatorHarness h;
    h.start();
    ReadingSession& session = h.coordinator().session();
    // fail is given the generation that beginPreparing returned, so the failure is applied to the
    // reading that began here.
    const std::int64_t generation = session.beginPreparing();
    session.fail(ReadingError(ReadingError::Kind::NoExternalWindow), generation);
    EXPECT_EQ(h.coordinator().state().kind(), SessionState::Kind::Failed);
    // Each state is published as a "state=" line followed by "changed", so two states make four
    // tape lines.
    EXPECT_EQ(
        h.tape(), (Lines { "state=Locating text…", "changed", "state=No app window under the pointer", "changed" }));
}

TEST(AppCoordinatorTest, ShowsATipThroughTheLookupsCallbackAndLogsItOnce)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& coordinator = h.coordinator();
    const auto showTip = coordinator.showTipCallback();
    const QString tip = "Hold the key a moment longer to read.";
    showTip(tip);
    // The second identical call publishes nothing, which leaves one appTip line on the tape.
    showTip(tip);
    EXPECT_EQ(coordinator.appTip(), tip);
    EXPECT_EQ(h.tape(), (Lines { "appTip=" + tip.toStdString(), "changed" }));

    coordinator.dismissAppTip();
    // After a dismissal the same tip shows again, but it is logged once in all. The stored flag's
    // key holds the first 24 characters of the tip ("Hold the key a moment lo").
    showTip(tip);
    EXPECT_EQ(coordinator.appTip(), tip);
    const auto messages = h.logger.messages("reading");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "tip shown: Hold the key a moment longer to read."), 1);
    EXPECT_TRUE(h.defaults.boolValue("tipShown.Hold the key a moment lo"));
}

TEST(AppCoordinatorTest, CallbacksDoNothingOnceTheCoordinatorIsGone)
{
    CoordinatorHarness h;
    h.storeElevenKey("sk-test");
    h.defaults.setValue(AppCoordinator::kDevLogElevenVoicesKey, true);
    h.synthesizer.setVoices({ defaultVoice("v/en", "English") }, "v/en");
    // The settings live outside the block, so they can be checked after the coordinator is
    // destroyed.
    ReadingSettings settings(h.defaults);
    std::function<void(const QString&)> showTip;
    {
        // Gone before the keyring answered its first read.
        AppCoordinator coordinator(settings, h.ports());
        showTip = coordinator.showTipCallback();
    }
    // The keyring's pending answer and other queued work arrive only now, after the coordinator is
    // gone.
    h.settle();
    showTip("A tip for nobody");
    EXPECT_FALSE(h.defaults.value("tipShown.A tip for nobody").has_value());
    h.synthesizer.setVoices({ naturalVoice("v/ava", "Ava", "Premium") }, "v/ava");
    // A live coordinator would adopt this natural voice, as AppCoordinatorVoicesTest shows; here
    // the setting stays unset and no voice listing is logged.
    h.synthesizer.announceVoicesChanged();
    h.advance(10);
    EXPECT_EQ(settings.voiceIdentifier(), std::nullopt);
    EXPECT_TRUE(voiceLogLines(h.logger).empty());
}

TEST(AppCoordinatorTest, TwoCoordinatorsInOneProcessKeepToThemselves)
{
    CoordinatorHarness first;
    CoordinatorHarness second;
    first.storeElevenKey("sk-first");
    first.start();
    second.start();

    // Only the first coordinator previews; the checks below show the second harness's renderer and
    // tape stay untouched.
    first.coordinator().previewVoice(std::nullopt);
    first.settle();
    second.settle();
    EXPECT_EQ(first.coordinator().state().kind(), SessionState::Kind::Speaking);
    EXPECT_EQ(first.renderedTexts().size(), 1u);
    EXPECT_EQ(second.coordinator().state(), SessionState::idle());
    EXPECT_TRUE(second.renderedTexts().empty());
    EXPECT_TRUE(second.tape().empty());
    EXPECT_EQ(first.coordinator().elevenKey(), QString("sk-first"));
    EXPECT_EQ(second.coordinator().elevenKey(), std::nullopt);

    second.coordinator().setElevenKey(QString("sk-second"));
    second.settle();
    // Each harness has its own keyring, so saving the second key leaves the first intact.
    EXPECT_EQ(first.keychain.item("com.sayloft.app", "elevenlabs"), "sk-first");
    EXPECT_EQ(second.keychain.item("com.sayloft.app", "elevenlabs"), "sk-second");
}
