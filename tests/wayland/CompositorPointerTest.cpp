// The pointer asked of a wlroots compositor, in a headless sway: a transparent overlay shown for a
// moment learns where the pointer enters it, leaves the keyboard where it was, and goes; and the
// monitor's copy made while it holds the pointer.

#include "AtSpiTestSession.h"
#include "Sway.h"
#include "VirtualPointer.h"
#include "capture/WlrootsConnection.h"
#include "capture/WlrootsOverlay.h"
#include "capture/WlrootsScreenCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sayloft::test {
namespace {

// Where the overlay finds the pointer, asked on a connection of its own to `display` (empty: the
// session's compositor).
std::optional<ScreenPoint> locate(const std::string& display = {})
{
    WlrootsConnection connection(display, std::chrono::milliseconds(WlrootsScreenCopy::kTimeoutMs));
    return WlrootsOverlay(connection).pointer();
}

// Runs first: the headless seat has no pointer until a test makes one.
TEST(CompositorPointerTest, WithoutAPointerDeviceNothingIsLocated)
{
    EXPECT_TRUE(WlrootsScreenCopy::offersScreenAndPointer());
    EXPECT_EQ(locate(), std::nullopt);
}

TEST(CompositorPointerTest, WithoutTheCompositorNothingIsOfferedOrLocated)
{
    EXPECT_FALSE(WlrootsScreenCopy::offersScreenAndPointer("sayloft-no-such-compositor"));
    EXPECT_EQ(locate("sayloft-no-such-compositor"), std::nullopt);
}

TEST(CompositorPointerTest, FindsThePointerWhereverItStandsOnTheMonitor)
{
    const VirtualPointer device;
    ASSERT_TRUE(device.isReady());
    // Corners, the middle, and a place the last one does not share a coordinate with.
    const ScreenPoint places[] = { { 3, 4 }, { 640, 360 }, { 1275, 715 }, { 101, 602 }, { 0, 0 } };
    for (const ScreenPoint& place : places) {
        SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
        ASSERT_TRUE(placePointer(place));
        const std::optional<ScreenPoint> found = locate();
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(found->x, place.x, 1.0);
        EXPECT_NEAR(found->y, place.y, 1.0);
    }
}

// The overlay takes neither the keyboard nor, once gone, the pointer: the window under the pointer
// is told it is back (and shows its own pointer image again).
TEST(CompositorPointerTest, TheWindowsKeepTheKeyboardAndThePointer)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    TestProgram window(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(SAYLOFT_WAYLAND_TEXT_WINDOW), QStringLiteral("Orchard"),
            QStringLiteral("Apples grow on the old tree behind the barn.") },
        environment);
    ASSERT_EQ(window.readLine(20000), QStringLiteral("ready"));
    ASSERT_TRUE(AtSpiTestSession::waitUntil([] { return focusedWindow() == QLatin1String("Orchard"); }));
    const auto pointerIn = [&window] { return window.command(QStringLiteral("pointer")) == QLatin1String("in"); };

    const VirtualPointer device;
    ASSERT_TRUE(device.isReady());
    ASSERT_TRUE(placePointer({ 200, 150 }));
    ASSERT_TRUE(AtSpiTestSession::waitUntil(pointerIn));
    // Asked twice: the first overlay is gone, or the second would not see the pointer enter.
    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask);
        const std::optional<ScreenPoint> found = locate();
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(found->x, 200, 1.0);
        EXPECT_EQ(focusedWindow(), QStringLiteral("Orchard"));
        EXPECT_TRUE(AtSpiTestSession::waitUntil(pointerIn, 1000))
            << "the window under the pointer was not told it is back";
    }
}

// The pointer is told as soon as the overlay has found it, while the compositor copies the
// monitor: the frame asked for next is that copy, showing the pointer where it was told. A copy that
// fails leaves no size or place of the copy before it, which would be taken for the monitor's now.
TEST(CompositorPointerTest, ThePointerToldIsTheCopysAndAFailedCopyForgetsTheOneBefore)
{
    const VirtualPointer device;
    ASSERT_TRUE(device.isReady());
    ASSERT_TRUE(placePointer({ 321, 123 }));
    // The compositor reached through a link that the test can take away.
    const QString session = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString socket
        = session.startsWith(QLatin1Char('/')) ? session : qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + session;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath(QStringLiteral("compositor"));
    ASSERT_TRUE(QFile::link(socket, link));
    WlrootsScreenCopy copy(link.toStdString());
    const auto opened = copy.open({});
    ASSERT_TRUE(std::holds_alternative<ScreenCastGrant>(opened));
    ASSERT_EQ(copy.start(-1, std::get<ScreenCastGrant>(opened).node), std::nullopt);

    for (int reading = 0; reading < 2; ++reading) {
        SCOPED_TRACE(reading);
        const std::optional<ScreenPoint> pointer = copy.latestPointer();
        ASSERT_TRUE(pointer.has_value());
        EXPECT_NEAR(pointer->x, 321, 1.0);
        EXPECT_NEAR(pointer->y, 123, 1.0);
        EXPECT_EQ(copy.streamingSize(), (FrameSize { 1280, 720 }));
        const std::optional<ScreenFrame> frame = copy.latestFrame();
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->pointer, pointer);
        EXPECT_EQ(frame->image.width, 1280);
        EXPECT_EQ(frame->image.height, 720);
    }

    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(copy.latestPointer(), std::nullopt);
    EXPECT_EQ(copy.streamingSize(), std::nullopt);
    EXPECT_EQ(copy.monitorPlace(), std::nullopt);
    EXPECT_EQ(copy.latestFrame(), std::nullopt);
    EXPECT_FALSE(copy.waitForFrame(WlrootsScreenCopy::kTimeoutMs));
    copy.stop();
}

} // namespace
} // namespace sayloft::test
