#include "capture/FakeWindowCapture.h"
#include "TestEnvironment.h"
#include "ocr/RenderedPage.h"

#include <QImage>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The fixture window image is 400 × 200 pixels: red left and blue right in the top half, white
// with black text below.
RgbaImage fixtureWindow()
{
    return test::toRgbaImage(QImage(QString::fromStdString(test::fixturePath("capture/window.png").string())));
}

std::array<std::uint8_t, 4> pixel(const RgbaImage& image, int x, int y)
{
    const std::uint8_t* p = &image.bytes[(std::size_t(y) * image.width + x) * 4];
    return { p[0], p[1], p[2], p[3] };
}

TEST(FakeWindowCaptureTest, CutsCapturesFromTheFixtureImageAtTheDisplayScale)
{
    FakeWindowCapture capture;
    capture.setWindows({ WindowListEntry { 7, 100, ScreenRect(50, 50, 200, 100), WindowLayer::Normal, std::nullopt } });
    capture.setWindowImage(7, fixtureWindow()); // two pixels a point

    // The top-right quarter of the window, at scale 2.
    const auto image = capture.captureWindow(7, ScreenRect(150, 50, 100, 50), 200, 100);
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(image));
    const RgbaImage& quarter = std::get<RgbaImage>(image);
    ASSERT_EQ(quarter.width, 200);
    ASSERT_EQ(quarter.height, 100);
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 199, 99 }, { 100, 50 } }) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(pixel(quarter, x, y), (std::array<std::uint8_t, 4> { 0, 0, 255, 255 }));
    }
    EXPECT_EQ(capture.captureCalls(),
        (std::vector { FakeWindowCapture::CaptureCall { 7, ScreenRect(150, 50, 100, 50), 200, 100 } }));

    // A closed window and a scripted failure.
    capture.failNextCapture(CaptureError::PermissionDenied);
    EXPECT_EQ(std::get<CaptureError>(capture.captureWindow(7, ScreenRect(50, 50, 10, 10), 10, 10)),
        CaptureError::PermissionDenied);
    capture.setFrame(7, std::nullopt);
    EXPECT_EQ(
        std::get<CaptureError>(capture.captureWindow(7, ScreenRect(50, 50, 10, 10), 10, 10)), CaptureError::WindowGone);
}

} // namespace
} // namespace sayloft
