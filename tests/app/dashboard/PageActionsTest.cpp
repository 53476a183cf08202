/*
 * Checks the transport buttons and the PageActions functions against a real coordinator and
 * session on the CoordinatorHarness doubles, with two system voices. The fixture scripts the
 * voices before starting the harness; startSpeaking then reads three sentences and advances
 * harness time until speech begins. recordWrites connects to the settings' and the coordinator's
 * change signals and appends each announcement to a shared log, so a test can check which writes
 * an action makes and in what order; writes() reads that log and needs recordWrites() to have run.
 * Other tests compare the harness's recorded port calls, or the queue and preview state, after
 * each action.
 */
#include "dashboard/PageActions.h"
#include "dashboard/TransportButtons.h"

#include "coordinator/CoordinatorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace sayloft::test {
namespace {

// Three sentences make chunks 0 to 2, so stepping past the last one can be tested.
const std::u16string kThreeSentences = u"One sentence here. Two sentences here. Three sentences here.";

struct PageActionsTest : ::testing::Test
{
    void SetUp() override
    {
        // Two voices with en-us as the default, so choosing en-gb is a visible change.
        h.synthesizer.setVoices(
            { defaultVoice("en-us", "English (America)"), defaultVoice("en-gb", "English (Great Britain)") }, "en-us");
        // The voices must be scripted before start, which makes the settings and the coordinator.
        h.start();
    }
    SessionState::Kind kind() { return h.coordinator().state().kind(); }
    // Starts a reading of three sentences and waits until the first is being spoken.
    void startSpeaking()
    {
        readDirectly(h.coordinator(), kThreeSentences);
        // Fails when advanceUntil reports that Speaking was not reached.
        ASSERT_TRUE(h.advanceUntil([this] { return kind() == SessionState::Kind::Speaking; }));
    }
    // The settings and status changes, in the order they were announced.
    std::vector<std::string> recordWrites()
    {
        // Shared so each connected lambda holds the vector by value; the connections have no
        // context object and last as long as the settings and coordinator, and the vector stays
        // valid while any of them does.
        auto log = std::make_shared<std::vector<std::string>>();
        m_log = log;
        ReadingSettings& s = h.settings();
        QObject::connect(&s, &ReadingSettings::voiceIdentifierChanged, [log] { log->push_back("voiceIdentifier"); });
        // The flag is read inside the handler, so each entry records the value after the change.
        QObject::connect(&s, &ReadingSettings::elevenEnabledChanged,
            [log, &s] { log->push_back(s.elevenEnabled() ? "elevenEnabled=true" : "elevenEnabled=false"); });
        QObject::connect(&s, &ReadingSettings::premiumEnabledChanged,
            [log, &s] { log->push_back(s.premiumEnabled() ? "premiumEnabled=true" : "premiumEnabled=false"); });
        QObject::connect(&s, &ReadingSettings::paceChanged, [log] { log->push_back("pace"); });
        QObject::connect(
            &h.coordinator(), &AppCoordinator::premiumStatusChanged, [log] { log->push_back("premiumStatus"); });
        QObject::connect(
            &h.coordinator(), &AppCoordinator::elevenStatusChanged, [log] { log->push_back("elevenStatus"); });
        // The log is read through writes() and m_log, not through this return value.
        return {};
    }
    const std::vector<std::string>& writes() const { return *m_log; }

    CoordinatorHarness h;
    std::shared_ptr<std::vector<std::string>> m_log;
};

TEST(TransportButtonsTest, SameFourButtonsInEveryStateWithPauseTurningToResume)
{
    // The boolean is true only on the middle button, in both of its forms.
    const TransportButton previous { "backward.fill", QStringLiteral("Previous sentence"), false,
        TransportAction::PreviousSentence };
    const TransportButton pause { "pause.fill", QStringLiteral("Pause"), true, TransportAction::PauseOrResume };
    const TransportButton resume { "play.fill", QStringLiteral("Resume"), true, TransportAction::PauseOrResume };
    const TransportButton next { "forward.fill", QStringLiteral("Next sentence"), false,
        TransportAction::NextSentence };
    const TransportButton stop { "stop.fill", QStringLiteral("Stop"), false, TransportAction::Stop };
    const struct
    {
        SessionState state;
        TransportButton middle;
    } cases[] = {
        { SessionState::preparing(), pause },
        { SessionState::speaking(), pause },
        { SessionState::paused(), resume },
        { SessionState::idle(), pause },
        { SessionState::stopped(), pause },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.statusText());
        // Always four buttons: previous, the middle one, next, stop.
        const auto buttons = transportButtons(c.state);
        EXPECT_EQ(buttons[0], previous);
        EXPECT_EQ(buttons[1], c.middle);
        EXPECT_EQ(buttons[2], next);
        EXPECT_EQ(buttons[3], stop);
    }
}

TEST_F(PageActionsTest, TransportPausesResumesSkipsAndStopsTheRealSession)
{
    startSpeaking();
    ReadingSession& session = h.coordinator().session();
    EXPECT_EQ(session.currentChunkIndex(), 0);

    runTransport(h.coordinator(), TransportAction::PreviousSentence); // restarts the first
    EXPECT_EQ(session.currentChunkIndex(), 0);
    EXPECT_EQ(kind(), SessionState::Kind::Speaking);

    // Pausing changes the state, and the middle button now says Resume.
    runTransport(h.coordinator(), TransportAction::PauseOrResume);
    EXPECT_EQ(kind(), SessionState::Kind::Paused);
    EXPECT_EQ(transportButtons(h.coordinator().state())[1].label, QStringLiteral("Resume"));

    runTransport(h.coordinator(), TransportAction::NextSentence); // a paused session speaks on at the target
    EXPECT_EQ(session.currentChunkIndex(), 1);
    EXPECT_EQ(kind(), SessionState::Kind::Speaking);

    // Two toggles in a row return to Speaking.
    runTransport(h.coordinator(), TransportAction::PauseOrResume);
    runTransport(h.coordinator(), TransportAction::PauseOrResume);
    EXPECT_EQ(kind(), SessionState::Kind::Speaking);

    // Next from chunk 1 goes to 2, the last of three.
    runTransport(h.coordinator(), TransportAction::NextSentence);
    EXPECT_EQ(session.currentChunkIndex(), 2);
    runTransport(h.coordinator(), TransportAction::NextSentence); // past the last: nothing
    EXPECT_EQ(session.currentChunkIndex(), 2);

    runTransport(h.coordinator(), TransportAction::Stop);
    EXPECT_EQ(kind(), SessionState::Kind::Stopped);
    runTransport(h.coordinator(), TransportAction::NextSentence); // neither speaking nor paused: nothing
    runTransport(h.coordinator(), TransportAction::PauseOrResume);
    EXPECT_EQ(kind(), SessionState::Kind::Stopped);
}

TEST_F(PageActionsTest, VoiceChoicesWriteInTheirOrderAndChangeNothingElse)
{
    recordWrites();
    // A system voice first writes its identifier, then turns off both online flags, in this order.
    PageActions::chooseSystemVoice(h.settings(), h.coordinator(), "en-gb");
    EXPECT_EQ(
        writes(), (std::vector<std::string> { "voiceIdentifier", "elevenEnabled=false", "premiumEnabled=false" }));
    EXPECT_EQ(
        h.coordinator().session().voiceIdentifier(), std::optional<std::string>("en-gb")); // applied after the writes

    m_log->clear();
    h.coordinator().onlineVoiceFellBack(QStringLiteral("refused"), nullptr); // publishes an own-key problem
    // Premium on, so turning it off is announced by the next choice.
    h.settings().setPremiumEnabled(true);
    // Drops the entries the setup above made, so only the choice's own writes remain.
    m_log->clear();
    PageActions::chooseElevenVoice(h.settings(), h.coordinator());
    // The own-key flag goes on before premium goes off, and the problem it carried is cleared
    // last, announced as elevenStatus.
    EXPECT_EQ(writes(), (std::vector<std::string> { "elevenEnabled=true", "premiumEnabled=false", "elevenStatus" }));
    EXPECT_EQ(h.coordinator().elevenStatus(), std::nullopt);

    m_log->clear();
    PageActions::chooseRelayVoice(h.settings(), h.coordinator());
    // The relay's problem was already clear, so only the two flags are announced.
    EXPECT_EQ(writes(), (std::vector<std::string> { "premiumEnabled=true", "elevenEnabled=false" }));
    // At most one online flag is on after any choice.
    EXPECT_FALSE(h.settings().premiumEnabled() && h.settings().elevenEnabled());
    // Online choices leave the system voice identifier at en-gb.
    EXPECT_EQ(h.settings().voiceIdentifier(), std::optional<std::string>("en-gb"));
}

TEST_F(PageActionsTest, PaceSliderRoundsClampsStoresAndApplies)
{
    // paceAtPosition rounds to the nearest slider position and clamps: 0.4 rounds to 0 (Slow), 0.5
    // to 1 (Normal), 2.49 to 2 (Fast), while 4.6, 99 and -INFINITY fall at the ends; NaN gives
    // Normal.
    const struct
    {
        double value;
        PacePreset pace;
    } cases[] = {
        { -3.0, PacePreset::Slow },
        { 0.4, PacePreset::Slow },
        { 0.5, PacePreset::Normal },
        { 2.49, PacePreset::Fast },
        { 4.6, PacePreset::Maximum },
        { 99.0, PacePreset::Maximum },
        { std::nan(""), PacePreset::Normal },
        { -INFINITY, PacePreset::Slow },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PageActions::paceAtPosition(c.value), c.pace);
    }
    // pacePosition is the inverse: a preset's index in kAllPacePresets.
    for (std::size_t i = 0; i < kAllPacePresets.size(); ++i) {
        EXPECT_EQ(PageActions::pacePosition(kAllPacePresets[i]), static_cast<int>(i));
    }

    // 5.0 clamps to Maximum, which is both stored and applied to the session's rate.
    PageActions::setPaceFromSlider(h.settings(), h.coordinator(), 5.0);
    EXPECT_EQ(h.settings().pace(), PacePreset::Maximum);
    EXPECT_EQ(h.coordinator().session().rate(), rate(PacePreset::Maximum));
}

// What each voice action asks of the coordinator, as its ports see it: a system voice and a new pace
// reach the session at once; an online choice waits for the next reading; a sample is a preview.
TEST_F(PageActionsTest, VoiceActionsAskForTheirOperations)
{
    using Calls = std::vector<std::string>;
    const struct
    {
        const char* name;
        std::function<void()> act;
        Calls calls;
    } cases[] = {
        { "system voice", [this] { PageActions::chooseSystemVoice(h.settings(), h.coordinator(), "en-gb"); },
            { "applySpeechSettings" } },
        { "relay voice", [this] { PageActions::chooseRelayVoice(h.settings(), h.coordinator()); }, {} },
        { "own-key voice", [this] { PageActions::chooseElevenVoice(h.settings(), h.coordinator()); }, {} },
        { "pace slider", [this] { PageActions::setPaceFromSlider(h.settings(), h.coordinator(), 3.0); },
            { "applySpeechSettings" } },
        { "a voice's sample", [this] { PageActions::previewSystemVoice(h.coordinator(), "en-gb"); },
            { "previewVoice en-gb", "applySpeechSettings" } },
        { "Try it", [this] { PageActions::tryIt(h.coordinator()); }, { "previewVoice", "applySpeechSettings" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls are cleared before each case, so each sees only its own: online choices ask for
        // nothing now, and each preview asks for the voice and then for the speech settings again.
        h.clearCalls();
        c.act();
        EXPECT_EQ(h.calls(), c.calls);
    }
}

TEST_F(PageActionsTest, QueueAndWordActionsCallTheirOperations)
{
    QueueStore& queue = h.coordinator().queue();
    // The trailing flag differs between the two items; clearListened below removes exactly one of
    // them, and the other is then removed by its id.
    queue.add(QueueItem { "AAAAAAAA-0000-4000-8000-000000000001", CoordinatorHarness::kStartDate, u"Notes", {},
        u"First saved text.", true });
    queue.add(QueueItem { "BBBBBBBB-0000-4000-8000-000000000002", CoordinatorHarness::kStartDate, u"Notes", {},
        u"Second saved text.", false });
    // An unknown id changes nothing.
    PageActions::removeFromQueue(queue, "not-there");
    EXPECT_EQ(queue.items().size(), 2u);
    PageActions::clearListened(queue);
    ASSERT_EQ(queue.items().size(), 1u);
    PageActions::removeFromQueue(queue, "BBBBBBBB-0000-4000-8000-000000000002");
    EXPECT_TRUE(queue.items().empty());

    // hearWord speaks through the harness; the first rendered text is the rule's word as written.
    PageActions::hearWord(h.coordinator(), PronunciationRule { "ID", u"GIF", u"jif" });
    ASSERT_TRUE(h.advanceUntil([this] { return !h.renderedTexts().empty(); }));
    EXPECT_EQ(h.renderedTexts().front(), "GIF");

    PageActions::tryIt(h.coordinator());
    // Try it previews under the id default; a voice's sample then replaces that with the voice's
    // id.
    EXPECT_EQ(h.coordinator().previewingID(), std::optional<QString>(QStringLiteral("default")));
    PageActions::previewSystemVoice(h.coordinator(), "en-gb");
    EXPECT_EQ(h.coordinator().previewingID(), std::optional<QString>(QStringLiteral("en-gb")));
}

} // namespace
} // namespace sayloft::test
