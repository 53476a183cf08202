#include "AsyncTestSupport.h"
#include "Clock.h"
#include "PipeWireDaemon.h"
#include "PipeWireTestProducer.h"
#include "PrivateBus.h"
#include "ScriptedLookupExtractor.h"
#include "ScriptedPortal.h"
#include "capture/FakeShownWindows.h"
#include "capture/FakeWindowCapture.h"
#include "capture/PipeWireFrameSource.h"
#include "capture/PortalScreenCastService.h"
#include "capture/ScreenCastCapture.h"
#include "capture/ScreenCastSession.h"
#include "coordinator/ScreenCastLookup.h"
#include "defaults/FakeDefaults.h"
#include "extraction/AXTextView.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/TesseractRecognizer.h"
#include "workspace/FakeWorkspace.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <utility>

namespace sayloft {
namespace {

using test::awaitTask;
using test::ScriptedPortal;
using test::TaskOutcome;

constexpr int kWidth = 960;
constexpr int kHeight = 240;
constexpr int kWaitMs = 60000;
constexpr std::int32_t kEditor = 4242;
constexpr std::int32_t kNotes = 4343;

// What the monitor shows: three lines of a document, the first words of each paragraph.
const QStringList kShown {
    QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank."),
    QStringLiteral("Seven silver swans swam silently past the old stone mill today."),
    QStringLiteral("Every morning the baker opens his shop before the sun is up."),
};
// The document in the editor that has the keyboard: the shown lines, and a paragraph below them
// that the monitor does not show.
const std::u16string kDocument = u"The quick brown fox jumps over the lazy dog near the river bank.\n\n"
                                 u"Seven silver swans swam silently past the old stone mill today.\n\n"
                                 u"Every morning the baker opens his shop before the sun is up.\n\n"
                                 u"This paragraph lies below the part of the document on screen.";

// The monitor's picture, and the pixel over the word "swans".
struct Picture
{
    std::vector<std::uint8_t> rgba;
    std::pair<int, int> pointer;
};

Picture drawnText()
{
    QImage image(kWidth, kHeight, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    const int left = 40;
    const int pitch = 44;
    for (int i = 0; i < kShown.size(); ++i)
        painter.drawText(left, 60 + i * pitch, kShown.at(i));
    painter.end();
    const int x = left + metrics.horizontalAdvance(QStringLiteral("Seven silver ")) + 10;
    const int y = 60 + pitch - metrics.ascent() / 2;
    Picture picture;
    picture.rgba.assign(image.constBits(), image.constBits() + image.sizeInBytes());
    picture.pointer = { x, y };
    return picture;
}

std::set<std::string> filesUnder(const std::filesystem::path& folder)
{
    std::set<std::string> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        files.insert(it->path().string());
    return files;
}

// A text as the accessibility layer hands it for the words seen on screen to be found in.
AnchorRefinementHint hintOf(std::u16string text)
{
    return AnchorRefinementHint { text, ScreenRect(),
        [text](std::int64_t from) -> QCoro::Task<std::vector<ReadingBlock>> {
            co_return AXTextView::paragraphBlocks(text, from);
        },
        {} };
}

const std::u16string kShoppingList = u"A shopping list: apples, pears, bread and milk.";

std::u16string firstText(const LookupResult& result)
{
    return result.payload.blocks.empty() ? std::u16string() : result.payload.blocks.front().text;
}

// The editor's document read from the pointed word "swans" on, through to its end.
void expectEditorReadFromSwansOn(const TaskOutcome<LookupResult>& outcome)
{
    ASSERT_TRUE(outcome.finished);
    ASSERT_FALSE(outcome.error) << "the lookup failed";
    const LookupResult& result = *outcome.value;
    EXPECT_EQ(result.payload.origin, TextOrigin::AccessibilityCursor);
    EXPECT_EQ(firstText(result).substr(0, 18), u"swans swam silentl")
        << QString::fromStdU16String(firstText(result)).toStdString();
    ASSERT_FALSE(result.payload.blocks.empty());
    EXPECT_EQ(result.payload.blocks.back().text, u"This paragraph lies below the part of the document on screen.")
        << "the reading goes on through the document, past what the screen shows";
    EXPECT_EQ(result.payload.sourceBundleID, std::optional<std::string>("org.example.Editor"));
}

// The reading of a lookup that recognised the screen: from "swans" on, not from the line above.
void expectScreenRecognisedFromSwansOn(const TaskOutcome<LookupResult>& outcome)
{
    ASSERT_TRUE(outcome.finished);
    ASSERT_FALSE(outcome.error) << "the lookup failed";
    const LookupResult& result = *outcome.value;
    EXPECT_NE(result.payload.origin, TextOrigin::AccessibilityCursor);
    const std::u16string first = firstText(result);
    EXPECT_NE(first.find(u"swans"), std::u16string::npos) << QString::fromStdU16String(first).toStdString();
    EXPECT_EQ(first.find(u"quick brown"), std::u16string::npos) << "the line above the pointer is not read";
}

// Tesseract, with the size of every image it was asked to recognise: one part of the screen
// recognised twice in a lookup shows as one size twice. `started`, where set (before the lookup),
// runs on the recognition's thread as each recognition starts.
class RecordingRecognizer : public TextRecognizer
{
public:
    std::function<void()> started;

    std::vector<std::string> supportedLanguages(RecognitionLevel level) override
    {
        return m_tesseract.supportedLanguages(level);
    }
    std::variant<std::vector<RecognizedLine>, std::string> recognize(
        const RgbaImage& image, const RecognitionRequest& request) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_sizes.emplace_back(image.width, image.height);
        }
        if (started)
            started();
        return m_tesseract.recognize(image, request);
    }
    void prepare(const RecognitionRequest& request) override { m_tesseract.prepare(request); }

    std::vector<std::pair<int, int>> takeSizes()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_sizes, {});
    }

private:
    TesseractRecognizer m_tesseract;
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_sizes;
};

// A Wayland desktop as this program sees it: a scripted portal on a private bus whose screen-cast
// stream comes from a private PipeWire daemon, where a test producer shows three lines of text with
// the pointer over "swans"; the lookup recognises through Tesseract and reads an editor that has
// the keyboard through a scripted accessibility layer.
class ScreenCastReadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_bus.address().empty()) << "no private bus";
        ASSERT_TRUE(m_daemon.isRunning()) << "no PipeWire daemon";
        m_producer = std::make_unique<test::PipeWireTestProducer>(m_daemon.connect(), kWidth, kHeight);
        const std::optional<std::uint32_t> node = m_producer->nodeId(kWaitMs);
        ASSERT_TRUE(node.has_value());
        const Picture picture = drawnText();
        m_producer->show(picture.rgba, picture.pointer);
        ASSERT_TRUE(m_portal.publish());
        m_portal.setScreenCastStream(*node, QPoint(0, 0), QSize(kWidth, kHeight));
        m_portal.setPipeWireRemote([this] { return m_daemon.connect(); });
        m_workspace.addRunning(
            ApplicationInfo { kEditor, "org.example.Editor", QStringLiteral("Editor"), std::nullopt });
        m_workspace.addRunning(ApplicationInfo { kNotes, "org.example.Notes", QStringLiteral("Notes"), std::nullopt });
        m_home = filesUnder(qEnvironmentVariable("HOME").toStdString());
    }

    // The lookup of a reading at the stream's pointer, as the coordinator starts it; `second`, the
    // second extractor's queue where the lookup has one.
    TaskOutcome<LookupResult> readAtPointer(
        std::vector<std::string> exclusions = {}, LookupExtractor* second = nullptr)
    {
        // The portal answers on this thread's event loop: the stream opens on another thread.
        auto opened = std::async(std::launch::async, [this] {
            const std::optional<ScreenPoint> pointer = m_capture.pointerLocation();
            const auto area = m_capture.windowFrame(ScreenCastCapture::kScreenWindow);
            return std::pair { pointer, area };
        });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, kWaitMs));
        const auto [pointer, area] = opened.get();
        EXPECT_TRUE(pointer.has_value());
        EXPECT_TRUE(std::holds_alternative<ScreenRect>(area));
        if (!pointer || !std::holds_alternative<ScreenRect>(area))
            return {};
        const TargetWindow screen { ScreenCastCapture::kScreenWindow, 0, std::get<ScreenRect>(area) };
        TextLookup::Services services { m_ax, second, m_ocr, m_capture, m_workspace, {}, CancellationFlag(),
            &m_owner };
        TextLookup::Request request { *pointer, std::nullopt, std::nullopt, screen, std::move(exclusions),
            Stopwatch(m_clock) };
        return awaitTask(TextLookup::extractFromScreen(services, std::move(request)), kWaitMs);
    }

    test::PrivateBus m_bus;
    test::PipeWireDaemon m_daemon;
    std::unique_ptr<test::PipeWireTestProducer> m_producer;
    ScriptedPortal m_portal { QString::fromStdString(m_bus.address()) };
    FakeDefaults m_defaults;
    SteadyClock m_clock;
    FakeLogger m_logger;
    FakeWorkspace m_workspace;
    FakeWindowCapture m_windows;
    PortalScreenCastService m_service { QString::fromStdString(m_bus.address()) };
    PipeWireFrameSource m_source;
    ScreenCastSession m_session { m_service, m_source, m_defaults, m_clock, m_logger };
    FakeShownWindows m_compositorWindows; // none: the compositor names no window under the pointer
    ScreenCastCapture m_capture { m_windows, m_session, &m_compositorWindows };
    RecordingRecognizer m_recognizer;
    ScreenOCR m_ocr { m_capture, m_recognizer, m_logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; } };
    test::ScriptedLookupExtractor m_ax;
    test::ScriptedLookupExtractor m_axCursor; // the second queue, where a case gives the lookup one
    QObject m_owner;
    std::set<std::string> m_home;
};

TEST_F(ScreenCastReadingTest, ReadsTheEditorsTextOnFromThePointedWord)
{
    m_ax.focusedPID = kEditor;
    m_ax.focusedHint = AnchorRefinementHint { kDocument, ScreenRect(),
        [](std::int64_t from) -> QCoro::Task<std::vector<ReadingBlock>> {
            co_return AXTextView::paragraphBlocks(kDocument, from);
        },
        {} };

    const TaskOutcome<LookupResult> outcome = readAtPointer();
    expectEditorReadFromSwansOn(outcome);
    EXPECT_EQ(filesUnder(qEnvironmentVariable("HOME").toStdString()), m_home) << "nothing of a frame is written";
}

// The pointed words are recognised while the application is asked for its text, which mostly waits
// for the application: its answer is held here until a recognition has started, which a lookup
// that recognised only after the answer would never reach.
TEST_F(ScreenCastReadingTest, ThePointedWordsAreRecognisedWhileTheTextIsAsked)
{
    m_ax.focusedPID = kEditor;
    m_ax.focusedHint = hintOf(kDocument);
    m_ax.hold("focusedTextHint");
    std::atomic<bool> released = false;
    m_recognizer.started = [this, &released] {
        if (!released.exchange(true))
            QMetaObject::invokeMethod(
                &m_owner, [this] { m_ax.release("focusedTextHint"); }, Qt::QueuedConnection);
    };

    const TaskOutcome<LookupResult> outcome = readAtPointer();
    m_recognizer.started = nullptr;
    EXPECT_TRUE(released) << "nothing was recognised while the text was asked";
    expectEditorReadFromSwansOn(outcome);
}

TEST_F(ScreenCastReadingTest, WhereNoApplicationsTextHoldsTheWordsTheScreenIsRecognised)
{
    struct Case
    {
        const char* name;
        std::optional<std::int32_t> focused;
        std::u16string text;
    };
    const Case cases[] = {
        { "no application has the keyboard", std::nullopt, u"" },
        { "its text holds other words", kEditor, u"A shopping list: apples, pears, bread and milk." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ax.focusedPID = c.focused;
        const std::u16string text = c.text;
        m_ax.focusedHint = AnchorRefinementHint { text, ScreenRect(),
            [text](std::int64_t from) -> QCoro::Task<std::vector<ReadingBlock>> {
                co_return AXTextView::paragraphBlocks(text, from);
            },
            {} };

        const TaskOutcome<LookupResult> outcome = readAtPointer();
        expectScreenRecognisedFromSwansOn(outcome);
    }
    EXPECT_EQ(filesUnder(qEnvironmentVariable("HOME").toStdString()), m_home) << "nothing of a frame is written";
}

// A desktop that tells no application the keyboard (GNOME), or whose application with the keyboard
// holds other words: the words are found in the text of an application whose window is on screen,
// and read on from the pointed word through it. This program's own window is never searched, and
// the strip at the pointer is recognised once however many texts are looked at.
TEST_F(ScreenCastReadingTest, AnApplicationThatShowsTheWordsWithoutTheKeyboardIsReadOnThroughItsText)
{
    const std::int32_t own = static_cast<std::int32_t>(QCoreApplication::applicationPid());
    const struct
    {
        const char* name;
        std::optional<std::int32_t> focused;
        std::vector<std::int32_t> shown;
    } cases[] = {
        { "no application has the keyboard", std::nullopt, { own, kEditor } },
        { "the one with the keyboard holds other words", kNotes, { kNotes, kEditor } },
        { "two shown, only the second holds them", std::nullopt, { kNotes, own, kEditor } },
    };
    for (const auto& c : cases) {
        for (LookupExtractor* second : std::initializer_list<LookupExtractor*> { nullptr, &m_axCursor }) {
            SCOPED_TRACE(std::string(c.name) + (second ? ", asked on two queues" : ", asked on one queue"));
            m_ax.focusedPID = c.focused;
            m_ax.focusedHint = hintOf(kShoppingList);
            for (test::ScriptedLookupExtractor* queue : { &m_ax, &m_axCursor }) {
                queue->shownPIDs = c.shown;
                queue->shownHints = { { kNotes, hintOf(kShoppingList) }, { kEditor, hintOf(kDocument) },
                    { own, hintOf(kDocument) } };
            }
            m_recognizer.takeSizes();

            const TaskOutcome<LookupResult> outcome = readAtPointer({}, second);
            expectEditorReadFromSwansOn(outcome);
            const std::vector<std::pair<int, int>> sizes = m_recognizer.takeSizes();
            EXPECT_EQ(std::set(sizes.begin(), sizes.end()).size(), sizes.size())
                << "a part of the strip recognised twice";
        }
    }
    EXPECT_EQ(filesUnder(qEnvironmentVariable("HOME").toStdString()), m_home) << "nothing of a frame is written";
}

// Where no shown application's text holds the words in one place, which words are pointed at
// cannot be told from the texts: the screen is recognised, after every shown text was looked at.
TEST_F(ScreenCastReadingTest, WhereTheShownTextsCannotPlaceTheWordsTheScreenIsRecognised)
{
    const std::u16string twice = kDocument + u"\n\n" + kDocument;
    const struct
    {
        const char* name;
        std::map<std::int32_t, std::u16string> texts;
        std::vector<std::string> exclusions;
        long asked;
    } cases[] = {
        { "no shown text holds them", { { kNotes, kShoppingList }, { kEditor, u"Other words entirely." } }, {}, 2 },
        { "they stand twice in one text", { { kNotes, kShoppingList }, { kEditor, twice } }, {}, 2 },
        { "they stand in two applications' texts", { { kNotes, kDocument }, { kEditor, kDocument } }, {}, 2 },
        { "the one that holds them is excluded", { { kNotes, kShoppingList }, { kEditor, kDocument } },
            { "org.example.Editor" }, 1 },
    };
    for (const auto& c : cases) {
        for (LookupExtractor* second : std::initializer_list<LookupExtractor*> { nullptr, &m_axCursor }) {
            SCOPED_TRACE(std::string(c.name) + (second ? ", asked on two queues" : ", asked on one queue"));
            m_ax.focusedPID = std::nullopt;
            long asked = 0;
            bool editorAsked = false;
            for (test::ScriptedLookupExtractor* queue : { &m_ax, &m_axCursor }) {
                queue->shownPIDs = { kNotes, kEditor };
                queue->shownHints.clear();
                for (const auto& [pid, text] : c.texts)
                    queue->shownHints.emplace(pid, hintOf(text));
                const std::vector<std::string> calls = queue->calls();
                asked -= long(std::count(calls.begin(), calls.end(), "shownTextHint"));
                queue->events.clear();
            }

            const TaskOutcome<LookupResult> outcome = readAtPointer(c.exclusions, second);
            expectScreenRecognisedFromSwansOn(outcome);
            for (test::ScriptedLookupExtractor* queue : { &m_ax, &m_axCursor }) {
                const std::vector<std::string> calls = queue->calls();
                asked += long(std::count(calls.begin(), calls.end(), "shownTextHint"));
                editorAsked = editorAsked
                    || std::find(queue->events.begin(), queue->events.end(),
                           "shownTextHint " + std::to_string(kEditor))
                        != queue->events.end();
            }
            EXPECT_EQ(asked, c.asked) << "the shown applications' texts were not looked at";
            EXPECT_EQ(editorAsked, c.exclusions.empty()) << "an excluded application's text was asked";
        }
    }
}

// An application on screen that is slow to tell its text (held here until the reading is over)
// holds back no reading of another that shows the pointed words, where the lookup has a second
// queue to ask on: the words are found in the editor's text while the first queue still waits.
TEST_F(ScreenCastReadingTest, AnApplicationSlowToTellItsTextHoldsBackNoReadingOfAnother)
{
    m_ax.focusedPID = std::nullopt;
    for (test::ScriptedLookupExtractor* queue : { &m_ax, &m_axCursor }) {
        queue->shownPIDs = { kNotes, kEditor };
        queue->shownHints = { { kNotes, hintOf(kShoppingList) }, { kEditor, hintOf(kDocument) } };
    }
    m_ax.hold("shownTextHint");

    const TaskOutcome<LookupResult> outcome = readAtPointer({}, &m_axCursor);
    expectEditorReadFromSwansOn(outcome);
    EXPECT_EQ(std::count(m_ax.events.begin(), m_ax.events.end(), "shownTextHint done"), 0)
        << "the reading waited for the slow application's answer";
    EXPECT_NE(std::find(m_ax.events.begin(), m_ax.events.end(), "shownTextHint " + std::to_string(kNotes)),
        m_ax.events.end());

    // Its answer, when it comes, reaches a lookup that is over.
    m_ax.release("shownTextHint");
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return std::find(m_ax.events.begin(), m_ax.events.end(), "shownTextHint done") != m_ax.events.end();
        },
        kWaitMs));
    QCoreApplication::processEvents();
}

// The application of the window the compositor names under the pointer is looked up once a
// reading (its bundle identifier, for the exclusions and the reading's source), whichever way its
// text is found: the focused one's, or a shown one's beside another application with the keyboard.
TEST_F(ScreenCastReadingTest, ThePointedWindowsApplicationIsLookedUpOnce)
{
    WindowListEntry editorWindow;
    editorWindow.number = 7;
    editorWindow.pid = kEditor;
    editorWindow.bounds = ScreenRect(0, 0, kWidth, kHeight);
    m_compositorWindows.setWindows({ editorWindow });
    const struct
    {
        const char* name;
        std::optional<std::int32_t> focused;
        std::u16string focusedText;
    } cases[] = {
        { "it has the keyboard", kEditor, kDocument },
        { "no application has the keyboard", std::nullopt, u"" },
        { "another has the keyboard", kNotes, kShoppingList },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_ax.focusedPID = c.focused;
        m_ax.focusedHint = hintOf(c.focusedText);
        m_ax.shownPIDs = { kNotes, kEditor };
        m_ax.shownHints = { { kNotes, hintOf(kShoppingList) }, { kEditor, hintOf(kDocument) } };
        const std::size_t before = m_workspace.applicationLookups().size();

        const TaskOutcome<LookupResult> outcome = readAtPointer();
        expectEditorReadFromSwansOn(outcome);
        const std::vector<std::int32_t>& lookups = m_workspace.applicationLookups();
        EXPECT_EQ(std::count(lookups.begin() + std::ptrdiff_t(before), lookups.end(), kEditor), 1);
    }
}

} // namespace
} // namespace sayloft
