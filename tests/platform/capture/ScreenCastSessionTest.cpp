#include "capture/ScreenCastSession.h"

#include "Clock.h"
#include "capture/FakeScreenCastService.h"
#include "capture/FakeScreenFrameSource.h"
#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace sayloft {
namespace {

// A 4 × 2 pixel frame with the pointer at pixel (3, 1).
ScreenFrame smallFrame()
{
    ScreenFrame frame;
    frame.image.width = 4;
    frame.image.height = 2;
    frame.image.bytes.assign(4 * 2 * 4, 0x80);
    frame.pointer = ScreenPoint { 3, 1 };
    return frame;
}

class ScreenCastSessionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_source.setFrame(smallFrame()); }

    std::string keptToken() const
    {
        const std::optional<DefaultsValue> value = m_defaults.value(ScreenCastSession::kTokenKey);
        const std::string* token = value ? std::get_if<std::string>(&value->variant()) : nullptr;
        return token ? *token : std::string();
    }

    FakeScreenCastService m_portal;
    FakeScreenFrameSource m_source;
    FakeDefaults m_defaults;
    ManualClock m_clock { 100 };
    FakeLogger m_logger;
    ScreenCastSession m_session { m_portal, m_source, m_defaults, m_clock, m_logger };
};

TEST_F(ScreenCastSessionTest, FirstRequestOpensWithTheKeptTokenAndKeepsTheNewOne)
{
    m_defaults.setValue(ScreenCastSession::kTokenKey, DefaultsValue(std::string("from-last-run")));
    EXPECT_FALSE(m_session.isOpen());
    EXPECT_TRUE(m_portal.openedWith().empty()) << "nothing is opened before a request";

    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(m_session.frame()));
    EXPECT_TRUE(m_session.isOpen());
    EXPECT_EQ(m_portal.openedWith(), std::vector<std::string> { "from-last-run" });
    EXPECT_EQ(keptToken(), "token-1");

    // Further requests use the open stream.
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(m_session.frame()));
    EXPECT_EQ(m_portal.openedWith().size(), 1u);
    EXPECT_EQ(m_source.startCalls(), 1);
}

// Whether the desktop will open the next stream without asking is the kept grant's: none, or an
// empty one, until the first opening brings one.
TEST_F(ScreenCastSessionTest, TellsWhetherAGrantIsKept)
{
    EXPECT_FALSE(m_session.isGrantKept());
    m_defaults.setValue(ScreenCastSession::kTokenKey, DefaultsValue(std::string()));
    EXPECT_FALSE(m_session.isGrantKept());
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(m_session.frame()));
    EXPECT_TRUE(m_session.isGrantKept());
}

TEST_F(ScreenCastSessionTest, ClosesAfterAMinuteWithoutARequestAndReopensWithTheLatestToken)
{
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(m_session.frame()));
    m_clock.advance(40);
    ASSERT_TRUE(m_session.pointer().has_value());
    m_clock.advance(59);
    // The pointer request restarted the minute.
    const std::optional<double> left = m_session.closeIfIdle();
    ASSERT_TRUE(left.has_value());
    EXPECT_DOUBLE_EQ(*left, 1.0);
    EXPECT_TRUE(m_session.isOpen());
    EXPECT_TRUE(m_source.isStarted());

    m_clock.advance(1);
    EXPECT_EQ(m_session.closeIfIdle(), std::nullopt);
    EXPECT_FALSE(m_session.isOpen());
    EXPECT_FALSE(m_source.isStarted());
    EXPECT_FALSE(m_portal.isOpen());
    EXPECT_EQ(m_portal.closeCalls(), 1);
    const int copies = m_source.copies();

    // Closed, nothing more is copied until the next request, which opens it again.
    m_clock.advance(3600);
    EXPECT_EQ(m_session.closeIfIdle(), std::nullopt);
    EXPECT_EQ(m_source.copies(), copies);
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(m_session.frame()));
    EXPECT_EQ(m_portal.openedWith(), (std::vector<std::string> { "", "token-1" }));
    EXPECT_EQ(keptToken(), "token-2");
}

TEST_F(ScreenCastSessionTest, PlacesTheFrameAndPointerWhereTheDesktopPutsTheMonitor)
{
    struct Case
    {
        const char* name;
        std::optional<ScreenRect> area;
        ScreenRect expectedArea;
        ScreenPoint expectedPointer;
    };
    const Case cases[] = {
        { "no place given: the frame's pixels", std::nullopt, ScreenRect(0, 0, 4, 2), { 3, 1 } },
        { "a second monitor at scale 2", ScreenRect(1000, 50, 2, 1), ScreenRect(1000, 50, 2, 1), { 1001.5, 50.5 } },
        { "an empty place is ignored", ScreenRect(10, 10, 0, 0), ScreenRect(0, 0, 4, 2), { 3, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_session.close();
        m_portal.setGrant(ScreenCastGrant { -1, 5, c.area, true, "t" });
        const auto taken = m_session.frame();
        ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(taken));
        const ScreenCastFrame& frame = std::get<ScreenCastFrame>(taken);
        EXPECT_EQ(frame.area, c.expectedArea);
        EXPECT_EQ(frame.pointer(), c.expectedPointer);
        EXPECT_EQ(m_session.pointer(), c.expectedPointer);
    }
}

// A source that learns the monitor with each frame (a compositor's own copy): the monitor scaled
// to 2 while the session is open places the next frame and pointer by its new size, gives captures
// its new sharpness, and is logged once.
TEST_F(ScreenCastSessionTest, FollowsTheMonitorAsTheSourceLearnsItWithEachFrame)
{
    m_source.setMonitorPlace(MonitorPlace { ScreenRect(0, 0, 4, 2), FrameSize { 4, 2 } });
    m_portal.setGrant(ScreenCastGrant { -1, 5, ScreenRect(0, 0, 4, 2), true, "t" });
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(m_session.frame()));
    EXPECT_EQ(m_session.display(), (DisplayInfo { ScreenRect(0, 0, 4, 2), 1.0f }));

    // The same pixels now show a monitor of half the points.
    m_source.setMonitorPlace(MonitorPlace { ScreenRect(0, 0, 2, 1), FrameSize { 4, 2 } });
    EXPECT_EQ(m_session.pointer(), (ScreenPoint { 1.5, 0.5 }));
    const auto taken = m_session.frame();
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(taken));
    EXPECT_EQ(std::get<ScreenCastFrame>(taken).area, ScreenRect(0, 0, 2, 1));
    EXPECT_EQ(m_session.area(), ScreenRect(0, 0, 2, 1));
    EXPECT_EQ(m_session.display(), (DisplayInfo { ScreenRect(0, 0, 2, 1), 2.0f }));
    const std::vector<std::string> logged = m_logger.messages("app");
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                  [](const std::string& line) { return line.find("now shows 2x1 points") != std::string::npos; }),
        1);
}

TEST_F(ScreenCastSessionTest, FailuresLeaveItClosedAndTheKeptTokenAlone)
{
    struct Case
    {
        const char* name;
        std::optional<CaptureError> portalError;
        std::optional<CaptureError> startError;
        bool noFrame;
        CaptureError expected;
        std::string expectedToken; // a grant's token replaces the kept one, which it used up
        std::string logged; // the log names the step that failed
    };
    const Case cases[] = {
        { "refused", CaptureError::PermissionDenied, std::nullopt, false, CaptureError::PermissionDenied, "kept",
            "screen cast: the desktop opened no stream: permission denied" },
        { "no service", CaptureError::DisplayUnavailable, std::nullopt, false, CaptureError::DisplayUnavailable, "kept",
            "screen cast: the desktop opened no stream: display unavailable" },
        { "no stream", std::nullopt, CaptureError::CaptureFailed, false, CaptureError::CaptureFailed, "token-1",
            "could not be reached" },
        { "no frame", std::nullopt, std::nullopt, true, CaptureError::CaptureFailed, "token-1",
            "within 3000 ms: streaming, no format agreed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScreenCastService portal;
        FakeScreenFrameSource source;
        FakeDefaults defaults;
        defaults.setValue(ScreenCastSession::kTokenKey, DefaultsValue(std::string("kept")));
        portal.setError(c.portalError);
        source.setStartError(c.startError);
        if (!c.noFrame)
            source.setFrame(smallFrame());
        source.setProgress("streaming, no format agreed");
        FakeLogger logger;
        ScreenCastSession session(portal, source, defaults, m_clock, logger);

        const auto taken = session.frame();
        ASSERT_TRUE(std::holds_alternative<CaptureError>(taken));
        EXPECT_EQ(std::get<CaptureError>(taken), c.expected);
        EXPECT_FALSE(session.isOpen());
        EXPECT_FALSE(portal.isOpen()) << "a session granted but not streamed is closed again";
        EXPECT_FALSE(source.isStarted());
        const std::vector<FakeLogger::Line> lines = logger.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front().level, LogLevel::Error);
        EXPECT_NE(lines.front().message.find(c.logged), std::string::npos) << lines.front().message;
        const std::optional<DefaultsValue> kept = defaults.value(ScreenCastSession::kTokenKey);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(std::get<std::string>(kept->variant()), c.expectedToken);
        // The next request tries again, and fails the same way.
        EXPECT_EQ(session.pointer(), std::nullopt);
        EXPECT_EQ(portal.openedWith().size(), 2u);
    }
}

// A desktop that streams but has not repainted the monitor sends the pointer's place alone. The
// stream is kept: its pointer serves at once, the monitor's image fails at once without asking the
// desktop again, and the first picture is taken when it comes. A stream that ends before it is
// closed, and the next request asks the desktop anew.
TEST_F(ScreenCastSessionTest, AStreamWithoutAPictureIsKeptForItsPointerUntilThePictureComes)
{
    m_portal.setGrant(ScreenCastGrant { -1, 7, ScreenRect(1000, 50, 2, 1), true, "t" });
    m_source.setFrame(std::nullopt);
    m_source.setStreamingSize(FrameSize { 4, 2 });
    m_source.setPointerAlone(ScreenPoint { 3, 1 });

    const auto taken = m_session.frame();
    ASSERT_TRUE(std::holds_alternative<CaptureError>(taken));
    EXPECT_EQ(std::get<CaptureError>(taken), CaptureError::CaptureFailed);
    EXPECT_TRUE(m_session.isOpen());
    EXPECT_TRUE(m_source.isStarted());
    EXPECT_EQ(m_session.area(), std::nullopt) << "no monitor is offered before its picture";
    EXPECT_EQ(m_session.pointer(), (ScreenPoint { 1001.5, 50.5 }));
    EXPECT_TRUE(std::holds_alternative<CaptureError>(m_session.frame()));
    EXPECT_EQ(m_portal.openedWith().size(), 1u) << "the desktop is asked once";
    std::vector<std::string> logged = m_logger.messages("app");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged.back().find("node 7 kept open without a picture"), std::string::npos) << logged.back();

    m_source.setFrame(smallFrame());
    const auto later = m_session.frame();
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(later));
    EXPECT_EQ(std::get<ScreenCastFrame>(later).area, ScreenRect(1000, 50, 2, 1));
    EXPECT_EQ(m_session.area(), ScreenRect(1000, 50, 2, 1));
    logged = m_logger.messages("app");
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged.back().find("node 7 sent its first picture"), std::string::npos) << logged.back();

    // Kept again without a picture, the stream ends: closed, and the next request opens anew.
    m_session.close();
    m_source.setFrame(std::nullopt);
    EXPECT_TRUE(std::holds_alternative<CaptureError>(m_session.frame()));
    ASSERT_TRUE(m_session.isOpen());
    m_source.setStreamingSize(std::nullopt);
    EXPECT_EQ(m_session.pointer(), std::nullopt);
    EXPECT_FALSE(m_session.isOpen());
    EXPECT_EQ(m_portal.openedWith().size(), 3u);
    logged = m_logger.messages("app");
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("node 7 ended before its first picture") != std::string::npos;
    }));
}

} // namespace
} // namespace sayloft
