#include "capture/PortalWindowCapture.h"

#include "PrivateBus.h"
#include "ScriptedPortal.h"
#include "capture/FakeWindowCapture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>

namespace sayloft {
namespace {

using test::ScriptedPortal;

constexpr std::uint32_t kTarget = 7;
constexpr std::uint32_t kInFront = 8;
constexpr int kWaitMs = 20000;

// The colour of the screenshot's pixel (x, y): every pixel tells where it came from.
std::array<std::uint8_t, 4> patternAt(int x, int y)
{
    return { std::uint8_t(x & 0xff), std::uint8_t(y & 0xff), std::uint8_t(0x40 | (x >> 8)), 0xff };
}

std::array<std::uint8_t, 4> pixelAt(const RgbaImage& image, int x, int y)
{
    const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4;
    return { image.bytes[at], image.bytes[at + 1], image.bytes[at + 2], image.bytes[at + 3] };
}

// A 400 × 200 PNG of the pattern: one 200 × 100 point display at scale 2.
QString writeScreenshot(const QString& folder, const QString& name = QStringLiteral("shot.png"))
{
    QImage image(400, 200, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const auto c = patternAt(x, y);
            image.setPixel(x, y, qRgba(c[0], c[1], c[2], c[3]));
        }
    }
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// The portal and the capture's replies run on this thread's event loop, so a capture runs on a
// thread of its own while this one turns.
std::variant<RgbaImage, CaptureError> captureAside(
    PortalWindowCapture& capture, std::uint32_t window, ScreenRect area, int width, int height)
{
    auto result = std::async(std::launch::async,
        [&capture, window, area, width, height] { return capture.captureWindow(window, area, width, height); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs));
    return result.get();
}

// Each test has a bus of its own that starts no installed portal, and a runtime folder of its own.
class PortalWindowCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_privateBus.address().empty()) << "no private bus";
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        m_windows.setDisplays({ { ScreenRect(0, 0, 200, 100), 2.0f } });
        m_windows.setWindows({
            { kInFront, 1, ScreenRect(100, 40, 50, 30), WindowLayer::Normal, std::nullopt },
            { kTarget, 2, ScreenRect(20, 10, 100, 50), WindowLayer::Normal, std::nullopt },
            { 1, 3, ScreenRect(0, 0, 200, 100), WindowLayer::Desktop, std::nullopt },
        });
    }

    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    QString busAddress() const { return QString::fromStdString(m_privateBus.address()); }
    // The document store the portal hands files to applications through.
    QString documentStore() const { return m_runtime.path() + QStringLiteral("/doc"); }

    test::PrivateBus m_privateBus;
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;
    FakeWindowCapture m_windows;
};

TEST_F(PortalWindowCaptureTest, CutsTheWindowOutOfTheScreenshotAndBlanksWhatCoversIt)
{
    QTemporaryDir elsewhere;
    struct Place
    {
        QString folder;
        bool deleted;
    };
    for (const Place& place :
        { Place { documentStore() + QStringLiteral("/a1b2c3"), true }, Place { elsewhere.path(), false } }) {
        SCOPED_TRACE(place.folder.toStdString());
        ScriptedPortal portal(busAddress());
        ASSERT_TRUE(portal.publish());
        const QString file = writeScreenshot(place.folder);
        portal.setScreenshotUri(QUrl::fromLocalFile(file).toString());
        PortalWindowCapture capture(m_windows, busAddress());

        const auto result = captureAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 200, 100);
        ASSERT_TRUE(std::holds_alternative<RgbaImage>(result)) << toString(std::get<CaptureError>(result));
        const RgbaImage& image = std::get<RgbaImage>(result);
        ASSERT_EQ(image.width, 200);
        ASSERT_EQ(image.height, 100);
        // The window's frame starts at (20, 10) points, (40, 20) pixels.
        EXPECT_EQ(pixelAt(image, 0, 0), patternAt(40, 20));
        EXPECT_EQ(pixelAt(image, 199, 0), patternAt(239, 20));
        EXPECT_EQ(pixelAt(image, 0, 99), patternAt(40, 119));
        EXPECT_EQ(pixelAt(image, 150, 70), patternAt(190, 90));
        // The window in front covers (100, 40) on: pixels (160, 60) on of the cut.
        EXPECT_EQ(pixelAt(image, 170, 70), (std::array<std::uint8_t, 4> { 0, 0, 0, 0 }));
        EXPECT_EQ(pixelAt(image, 199, 99), (std::array<std::uint8_t, 4> { 0, 0, 0, 0 }));
        EXPECT_EQ(pixelAt(image, 159, 60), patternAt(199, 80)) << "just left of the window in front";

        EXPECT_EQ(portal.screenshotCalls(), 1);
        EXPECT_EQ(portal.lastScreenshotOptions().value(QStringLiteral("interactive")), QVariant(false));
        EXPECT_EQ(QFile::exists(file), !place.deleted);
    }
}

TEST_F(PortalWindowCaptureTest, AskedAreaIsCutToTheFrameAndAWindowOutsideTheListTakesTheAreaAsGiven)
{
    ScriptedPortal portal(busAddress());
    ASSERT_TRUE(portal.publish());
    QTemporaryDir folder;
    PortalWindowCapture capture(m_windows, busAddress());
    struct Case
    {
        const char* name;
        std::uint32_t window;
        ScreenRect area;
        std::array<std::uint8_t, 4> firstPixel;
    };
    const Case cases[] = {
        // Half of the area lies left of the frame: only the frame's part is cut, scaled to the size asked.
        { "cut to the frame", kTarget, ScreenRect(0, 10, 40, 20), patternAt(40, 20) },
        // A window X11 does not know (a native Wayland one): the area as given, nothing blanked.
        { "unknown window", 99, ScreenRect(110, 50, 20, 10), patternAt(220, 100) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.setScreenshotUri(QUrl::fromLocalFile(writeScreenshot(folder.path())).toString());
        const auto result = captureAside(capture, c.window, c.area, 40, 40);
        ASSERT_TRUE(std::holds_alternative<RgbaImage>(result)) << toString(std::get<CaptureError>(result));
        const RgbaImage& image = std::get<RgbaImage>(result);
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 40);
        EXPECT_EQ(pixelAt(image, 0, 0), c.firstPixel);
        EXPECT_NE(pixelAt(image, 39, 39)[3], 0) << "nothing blanked";
    }
}

TEST_F(PortalWindowCaptureTest, RefusedFailedSilentOrMissingPortalAnswersACaptureError)
{
    QTemporaryDir folder;
    const QString uri = QUrl::fromLocalFile(writeScreenshot(folder.path())).toString();
    struct Case
    {
        const char* name;
        bool published;
        ScriptedPortal::Answer answer;
        CaptureError error;
    };
    const Case cases[] = {
        { "refused", true, ScriptedPortal::Answer::Refuse, CaptureError::PermissionDenied },
        { "failed", true, ScriptedPortal::Answer::Fail, CaptureError::CaptureFailed },
        { "silent", true, ScriptedPortal::Answer::Silent, CaptureError::CaptureFailed },
        { "no portal", false, ScriptedPortal::Answer::Grant, CaptureError::DisplayUnavailable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPortal portal(busAddress());
        portal.setScreenshotUri(uri);
        portal.setAnswer("Screenshot", c.answer);
        if (c.published) {
            ASSERT_TRUE(portal.publish());
        }
        // A portal that never answers is given up after this long.
        PortalWindowCapture capture(m_windows, busAddress(), 500);
        const auto result = captureAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 100, 50);
        ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
        EXPECT_EQ(std::get<CaptureError>(result), c.error);
        if (c.answer == ScriptedPortal::Answer::Silent) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return portal.closed().size() == 1; }, kWaitMs))
                << "the request given up is closed";
        }
    }
}

TEST(PortalScreenshotFile, OnlyTheOneLocalPngNamedIsRead)
{
    QTemporaryDir folder;
    const QString png = writeScreenshot(folder.path());
    const QString text = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    const QString link = folder.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(png, link));
    const QString good = QUrl::fromLocalFile(png).toString();

    struct Case
    {
        QString uri;
        bool loads;
    };
    const Case cases[] = {
        { good, true },
        { QStringLiteral("file://localhost") + png, true },
        { QStringLiteral("http://example.org") + png, false },
        { QStringLiteral("file://otherhost") + png, false },
        { good + QStringLiteral("?x=1"), false },
        { good + QStringLiteral("#top"), false },
        { QStringLiteral("file:shot.png"), false },
        { QUrl::fromLocalFile(folder.path()).toString() + QStringLiteral("/../") + QFileInfo(folder.path()).fileName()
                + QStringLiteral("/shot.png"),
            false },
        { QUrl::fromLocalFile(link).toString(), false }, // a link is not followed
        { QUrl::fromLocalFile(text).toString(), false }, // not a PNG
        { QUrl::fromLocalFile(folder.path()).toString(), false }, // a folder
        { QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png"))).toString(), false },
        { QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri.toStdString());
        const auto result = PortalWindowCapture::loadScreenshot(c.uri, QString());
        EXPECT_EQ(std::holds_alternative<RgbaImage>(result), c.loads);
        if (c.loads) {
            const RgbaImage& image = std::get<RgbaImage>(result);
            EXPECT_TRUE(image.isConsistent());
            EXPECT_EQ(pixelAt(image, 300, 150), patternAt(300, 150));
        }
    }
    EXPECT_TRUE(QFile::exists(png)) << "a file outside the scratch folder is left";
    // In the scratch folder the file goes once read; the folder's name alone is not inside it.
    EXPECT_TRUE(std::holds_alternative<RgbaImage>(PortalWindowCapture::loadScreenshot(good, folder.path() + "x")));
    EXPECT_TRUE(QFile::exists(png));
    EXPECT_TRUE(std::holds_alternative<RgbaImage>(PortalWindowCapture::loadScreenshot(good, folder.path())));
    EXPECT_FALSE(QFile::exists(png));
}

} // namespace
} // namespace sayloft
