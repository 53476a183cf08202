#include "capture/PortalWindowCapture.h"

#include "PrivateBus.h"
#include "ScriptedPortal.h"
#include "capture/FakeWindowCapture.h"
#include "capture/PortalFile.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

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

// A capture on a thread of its own, and what the portal does meanwhile on this one.
std::future<std::variant<RgbaImage, CaptureError>> startAside(
    PortalWindowCapture& capture, std::uint32_t window, ScreenRect area, int width, int height)
{
    return std::async(std::launch::async,
        [&capture, window, area, width, height] { return capture.captureWindow(window, area, width, height); });
}

bool finishes(std::future<std::variant<RgbaImage, CaptureError>>& result)
{
    return QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs);
}

// What a capture told its consent observer, in order.
class ConsentLog
{
public:
    WindowCapture::ConsentObserver observer()
    {
        return [this](bool waiting) {
            const std::lock_guard lock(m_mutex);
            m_told.push_back(waiting);
        };
    }
    std::vector<bool> told() const
    {
        const std::lock_guard lock(m_mutex);
        return m_told;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<bool> m_told;
};

// Each test has a bus of its own that starts no installed portal, and a runtime folder and
// Pictures folder of its own.
class PortalWindowCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_privateBus.address().empty()) << "no private bus";
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedPictures = qgetenv("XDG_PICTURES_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        ASSERT_TRUE(QDir().mkpath(pictures()));
        qputenv("XDG_PICTURES_DIR", pictures().toUtf8());
        m_windows.setDisplays({ { ScreenRect(0, 0, 200, 100), 2.0f } });
        m_windows.setWindows({
            { kInFront, 1, ScreenRect(100, 40, 50, 30), WindowLayer::Normal, std::nullopt },
            { kTarget, 2, ScreenRect(20, 10, 100, 50), WindowLayer::Normal, std::nullopt },
            { 1, 3, ScreenRect(0, 0, 200, 100), WindowLayer::Desktop, std::nullopt },
        });
    }

    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        qputenv("XDG_PICTURES_DIR", m_savedPictures);
    }

    QString busAddress() const { return QString::fromStdString(m_privateBus.address()); }
    // The document store the portal hands files to applications through.
    QString documentStore() const { return m_runtime.path() + QStringLiteral("/doc"); }
    // Where GNOME's portal saves the screenshots it takes.
    QString pictures() const { return m_home.path() + QStringLiteral("/Pictures"); }

    test::PrivateBus m_privateBus;
    QTemporaryDir m_runtime;
    QTemporaryDir m_home;
    QByteArray m_savedRuntime;
    QByteArray m_savedPictures;
    FakeWindowCapture m_windows;
};

// The portal answers once the user allowed it, having saved its file where it saves them: the
// document store, or (GNOME) a new file in Pictures. That file is read and deleted; a file
// anywhere else is neither.
TEST_F(PortalWindowCaptureTest, CutsTheWindowOutOfTheScreenshotAndBlanksWhatCoversIt)
{
    QTemporaryDir elsewhere;
    struct Place
    {
        QString folder;
        QString name;
        bool taken;
    };
    const Place places[] = {
        { documentStore() + QStringLiteral("/a1b2c3"), QStringLiteral("shot.png"), true },
        { pictures(), QStringLiteral("Screenshot.png"), true },
        { elsewhere.path(), QStringLiteral("shot.png"), false },
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.folder.toStdString());
        ScriptedPortal portal(busAddress());
        ASSERT_TRUE(portal.publish());
        portal.setAnswer("Screenshot", ScriptedPortal::Answer::Silent);
        PortalWindowCapture capture(m_windows, busAddress());

        auto running = startAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 200, 100);
        ASSERT_TRUE(QTest::qWaitFor([&] { return portal.screenshotCalls() == 1; }, kWaitMs));
        const QString file = writeScreenshot(place.folder, place.name);
        portal.setScreenshotUri(QUrl::fromLocalFile(file).toString());
        ASSERT_TRUE(portal.answerScreenshot(ScriptedPortal::Answer::Grant));
        ASSERT_TRUE(finishes(running));
        const auto result = running.get();
        EXPECT_EQ(QFile::exists(file), !place.taken);
        if (!place.taken) {
            ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
            EXPECT_EQ(std::get<CaptureError>(result), CaptureError::CaptureFailed);
            continue;
        }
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
    }
}

TEST_F(PortalWindowCaptureTest, AskedAreaIsCutToTheFrameAndAWindowOutsideTheListTakesTheAreaAsGiven)
{
    ScriptedPortal portal(busAddress());
    ASSERT_TRUE(portal.publish());
    const QString folder = documentStore() + QStringLiteral("/a1");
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
        portal.setScreenshotUri(QUrl::fromLocalFile(writeScreenshot(folder)).toString());
        const auto result = captureAside(capture, c.window, c.area, 40, 40);
        ASSERT_TRUE(std::holds_alternative<RgbaImage>(result)) << toString(std::get<CaptureError>(result));
        const RgbaImage& image = std::get<RgbaImage>(result);
        EXPECT_EQ(image.width, 40);
        EXPECT_EQ(image.height, 40);
        EXPECT_EQ(pixelAt(image, 0, 0), c.firstPixel);
        EXPECT_NE(pixelAt(image, 39, 39)[3], 0) << "nothing blanked";
    }
}

// Each outcome says what happened: the user declined, the desktop did not allow it (an unanswered
// dialog, an ended request), or the desktop has no Screenshot portal at all.
TEST_F(PortalWindowCaptureTest, RefusedFailedSilentOrMissingPortalAnswersACaptureError)
{
    const QString uri = QUrl::fromLocalFile(writeScreenshot(documentStore() + QStringLiteral("/a1"))).toString();
    struct Case
    {
        const char* name;
        bool published;
        ScriptedPortal::Answer answer;
        CaptureError error;
        std::optional<std::vector<bool>> consentTold; // nothing: a quick answer, whose timing is the machine's
    };
    const Case cases[] = {
        { "refused", true, ScriptedPortal::Answer::Refuse, CaptureError::Refused, std::nullopt },
        { "failed", true, ScriptedPortal::Answer::Fail, CaptureError::NotAllowed, std::nullopt },
        { "silent", true, ScriptedPortal::Answer::Silent, CaptureError::NotAllowed, std::vector<bool> { true, false } },
        { "no portal", false, ScriptedPortal::Answer::Grant, CaptureError::NoCaptureService, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPortal portal(busAddress());
        portal.setScreenshotUri(uri);
        portal.setAnswer("Screenshot", c.answer);
        if (c.published) {
            ASSERT_TRUE(portal.publish());
        }
        // A dialog left unanswered is given up after this long (past the grace before the consent wait).
        PortalWindowCapture capture(m_windows, busAddress(), PortalWindowCapture::kConsentGraceMs + 200);
        ConsentLog consent;
        capture.setConsentObserver(consent.observer());
        const auto result = captureAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 100, 50);
        ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
        EXPECT_EQ(std::get<CaptureError>(result), c.error);
        if (c.consentTold) {
            EXPECT_EQ(consent.told(), *c.consentTold);
        }
        if (c.answer == ScriptedPortal::Answer::Silent) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return portal.closed().size() == 1; }, kWaitMs))
                << "the request given up is closed";
        }
    }
}

// While the desktop's dialog is open the capture waits for the user, however long they take, and
// says so; a capture asked meanwhile sends no second request but is cut from the same screenshot.
TEST_F(PortalWindowCaptureTest, WaitsForTheUsersAnswerAndACaptureAskedMeanwhileJoinsIt)
{
    ScriptedPortal portal(busAddress());
    ASSERT_TRUE(portal.publish());
    portal.setAnswer("Screenshot", ScriptedPortal::Answer::Silent);
    PortalWindowCapture capture(m_windows, busAddress());
    ConsentLog consent;
    capture.setConsentObserver(consent.observer());

    auto first = startAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 200, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return consent.told() == std::vector<bool> { true }; }, kWaitMs));
    auto second = startAside(capture, 99, ScreenRect(110, 50, 20, 10), 40, 20);
    // The second waits with the first for the one request in flight.
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.waitingCaptures() == 2; }, kWaitMs));
    EXPECT_EQ(portal.screenshotCalls(), 1);
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    const QString file = writeScreenshot(pictures(), QStringLiteral("Screenshot.png"));
    portal.setScreenshotUri(QUrl::fromLocalFile(file).toString());
    ASSERT_TRUE(portal.answerScreenshot(ScriptedPortal::Answer::Grant));
    ASSERT_TRUE(finishes(first));
    ASSERT_TRUE(finishes(second));
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(a)) << toString(std::get<CaptureError>(a));
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(b)) << toString(std::get<CaptureError>(b));
    EXPECT_EQ(pixelAt(std::get<RgbaImage>(a), 0, 0), patternAt(40, 20));
    EXPECT_EQ(pixelAt(std::get<RgbaImage>(b), 0, 0), patternAt(220, 100));
    EXPECT_EQ(portal.screenshotCalls(), 1);
    EXPECT_EQ(consent.told(), (std::vector<bool> { true, false }));
    EXPECT_FALSE(QFile::exists(file));

    // The next capture asks anew.
    portal.setAnswer("Screenshot", ScriptedPortal::Answer::Grant);
    portal.setScreenshotUri(QUrl::fromLocalFile(writeScreenshot(documentStore() + QStringLiteral("/b2"))).toString());
    EXPECT_TRUE(std::holds_alternative<RgbaImage>(captureAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 20, 10)));
    EXPECT_EQ(portal.screenshotCalls(), 2);
}

// Replies naming a FIFO or a file through a folder link neither block nor harm anything, and the
// capture after them works.
TEST_F(PortalWindowCaptureTest, HostileRepliesNeitherBlockNorDeleteAndTheNextCaptureWorks)
{
    QTemporaryDir outside;
    const QString victim = writeScreenshot(outside.path(), QStringLiteral("victim.png"));
    ASSERT_TRUE(QDir().mkpath(documentStore() + QStringLiteral("/a1")));
    ASSERT_TRUE(QFile::link(outside.path(), documentStore() + QStringLiteral("/evil")));
    const QString fifo = documentStore() + QStringLiteral("/a1/fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    ScriptedPortal portal(busAddress());
    ASSERT_TRUE(portal.publish());
    PortalWindowCapture capture(m_windows, busAddress());
    for (const QString& named : { fifo, documentStore() + QStringLiteral("/evil/victim.png"), victim }) {
        SCOPED_TRACE(named.toStdString());
        portal.setScreenshotUri(QStringLiteral("file://") + named);
        const auto result = captureAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 100, 50);
        ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
        EXPECT_EQ(std::get<CaptureError>(result), CaptureError::CaptureFailed);
        EXPECT_TRUE(QFile::exists(victim));
    }
    portal.setScreenshotUri(QUrl::fromLocalFile(writeScreenshot(documentStore() + QStringLiteral("/a1"))).toString());
    EXPECT_TRUE(std::holds_alternative<RgbaImage>(captureAside(capture, kTarget, ScreenRect(20, 10, 100, 50), 20, 10)));
}

// Qt's own limit on an image's size is below a desktop of two 8K displays; the screenshot's budget
// follows the displays, within a floor and a cap, and raises Qt's limit to it.
TEST(PortalScreenshotFile, ImageBudgetFollowsTheDisplaysAndLiftsQtsLimit)
{
    const std::int64_t eightK = std::int64_t(7680) * 4320 * 4;
    const std::int64_t two8K = PortalWindowCapture::imageBudgetBytes(
        { { ScreenRect(0, 0, 3840, 2160), 2.0f }, { ScreenRect(3840, 0, 7680, 4320), 1.0f } });
    EXPECT_GE(two8K, 2 * eightK);
    EXPECT_LT(two8K, 4 * eightK);
    const std::int64_t small = PortalWindowCapture::imageBudgetBytes({ { ScreenRect(0, 0, 200, 100), 2.0f } });
    EXPECT_GE(small, std::int64_t(128) << 20);
    const std::int64_t absurd = PortalWindowCapture::imageBudgetBytes({ { ScreenRect(0, 0, 1e9, 1e9), 1.0f } });
    EXPECT_LE(absurd, std::int64_t(4) << 30);
    EXPECT_GE(absurd, two8K);

    // Qt held to 1 MB: an image of 1.2 MB decodes only once the budget has lifted the limit.
    QTemporaryDir folder;
    const QString store = folder.filePath(QStringLiteral("doc"));
    QImage image(640, 480, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/a1")));
    const QString path = store + QStringLiteral("/a1/big.png");
    ASSERT_TRUE(image.save(path, "PNG"));
    const int savedLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1);
    PortalFile file(PortalFile::Folders { store, {} });
    const auto loaded = PortalWindowCapture::loadScreenshot(file, QUrl::fromLocalFile(path).toString(), small);
    EXPECT_GE(QImageReader::allocationLimit(), int(small >> 20));
    QImageReader::setAllocationLimit(savedLimit);
    ASSERT_TRUE(std::holds_alternative<RgbaImage>(loaded)) << toString(std::get<CaptureError>(loaded));
    EXPECT_EQ(std::get<RgbaImage>(loaded).width, 640);
    EXPECT_FALSE(QFile::exists(path));
}

// A file that is no PNG is not the portal's screenshot: refused and left where it is.
TEST(PortalScreenshotFile, AFileThatIsNoPngIsRefusedAndLeft)
{
    QTemporaryDir folder;
    const QString store = folder.filePath(QStringLiteral("doc"));
    ASSERT_TRUE(QDir().mkpath(store + QStringLiteral("/a1")));
    const QString path = store + QStringLiteral("/a1/notes.png");
    {
        QFile text(path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image");
    }
    PortalFile file(PortalFile::Folders { store, {} });
    const auto loaded = PortalWindowCapture::loadScreenshot(
        file, QUrl::fromLocalFile(path).toString(), PortalWindowCapture::imageBudgetBytes({}));
    ASSERT_TRUE(std::holds_alternative<CaptureError>(loaded));
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace
} // namespace sayloft
