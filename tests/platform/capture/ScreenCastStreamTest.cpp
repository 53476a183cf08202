/*
 * Runs ScreenCastSession, PortalScreenCastService and PipeWireFrameSource end to end against a
 * private bus, a scripted portal and a private PipeWire daemon. Each test's setup starts a
 * producer and waits for its node. It shows a coordinate-coded pattern with the pointer at (40,
 * 30) and has the portal offer that node as a monitor placed at (100, 50). The portal answers on
 * the test thread's Qt event loop, so every blocking call of the code under test goes through
 * aside, which runs it on a worker thread while the test thread keeps spinning events.
 */
#include "capture/PipeWireFrameSource.h"
#include "capture/PortalScreenCastService.h"
#include "capture/ScreenCastSession.h"

#include "Clock.h"
#include "PipeWireDaemon.h"
#include "PipeWireTestProducer.h"
#include "PrivateBus.h"
#include "ScriptedPortal.h"
#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"

#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>

#include <unistd.h>

namespace sayloft {
namespace {

using test::ScriptedPortal;

// Size of the producer's monitor in pixels; frames must come back at exactly this size.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
// Upper bound, in milliseconds, for every wait in these tests: node discovery, worker calls and
// polling loops.
constexpr int kWaitMs = 20000;

// The colour of the monitor's pixel (x, y), red first: every pixel tells where it came from.
std::array<std::uint8_t, 4> patternAt(int x, int y)
{
    // Red is x's low byte, green y's low byte, and blue 0x40 plus x's high bits, with alpha
    // opaque. With the width under 512, blue tells x from x − 256. For example, (123, 77) gives
    // {123, 77, 0x40, 0xff} and (300, 0) gives {44, 0, 0x41, 0xff}.
    return { std::uint8_t(x & 0xff), std::uint8_t(y & 0xff), std::uint8_t(0x40 | (x >> 8)), 0xff };
}

std::vector<std::uint8_t> pattern()
{
    // Row-major, top row first, four bytes per pixel: 320 × 200 × 4 = 256000 bytes.
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const auto c = patternAt(x, y);
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    }
    return rgba;
}

std::array<std::uint8_t, 4> pixelAt(const RgbaImage& image, int x, int y)
{
    // Row-major offset computed in size_t so large images cannot overflow int. For example, (123,
    // 77) in a 320-wide image is (77 × 320 + 123) × 4 = 99052. There is no bounds check, so
    // callers keep x and y inside the image.
    const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
    return { image.bytes[at], image.bytes[at + 1], image.bytes[at + 2], image.bytes[at + 3] };
}

// Every file under `folder`.
std::set<std::string> filesUnder(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    // The error_code overloads end the walk at the first error instead of throwing, so an
    // unreadable or missing folder yields what was collected so far. Every entry is recorded,
    // directories included.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        files.insert(it->path().string());
    return files;
}

// The portal answers on this thread's event loop, so the session's calls run on a thread of their own.
template <typename F> auto aside(F work)
{
    // If the wait times out, the expectation records a failure, but get still blocks until the
    // work returns.
    auto result = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs));
    return result.get();
}

// A private bus with a scripted portal whose screen-cast stream comes from a private PipeWire
// daemon, where a test producer shows a pattern with the pointer on it.
class ScreenCastStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp skips the test body, so every test may assume the bus,
        // daemon and producer node exist.
        ASSERT_FALSE(m_bus.address().empty()) << "no private bus";
        ASSERT_TRUE(m_daemon.isRunning()) << "no PipeWire daemon";
        m_producer = std::make_unique<test::PipeWireTestProducer>(m_daemon.connect(), kWidth, kHeight);
        // The node id is what the scripted portal hands out as the screen-cast stream.
        const std::optional<std::uint32_t> node = m_producer->nodeId(kWaitMs);
        ASSERT_TRUE(node.has_value()) << "the producer's stream has no node";
        m_producer->show(pattern(), std::pair { 40, 30 });
        ASSERT_TRUE(m_portal.publish());
        // The monitor is placed at (100, 50), so a pointer at pixel (40, 30) must come out at
        // desktop point (140, 80).
        m_portal.setScreenCastStream(*node, QPoint(100, 50), QSize(kWidth, kHeight));
        // Each time the portal is asked for a PipeWire remote, it opens a fresh connection to the
        // private daemon.
        m_portal.setPipeWireRemote([this] { return m_daemon.connect(); });
    }

    std::string keptToken() const
    {
        const std::optional<DefaultsValue> value = m_defaults.value(ScreenCastSession::kTokenKey);
        // Yields an empty string when no token is kept or the kept value is not a string.
        const std::string* token = value ? std::get_if<std::string>(&value->variant()) : nullptr;
        return token ? *token : std::string();
    }

    QString busAddress() const { return QString::fromStdString(m_bus.address()); }

    test::PrivateBus m_bus;
    test::PipeWireDaemon m_daemon;
    std::unique_ptr<test::PipeWireTestProducer> m_producer;
    // busAddress reads m_bus, which is only valid because m_bus is declared, and so constructed,
    // before m_portal.
    ScriptedPortal m_portal { busAddress() };
    FakeDefaults m_defaults;
    ManualClock m_clock;
    FakeLogger m_logger;
};

TEST_F(ScreenCastStreamTest, StreamsTheMonitorAndThePointerInMemoryAndAsksConsentOnce)
{
    // Snapshot of HOME, compared at the end to show that no part of a frame reaches the disk.
    const std::set<std::string> before = filesUnder(qEnvironmentVariable("HOME").toStdString());
    PortalScreenCastService portal(busAddress());
    PipeWireFrameSource source;
    ScreenCastSession session(portal, source, m_defaults, m_clock, m_logger);

    // This single call drives the whole portal handshake, the PipeWire connection and the wait for
    // the first frame.
    const auto taken = aside([&session] { return session.frame(); });
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(taken)) << toString(std::get<CaptureError>(taken));
    const ScreenCastFrame& frame = std::get<ScreenCastFrame>(taken);
    ASSERT_EQ(frame.frame.image.width, kWidth);
    ASSERT_EQ(frame.frame.image.height, kHeight);
    // Corners and one interior pixel: any swapped axis, flipped row order or channel mix-up breaks
    // at least one of them.
    for (const auto& [x, y] : { std::pair { 0, 0 }, { kWidth - 1, 0 }, { 123, 77 }, { kWidth - 1, kHeight - 1 } }) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(pixelAt(frame.frame.image, x, y), patternAt(x, y));
    }
    EXPECT_EQ(frame.area, ScreenRect(100, 50, kWidth, kHeight));
    EXPECT_EQ(frame.pointer(), (ScreenPoint { 140, 80 }));

    ASSERT_EQ(m_portal.selectSourcesCalls().size(), 1u);
    const QVariantMap asked = m_portal.selectSourcesCalls().front();
    EXPECT_EQ(asked.value(QStringLiteral("types")), QVariant(1u));
    EXPECT_EQ(asked.value(QStringLiteral("multiple")), QVariant(false));
    EXPECT_EQ(asked.value(QStringLiteral("cursor_mode")), QVariant(4u));
    EXPECT_EQ(asked.value(QStringLiteral("persist_mode")), QVariant(2u));
    // No token is kept yet, so the first opening must not send one; the token the portal returns
    // is then kept.
    EXPECT_FALSE(asked.contains(QStringLiteral("restore_token")));
    EXPECT_EQ(keptToken(), "restored-1");

    // The pointer moves without a new picture: its place comes alone.
    const int framesBefore = m_producer->framesSent();
    // Pixel (300, 190) plus the monitor's (100, 50) gives (400, 240). The unchanged frame count
    // shows the place arrived without a new picture.
    m_producer->movePointer({ 300, 190 });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return aside([&session] { return session.pointer(); }) == ScreenPoint { 400, 240 };
        },
        kWaitMs));
    EXPECT_EQ(m_producer->framesSent(), framesBefore);

    // Closed, and opened again with the grant kept from the first time.
    const QString first = m_portal.lastSession();
    aside([&session] {
        session.close();
        return true;
    });
    EXPECT_TRUE(m_portal.closed().contains(first));
    const auto again = aside([&session] { return session.frame(); });
    ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(again));
    ASSERT_EQ(m_portal.selectSourcesCalls().size(), 2u);
    // The second opening hands back the token kept from the first and keeps the new one in its
    // place.
    EXPECT_EQ(m_portal.selectSourcesCalls().back().value(QStringLiteral("restore_token")), QVariant("restored-1"));
    EXPECT_EQ(keptToken(), "restored-2");
    aside([&session] {
        session.close();
        return true;
    });

    EXPECT_EQ(filesUnder(qEnvironmentVariable("HOME").toStdString()), before) << "nothing of a frame is written";
}

// The desktop decides how much room the pointer's metadata takes, and GNOME insists on room for a
// 384 × 384 pointer image: where the stream offered less, the two agreed on no pointer metadata at
// all, and the frames came without the pointer's place. The picture, sent once, stays while only
// the pointer moves.
TEST_F(ScreenCastStreamTest, ThePointerComesWhateverRoomTheDesktopGivesItsImage)
{
    // Runs once with the producer's default pointer-image room and once with 384 × 384.
    for (const int side : { test::PipeWireTestProducer::kDefaultCursorSide, 384 }) {
        SCOPED_TRACE(side);
        // Replacing the producer destroys the previous one, including the one SetUp created.
        m_producer = std::make_unique<test::PipeWireTestProducer>(m_daemon.connect(), kWidth, kHeight, side);
        const std::optional<std::uint32_t> node = m_producer->nodeId(kWaitMs);
        ASSERT_TRUE(node.has_value());
        m_producer->show(pattern(), std::pair { 40, 30 });
        // The portal must offer the new producer's node, or the session would stream from the one
        // just destroyed.
        m_portal.setScreenCastStream(*node, QPoint(100, 50), QSize(kWidth, kHeight));
        PortalScreenCastService portal(busAddress());
        PipeWireFrameSource source;
        ScreenCastSession session(portal, source, m_defaults, m_clock, m_logger);

        const auto taken = aside([&session] { return session.frame(); });
        ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(taken)) << toString(std::get<CaptureError>(taken));
        EXPECT_EQ(std::get<ScreenCastFrame>(taken).pointer(), (ScreenPoint { 140, 80 }));
        const std::vector<std::string> logged = m_logger.messages("app");
        ASSERT_FALSE(logged.empty());
        // The open log line must name the agreed format and must not report that pointer metadata
        // was left out.
        EXPECT_NE(logged.back().find(" open: streaming, format 320x200 BGRx"), std::string::npos) << logged.back();
        EXPECT_EQ(logged.back().find("no pointer metadata"), std::string::npos) << logged.back();

        m_producer->movePointer({ 300, 190 });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return aside([&session] { return session.pointer(); }) == ScreenPoint { 400, 240 };
            },
            kWaitMs));
        const auto later = aside([&session] { return session.frame(); });
        ASSERT_TRUE(std::holds_alternative<ScreenCastFrame>(later));
        const ScreenCastFrame& frame = std::get<ScreenCastFrame>(later);
        // The frame after a pointer-only move still carries the picture sent earlier, now with the
        // new pointer place.
        EXPECT_EQ(pixelAt(frame.frame.image, 123, 77), patternAt(123, 77)) << "the picture sent once is kept";
        EXPECT_EQ(frame.pointer(), (ScreenPoint { 400, 240 }));
        aside([&session] {
            session.close();
            return true;
        });
    }
}

// KWin sends the monitor's picture only when it repaints it, and between two pictures buffers with
// the pointer's place alone, without pixels; a virtual KWin never repaints for a stream at all. Such
// a stream was closed after the first frame's time limit and asked for again at every request,
// each time waiting as long again, and its pointer was never used. Now it is kept: the pointer
// serves, the desktop is asked once, and the first picture is taken when it comes.
TEST_F(ScreenCastStreamTest, AStreamOfThePointerAloneIsKeptUntilItsFirstPicture)
{
    // This producer is never shown a pattern, so its stream carries the pointer alone until the
    // show call further down.
    m_producer = std::make_unique<test::PipeWireTestProducer>(m_daemon.connect(), kWidth, kHeight);
    const std::optional<std::uint32_t> node = m_producer->nodeId(kWaitMs);
    ASSERT_TRUE(node.has_value());
    m_portal.setScreenCastStream(*node, QPoint(100, 50), QSize(kWidth, kHeight));
    PortalScreenCastService portal(busAddress());
    PipeWireFrameSource source;
    ScreenCastSession session(portal, source, m_defaults, m_clock, m_logger);

    const auto taken = aside([&session] { return session.frame(); });
    ASSERT_TRUE(std::holds_alternative<CaptureError>(taken));
    EXPECT_EQ(std::get<CaptureError>(taken), CaptureError::CaptureFailed);
    // The first request fails for want of a picture, yet the stream stays open and no monitor area
    // is offered.
    EXPECT_TRUE(session.isOpen()) << "a streaming stream is kept for its first picture";
    EXPECT_EQ(session.area(), std::nullopt);
    std::vector<std::string> logged = m_logger.messages("app");
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("kept open without a picture, none within 3000 ms: streaming, format 320x200"),
        std::string::npos)
        << logged.back();
    // The log counts the buffers that carried pixels; none did here.
    EXPECT_NE(logged.back().find(" 0 with pixels"), std::string::npos) << logged.back();

    m_producer->movePointer({ 300, 190 });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return aside([&session] { return session.pointer(); }) == ScreenPoint { 400, 240 };
        },
        kWaitMs));
    // While still without a picture, frame fails again without a second SelectSources.
    EXPECT_TRUE(std::holds_alternative<CaptureError>(aside([&session] { return session.frame(); })));
    EXPECT_EQ(m_portal.selectSourcesCalls().size(), 1u) << "the desktop is asked once";

    // Only now does the producer send a picture.
    m_producer->show(pattern(), std::pair { 40, 30 });
    std::optional<ScreenCastFrame> frame;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll runs frame on the worker; polls that return CaptureError are ignored until
            // a frame arrives.
            auto next = aside([&session] { return session.frame(); });
            if (ScreenCastFrame* got = std::get_if<ScreenCastFrame>(&next))
                frame = std::move(*got);
            return frame.has_value();
        },
        kWaitMs));
    ASSERT_TRUE(frame.has_value()) << "the first picture is taken when it comes";
    EXPECT_EQ(pixelAt(frame->frame.image, 123, 77), patternAt(123, 77));
    EXPECT_EQ(frame->area, ScreenRect(100, 50, kWidth, kHeight));
    EXPECT_EQ(frame->pointer(), (ScreenPoint { 140, 80 }));
    logged = m_logger.messages("app");
    EXPECT_NE(logged.back().find("sent its first picture"), std::string::npos) << logged.back();
    // Taking the first picture reuses the kept stream instead of asking the desktop again.
    EXPECT_EQ(m_portal.selectSourcesCalls().size(), 1u);
    aside([&session] {
        session.close();
        return true;
    });
}

TEST_F(ScreenCastStreamTest, AsksForThePointerOnlyWhereTheDesktopOffersIt)
{
    struct Case
    {
        // Cursor-mode bits the portal advertises; only the set containing 4 counts as offering
        // pointer metadata.
        uint modes;
        bool offered;
    };
    for (const Case c : { Case { 1u | 2u | 4u, true }, Case { 1u | 2u, false } }) {
        SCOPED_TRACE(c.modes);
        m_portal.setCursorModes(c.modes);
        PortalScreenCastService service(busAddress());
        // The answer is engaged because a portal exists; only a bus with no portal yields nullopt.
        EXPECT_EQ(aside([&service] { return service.offersCursorMetadata(); }), std::optional<bool>(c.offered));
        const auto opened = aside([&service] { return service.open({}); });
        ASSERT_TRUE(std::holds_alternative<ScreenCastGrant>(opened));
        const ScreenCastGrant& grant = std::get<ScreenCastGrant>(opened);
        EXPECT_EQ(grant.cursorMetadata, c.offered);
        // The grant carries a file descriptor that the test owns and must close itself.
        EXPECT_GE(grant.fd, 0);
        ::close(grant.fd);
        // cursor_mode is sent to SelectSources only when the portal offers it.
        EXPECT_EQ(m_portal.selectSourcesCalls().back().contains(QStringLiteral("cursor_mode")), c.offered);
        aside([&service] {
            service.close();
            return true;
        });
    }
}

TEST_F(ScreenCastStreamTest, RefusalsAndFailuresOpenNoStreamAndCloseTheSession)
{
    struct Case
    {
        const char* method;
        ScriptedPortal::Answer answer;
        CaptureError expected;
    };
    const Case cases[] = {
        { "CreateSession", ScriptedPortal::Answer::Refuse, CaptureError::PermissionDenied },
        { "SelectSources", ScriptedPortal::Answer::Refuse, CaptureError::PermissionDenied },
        { "Start", ScriptedPortal::Answer::Refuse, CaptureError::PermissionDenied },
        { "Start", ScriptedPortal::Answer::Fail, CaptureError::CaptureFailed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(int(c.answer)));
        // m_portal outlives the cases, so all three steps are reset to Grant before one of them is
        // overridden.
        m_portal.setAnswer(QStringLiteral("CreateSession"), ScriptedPortal::Answer::Grant);
        m_portal.setAnswer(QStringLiteral("SelectSources"), ScriptedPortal::Answer::Grant);
        m_portal.setAnswer(QStringLiteral("Start"), ScriptedPortal::Answer::Grant);
        m_portal.setAnswer(QString::fromLatin1(c.method), c.answer);
        // The count must not grow: no opening that failed may ask the portal for a PipeWire
        // remote.
        const int remoteCalls = m_portal.remoteCalls();
        PortalScreenCastService service(busAddress());
        const auto opened = aside([&service] { return service.open("kept"); });
        ASSERT_TRUE(std::holds_alternative<CaptureError>(opened));
        EXPECT_EQ(std::get<CaptureError>(opened), c.expected);
        EXPECT_EQ(m_portal.remoteCalls(), remoteCalls);
        // A refused CreateSession leaves no session behind; any later failure must close the
        // session already created.
        if (QString::fromLatin1(c.method) != QLatin1String("CreateSession")) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_portal.closed().contains(m_portal.lastSession()); }, kWaitMs))
                << "the half-opened session is closed";
        }
    }

    // A portal that gives no PipeWire remote opens nothing either.
    m_portal.setAnswer(QStringLiteral("Start"), ScriptedPortal::Answer::Grant);
    // A remote of −1 stands for a portal with no PipeWire connection to give, and must fail the
    // opening with CaptureFailed.
    m_portal.setPipeWireRemote([] { return -1; });
    PortalScreenCastService service(busAddress());
    const auto opened = aside([&service] { return service.open({}); });
    ASSERT_TRUE(std::holds_alternative<CaptureError>(opened));
    EXPECT_EQ(std::get<CaptureError>(opened), CaptureError::CaptureFailed);
}

// The desktop's dialog stays up (Start is never answered): the opening says it waits for the
// user, and a cancel ends it at once and withdraws the request, which closes the dialog.
TEST_F(ScreenCastStreamTest, AnOpeningThatWaitsForTheUserSaysSoAndEndsWhenCancelled)
{
    // Start is never answered, so open blocks until it is cancelled.
    m_portal.setAnswer(QStringLiteral("Start"), ScriptedPortal::Answer::Silent);
    PortalScreenCastService service(busAddress());
    std::mutex mutex;
    std::vector<bool> told;
    // The observer is called from the opening's thread while the test thread reads the list, hence
    // the mutex.
    service.setConsentObserver([&](bool waiting) {
        const std::lock_guard lock(mutex);
        told.push_back(waiting);
    });
    const auto toldNow = [&] {
        const std::lock_guard lock(mutex);
        return told;
    };
    // Uses a bare std::async rather than aside, because the test thread must call cancelOpening
    // while open is still blocked.
    auto opened = std::async(std::launch::async, [&service] { return service.open({}); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return toldNow() == std::vector<bool> { true }; }, kWaitMs));
    // Only closures after this snapshot are searched, so earlier ones cannot satisfy the check.
    const QStringList closedBefore = m_portal.closed();

    service.cancelOpening();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs))
        << "the opening still waits after the cancel";
    const auto result = opened.get();
    ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
    EXPECT_EQ(std::get<CaptureError>(result), CaptureError::CaptureFailed);
    // The observer reports waiting when the dialog goes up and stops waiting when the cancel ends
    // the opening.
    EXPECT_EQ(toldNow(), (std::vector<bool> { true, false }));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList closed = m_portal.closed();
            // A closed request path shows the unanswered Start was withdrawn, and the session
            // itself must be closed too.
            return std::any_of(closed.begin() + closedBefore.size(), closed.end(), [](const QString& path) {
                return path.contains(QLatin1String("/request/"));
            }) && closed.contains(m_portal.lastSession());
        },
        kWaitMs))
        << "the waiting request and its session are withdrawn: "
        << m_portal.closed().join(QLatin1Char(' ')).toStdString();
    // The cancelled opening never asked for a PipeWire remote.
    EXPECT_EQ(m_portal.remoteCalls(), 0);
}

TEST_F(ScreenCastStreamTest, WithoutAPortalThereIsNoScreenCast)
{
    // A fresh bus with nothing published stands for a desktop with no portal: no cursor answer,
    // and open fails with DisplayUnavailable.
    test::PrivateBus empty;
    PortalScreenCastService service(QString::fromStdString(empty.address()));
    EXPECT_EQ(aside([&service] { return service.offersCursorMetadata(); }), std::nullopt);
    const auto opened = aside([&service] { return service.open({}); });
    ASSERT_TRUE(std::holds_alternative<CaptureError>(opened));
    EXPECT_EQ(std::get<CaptureError>(opened), CaptureError::DisplayUnavailable);
}

} // namespace
} // namespace sayloft
