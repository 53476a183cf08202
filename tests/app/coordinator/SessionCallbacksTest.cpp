#include "CoordinatorHarness.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// Advances in small steps until the state is `kind` (at most 30 s).
void advanceUntil(CoordinatorHarness& h, SessionState::Kind kind)
{
    h.advanceUntil([&] { return h.coordinator().state().kind() == kind; });
}

TEST(SessionCallbacks, ASecondCompletionSoonAfterTheFirstStaysItsOwnFourSeconds)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    readDirectly(c, u"One two.");
    advanceUntil(h, SessionState::Kind::Completed);
    const double firstEnd = h.clock.now();
    h.advance(1);
    readDirectly(c, u"Three.");
    advanceUntil(h, SessionState::Kind::Completed);
    const double secondEnd = h.clock.now();
    ASSERT_LT(secondEnd - firstEnd, 3.0);
    ASSERT_EQ(c.state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));

    // The first reading's return to idle no longer applies.
    h.advance(firstEnd + 4.1 - h.clock.now());
    EXPECT_EQ(c.state(), SessionState::completed(ReadingEndReason::AvailableContentEnded));
    h.advance(secondEnd + 3.9 - h.clock.now());
    EXPECT_EQ(c.state().kind(), SessionState::Kind::Completed);
    h.advance(0.2);
    EXPECT_EQ(c.state(), SessionState::idle());
}

TEST(SessionCallbacks, AStoppedReadingReturnsToIdleAndAFailedOneStays)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    readDirectly(c, u"One two three four five six.");
    h.advance(0.2);
    c.session().stop();
    EXPECT_EQ(c.state(), SessionState::stopped());
    h.advance(4.1);
    EXPECT_EQ(c.state(), SessionState::idle());

    const std::int64_t generation = c.session().beginPreparing();
    c.session().fail(ReadingError(ReadingError::Kind::NoReadableTextNearCursor), generation);
    h.advance(10);
    EXPECT_EQ(c.state().kind(), SessionState::Kind::Failed);
    EXPECT_EQ(h.readingLog("session: "),
        (std::vector<std::string> { "session: Stopped", "session: " + c.state().statusText() }));
}

// The sound server ends under a reading: the reading fails with a message that names the sound
// output, not the voice, instead of going on in silence. While the server stays away each reading
// says so again; once it is back the next reading is heard.
TEST(SessionCallbacks, AReadingWhoseAudioOutputBreaksFailsAndSaysSoWhileItLasts)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    readDirectly(c, u"One two three four five six seven eight nine ten.");
    ASSERT_TRUE(h.advanceUntil([&] { return !h.audio.output().empty(); }));
    ASSERT_EQ(c.state(), SessionState::speaking());

    const SessionState outputGone = SessionState::failed(ReadingError(ReadingError::Kind::AudioOutputUnavailable));
    const std::string message = "No sound output \u2014 check that the sound server is running";
    h.audio.setHasDevice(false);
    h.audio.failDevice();
    h.advance(0.1);
    EXPECT_EQ(c.state(), outputGone);
    EXPECT_EQ(c.state().statusText(), message);
    EXPECT_EQ(h.readingLog("session: "), (std::vector<std::string> { "session: " + message }));
    h.advance(10);
    EXPECT_EQ(c.state().kind(), SessionState::Kind::Failed) << "the failure stays until the next reading";

    // Still no sound server: the next reading is not played into nothing.
    readDirectly(c, u"Eleven twelve.");
    ASSERT_TRUE(h.advanceUntil([&] { return c.state().kind() != SessionState::Kind::Speaking
                                            && c.state().kind() != SessionState::Kind::Preparing; }));
    EXPECT_EQ(c.state(), outputGone);

    h.audio.setHasDevice(true);
    const std::size_t heardBefore = h.audio.output().size();
    readDirectly(c, u"Thirteen.");
    ASSERT_TRUE(h.advanceUntil([&] { return c.state().kind() == SessionState::Kind::Completed; }));
    EXPECT_TRUE(h.audio.isRunning());
    EXPECT_GT(h.audio.output().size(), heardBefore) << "the next reading is played";

    // Back for good: a later reading without a device (the output's own null sink) is not a failure.
    h.audio.setHasDevice(false);
    readDirectly(c, u"Fourteen.");
    ASSERT_TRUE(h.advanceUntil([&] { return c.state().kind() == SessionState::Kind::Completed; }));
}

TEST(SessionCallbacks, AnInterruptedPreviewCountsForNothingInTheNextReading)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    c.previewVoice(std::nullopt);
    h.advance(0.6);
    ASSERT_EQ(c.state(), SessionState::speaking());
    // A request (here without accessibility, so it fails) takes the session over mid-sample.
    c.activate(ScreenPoint { 10, 10 }, false);
    EXPECT_EQ(c.stats().stats().totalWords, 0);
    EXPECT_EQ(c.stats().stats().totalSeconds, 0.0);
    EXPECT_EQ(c.previewingID(), std::nullopt);
    EXPECT_TRUE(c.stats().recent().empty());
}

TEST(SessionCallbacks, AReadingStoppedBeforeSpeechLeavesNoHistoryEntry)
{
    CoordinatorHarness h;
    h.addWindow(200, ScreenRect(0, 0, 500, 500), "org.example.Notes", QStringLiteral("Notes"));
    h.accessibilityPermission.setEnabled(true);
    h.start();
    AppCoordinator& c = h.coordinator();
    c.activate(ScreenPoint { 10, 10 }, true);
    c.session().stop();
    h.settle();
    h.advance(5);
    EXPECT_TRUE(c.stats().recent().empty());
    EXPECT_TRUE(c.diagnostics().empty());
}

TEST(SessionCallbacks, TheFirstSpeechRecordsOnlyItsOwnReading)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& c = h.coordinator();
    // A reading started without a request has no pending record: its first speech records nothing.
    readDirectly(c, u"One two.");
    h.advance(0.3);
    EXPECT_TRUE(c.diagnostics().empty());
    EXPECT_EQ(c.lastVoiceUsed(), "System Default");
}

} // namespace
