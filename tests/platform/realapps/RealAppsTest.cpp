// Reading real programs through the AT-SPI back end and the extraction, as a user would: Firefox
// and Chromium showing a page of ours, mousepad with two files in tabs, gnome-text-editor (GTK 4)
// and FeatherPad (Qt 5), and xterm running less, read from its image. Each program is started once
// per test process and placed with xdotool; the words' places on screen come from the program's
// own accessibility answers, in the terminal from its character cells. Each lookup's time and the
// reader that answered it are printed, for the timing note.
#include "RealPrograms.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "SelectionPolicy.h"
#include "TestEnvironment.h"
#include "UnicodeText.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "coordinator/RealTextLookup.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"
#include "workspace/XdgWorkspace.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace sayloft::test {
namespace {

// ---- the shared desktop ------------------------------------------------------------------------

struct Shared
{
    std::unique_ptr<RealDesktop> desktop;
    std::unique_ptr<AtSpiAccessibilityBackend> backend;
    struct Running
    {
        RealProgram program;
        std::optional<std::string> error;
        bool started = false;
    };
    std::map<std::string, Running> running;
};

Shared& shared()
{
    static Shared s;
    return s;
}

// A program of the table, started and placed once per test process.
Shared::Running& startedProgram(const std::string& name)
{
    auto& s = shared();
    const auto& spec = realPrograms().at(name);
    auto& running = s.running[spec.name];
    if (!running.started) {
        running.started = true;
        running.error = startRealProgram(*s.desktop, spec, running.program);
    }
    return running;
}

std::u16string textOf(const AXElement& e, std::string_view attribute)
{
    const auto v = e.attribute(attribute);
    const auto* t = v.ok() ? v.value().as<std::u16string>() : nullptr;
    return t ? *t : std::u16string();
}

// ---- one lookup ----------------------------------------------------------------------------------

struct Lookup
{
    std::optional<AXCursorResult> result;
    bool secure = false;
    bool finished = false;
    double seconds = 0;
    std::vector<std::string> traces;

    std::u16string all() const
    {
        std::u16string out;
        if (result) {
            for (const auto& block : result->blocks) {
                out += block.text + u"\n";
            }
        }
        return out;
    }
    std::string route() const
    {
        if (!result) {
            return secure ? "refused" : "none";
        }
        return result->strategy + ", precision " + std::string(toString(result->precision));
    }
};

class RealAppTest : public ::testing::TestWithParam<std::string>
{
protected:
    static void TearDownTestSuite() { shared().running.clear(); }

    void SetUp() override
    {
        auto& s = shared();
        ASSERT_TRUE(s.desktop && s.desktop->error().isEmpty())
            << (s.desktop ? s.desktop->error().toStdString() : std::string("no desktop"));
        auto& running = startedProgram(GetParam());
        ASSERT_FALSE(running.error) << *running.error;
        m_running = &running;
        m_app = s.backend->applicationElement(pid());
        waitUntilAnswering(m_app);
    }

    std::int32_t pid() const { return static_cast<std::int32_t>(m_running->program.process->pid()); }

    std::optional<ScreenPoint> pointAt(
        std::u16string_view role, std::u16string_view part, std::u16string_view word, std::int64_t offset = 1) const
    {
        return placeOfWord(m_app, role, part, word, offset);
    }

    // The text under the pointer, read as the coordinator asks for it, with the pointer there.
    Lookup lookUp(ScreenPoint point, const std::string& what)
    {
        auto& s = shared();
        s.desktop->pointAt(point.x, point.y);
        waitUntilAnswering(m_app);
        FakeLogger logger;
        SteadyClock clock;
        AccessibilityExtractor extractor(
            AccessibilityExtractor::standardEnvironment(*s.backend, logger, clock, [] { return false; }));
        const auto folder = AccessibilityExtractor::applicationFolder(pid());
        const auto id = pid();
        QElapsedTimer timer;
        timer.start();
        auto outcome = awaitTask(extractor.run([&extractor, id, point, folder] {
            return extractor.extractAtCursor(id, point, folder, false);
        }),
            20000);
        Lookup out;
        out.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        out.finished = outcome.finished;
        if (outcome.value) {
            out.result = std::move(*outcome.value);
        }
        if (const auto error = exceptionAs<ReadingError>(outcome.error)) {
            out.secure = error->kind() == ReadingError::Kind::SecureField;
        }
        out.traces = logger.messages("ax");
        std::printf("realapps: %s, %s: %.1f ms, %s\n", GetParam().c_str(), what.c_str(), out.seconds * 1000,
            out.route().c_str());
        return out;
    }

    SelectionObservation selectionAt(ScreenPoint point)
    {
        FakeLogger logger;
        SteadyClock clock;
        AccessibilityExtractor extractor(
            AccessibilityExtractor::standardEnvironment(*shared().backend, logger, clock, [] { return false; }));
        const auto id = pid();
        auto outcome = awaitTask(
            extractor.run([&extractor, id, point] { return extractor.observeSelection(id, point); }), 20000);
        return outcome.value.value_or(SelectionObservation {});
    }

    const RealDesktop& desktop() const { return *shared().desktop; }

    Shared::Running* m_running = nullptr;
    AXElement m_app;
};

std::string paramName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

// ---- web pages -----------------------------------------------------------------------------------

using WebPageTest = RealAppTest;

const std::u16string kLastParagraph = u"The last ferry leaves at nine, and the harbour lights stay on all night.";

TEST_P(WebPageTest, ReadingStartsAtThePointedWordAndGoesOn)
{
    struct Case
    {
        const char* what;
        std::u16string_view leaf; // a part of the pointed leaf's text
        std::u16string_view word; // the pointed word in it
        const char* strategy;
        std::u16string_view start; // how the first block begins
    };
    const Case cases[] = {
        { "heading", u"Harbour Days", u"Days", "leaf-walk", u"Days" },
        { "paragraph", u"The harbour opens", u"fishing", "leaf-walk", u"fishing boats come back" },
        { "link", u"old stone quay", u"stone", "leaf-walk", u"stone quay and watch the nets" },
        { "list item", u"Wednesday", u"lesson", "leaf-walk", u"lesson on tying knots" },
        { "table cell", u"Kestrel", u"Kestrel", "table", u"Kestrel. Length: nine metres, Crew: three." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = pointAt(u"AXStaticText", c.leaf, c.word);
        ASSERT_TRUE(point.has_value()) << "the page shows no such text";
        const auto lookup = lookUp(*point, c.what);
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        EXPECT_EQ(lookup.result->strategy, c.strategy);
        const auto& first = lookup.result->blocks.front().text;
        EXPECT_EQ(first.substr(0, c.start.size()), c.start)
            << Unicode::toUtf8(first) << ::testing::PrintToString(lookup.traces) << point->x << "," << point->y;
        const auto all = lookup.all();
        // Each text once, list items apart.
        EXPECT_EQ(all.find(u"Evenings are quiet."), all.rfind(u"Evenings are quiet."));
        EXPECT_EQ(all.find(u".\u2022"), std::u16string::npos);
        // On to the end of the page, unless a busy browser made the walk run out of its time.
        if (!lookup.result->truncated) {
            EXPECT_NE(all.find(u"Evenings are quiet."), std::u16string::npos) << Unicode::toUtf8(all);
            EXPECT_EQ(lookup.result->blocks.back().text, kLastParagraph);
        }
    }
}

TEST_P(WebPageTest, FirstParagraphReadsWholeThenTheListAndTheTable)
{
    const auto point = pointAt(u"AXStaticText", u"The harbour opens", u"The", 0);
    ASSERT_TRUE(point.has_value());
    const auto lookup = lookUp(*point, "first paragraph");
    ASSERT_TRUE(lookup.result.has_value());
    const auto& blocks = lookup.result->blocks;
    ASSERT_GE(blocks.size(), 3U);
    EXPECT_EQ(blocks[0].text,
        u"The harbour opens at dawn, when the fishing boats come back with their catch. Visitors can walk along "
        u"the old stone quay and watch the nets being mended.");
    const auto all = lookup.all();
    const auto afternoon = all.find(u"In the afternoon");
    const auto monday = all.find(u"Monday: guided walks");
    const auto friday = all.find(u"Friday: music on the pier");
    const auto seagull = all.find(u"Seagull. Length: twelve metres, Crew: four.");
    const auto puffin = all.find(u"Puffin. Length: seven metres, Crew: two.");
    EXPECT_LT(afternoon, monday);
    EXPECT_LT(monday, friday);
    EXPECT_LT(friday, seagull);
    EXPECT_LT(seagull, puffin);
    EXPECT_NE(puffin, std::u16string::npos) << Unicode::toUtf8(all);
}

// A hit test that gets no further than the browser's window (a browser too busy to answer) must not
// read the window as a text view: its text is one embedded-object character per child.
TEST_P(WebPageTest, TheWindowIsNoTextView)
{
    const auto window = findFirst(
        m_app, [](const AXElement& e) { return textOf(e, "AXRole") == u"AXWindow" && shownFrame(e).has_value(); });
    ASSERT_TRUE(window.has_value());
    const auto frame = *shownFrame(*window);
    const ScreenPoint inside { frame.midX(), frame.midY() };
    FakeLogger logger;
    SteadyClock clock;
    AccessibilityExtractor extractor(
        AccessibilityExtractor::standardEnvironment(*shared().backend, logger, clock, [] { return false; }));
    const auto element = *window;
    auto outcome = awaitTask(
        extractor.run([&extractor, element, inside] { return extractor.readTextView(element, inside); }), 20000);
    ASSERT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.value && outcome.value->has_value()) << ::testing::PrintToString(logger.messages("ax"));
}

TEST_P(WebPageTest, PasswordFieldIsRefusedAndItsSecretIsReadNowhere)
{
    const std::string secret = "tide-secret-4417";
    std::optional<AXElement> field;
    AtSpiTestSession::waitUntil([&] {
        field = findFirst(m_app, [](const AXElement& e) {
            return textOf(e, "AXSubrole") == u"AXSecureTextField" && shownFrame(e).has_value();
        });
        return field.has_value();
    });
    ASSERT_TRUE(field.has_value()) << "the page shows no password field";
    const auto frame = *shownFrame(*field);
    const ScreenPoint inField { frame.midX(), frame.midY() };
    ASSERT_TRUE(desktop().pointAt(inField.x, inField.y, 1));
    ASSERT_TRUE(desktop().xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromStdString(secret) }));

    const auto refused = lookUp(inField, "password field");
    EXPECT_TRUE(refused.secure);
    EXPECT_FALSE(refused.result.has_value());

    const auto below = pointAt(u"AXStaticText", u"Evenings are quiet", u"Evenings", 0);
    ASSERT_TRUE(below.has_value());
    const auto around = lookUp(*below, "paragraph above the form");
    ASSERT_TRUE(around.result.has_value());
    EXPECT_NE(around.all().find(u"Password"), std::u16string::npos);
    for (const auto& lookup : { refused, around }) {
        EXPECT_EQ(Unicode::toUtf8(lookup.all()).find(secret), std::string::npos);
        for (const auto& line : lookup.traces) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // The focused field is a password field: a selection there is refused, never read.
    const auto seen = selectionAt(inField);
    EXPECT_TRUE(seen.isSecure);
    EXPECT_EQ(Unicode::toUtf8(seen.selectedText.value_or(u"")).find(secret), std::string::npos);
}

TEST_P(WebPageTest, SelectedWordIsRead)
{
    const auto point = pointAt(u"AXStaticText", u"Evenings are quiet", u"lighthouse", 3);
    ASSERT_TRUE(point.has_value());
    ASSERT_TRUE(desktop().pointAt(point->x, point->y, 2));
    SelectionDecision decision = SelectionDecision::useCursor();
    AtSpiTestSession::waitUntil([&] {
        decision = SelectionPolicy::decide(selectionAt(*point));
        return decision.kind() == SelectionDecision::Kind::ReadSelection;
    });
    ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(decision.text()), u"lighthouse");
}

INSTANTIATE_TEST_SUITE_P(Browsers, WebPageTest, ::testing::Values("firefox", "chromium"), paramName);

// ---- text editors --------------------------------------------------------------------------------

using EditorTest = RealAppTest;

// Editors whose text view may answer no character at a point: they may give up instead, quickly.
bool mayGiveUp(const std::string& editor)
{
    return editor == "featherpad" || editor == "gnome_text_editor";
}

TEST_P(EditorTest, ReadingStartsAtThePointedWordOrGivesUpQuickly)
{
    struct Case
    {
        const char* what;
        std::u16string_view word;
        std::u16string_view start;
    };
    const Case cases[] = {
        { "first paragraph", u"fishing", u"fishing boats come back" },
        { "third paragraph", u"lighthouse", u"lighthouse keeper tells stories" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = pointAt(u"AXTextArea", u"The harbour opens", c.word, 2);
        ASSERT_TRUE(point.has_value()) << "the editor shows no such text";
        const auto lookup = lookUp(*point, c.what);
        ASSERT_TRUE(lookup.finished);
        if (!lookup.result && mayGiveUp(GetParam())) {
            EXPECT_LT(lookup.seconds, 0.6) << ::testing::PrintToString(lookup.traces);
            continue;
        }
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        EXPECT_EQ(lookup.result->strategy, "text-view");
        const auto& first = lookup.result->blocks.front().text;
        EXPECT_EQ(first.substr(0, c.start.size()), c.start) << Unicode::toUtf8(first);
        EXPECT_EQ(lookup.result->blocks.back().text, kLastParagraph);
    }
}

// Editors whose focused element cannot be found, so that their selection is left to the pointer.
std::optional<std::string> focusUnknown(const std::string& editor)
{
    if (editor == "gnome_text_editor") {
        return "GTK 4.8 sets no focused state on its text view and sends no focus events: the selection "
               "cannot be found, and reading is left to the pointer";
    }
    if (editor == "featherpad") {
        return "FeatherPad (Qt 5) does not name its text edit as the focused element: the selection cannot be "
               "found, and reading is left to the pointer";
    }
    return std::nullopt;
}

TEST_P(EditorTest, SelectedWordIsRead)
{
    const auto point = pointAt(u"AXTextArea", u"The harbour opens", u"fishing", 2);
    ASSERT_TRUE(point.has_value());
    ASSERT_TRUE(desktop().pointAt(point->x, point->y, 2));
    SelectionDecision decision = SelectionDecision::useCursor();
    AtSpiTestSession::waitUntil(
        [&] {
            decision = SelectionPolicy::decide(selectionAt(*point));
            return decision.kind() == SelectionDecision::Kind::ReadSelection;
        },
        focusUnknown(GetParam()) ? 1000 : 10000);
    if (const auto why = focusUnknown(GetParam())) {
        EXPECT_EQ(decision.kind(), SelectionDecision::Kind::UseCursor);
        GTEST_SKIP() << *why;
    }
    ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(decision.text()), u"fishing");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorTest, ::testing::Values("mousepad", "gnome_text_editor", "featherpad"), paramName);

} // namespace

// ---- a terminal, read from its image ------------------------------------------------------------

// xterm running less exposes no text: the lookup reads the window's image, a band around the
// pointer first, then the rest of the window below it, as the reading continues.
class TerminalTest : public ::testing::TestWithParam<std::string>
{
protected:
    static void TearDownTestSuite() { shared().running.clear(); }

    void SetUp() override
    {
        ASSERT_TRUE(shared().desktop && shared().desktop->error().isEmpty());
        auto& running = startedProgram(GetParam());
        ASSERT_FALSE(running.error) << *running.error;
        m_running = &running;
        const auto frame = m_lookup.capture.windowFrame(running.program.window.toUInt());
        ASSERT_TRUE(std::holds_alternative<ScreenRect>(frame));
        m_frame = std::get<ScreenRect>(frame);
        QFile file(QString::fromStdString(fixturePath("realapps/terminal.txt").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& row : file.readAll().split('\n'))
            m_rows.push_back(QString::fromUtf8(row).toStdU16String());
    }

    std::int32_t pid() const { return static_cast<std::int32_t>(m_running->program.process->pid()); }

    // The middle of the `offset`th character of `word` where the file shows it: less puts line i
    // of a short file on row i, xterm its 80 columns and 24 rows inside a border of 2 pixels.
    std::optional<ScreenPoint> placeOf(std::u16string_view word, std::size_t offset = 1) const
    {
        constexpr double kBorder = 2;
        const double cellWidth = (m_frame.width() - 2 * kBorder) / 80;
        const double cellHeight = (m_frame.height() - 2 * kBorder) / 24;
        for (std::size_t row = 0; row < m_rows.size(); ++row) {
            const std::size_t column = m_rows[row].find(word);
            if (column != std::u16string::npos) {
                return ScreenPoint { m_frame.minX() + kBorder + (double(column + offset) + 0.5) * cellWidth,
                    m_frame.minY() + kBorder + (double(row) + 0.5) * cellHeight };
            }
        }
        return std::nullopt;
    }

    struct Reading
    {
        std::optional<ReadingPayload> first; // what the lookup found
        std::vector<std::u16string> blocks; // its blocks and those of the rest of the window
        std::string error;
    };

    // What reading from the pointer there speaks: the lookup, then the rest of the window.
    Reading readFrom(ScreenPoint point, const std::string& what)
    {
        shared().desktop->pointAt(point.x, point.y);
        QElapsedTimer timer;
        timer.start();
        auto outcome = m_lookup.run(point, pid());
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        Reading reading;
        if (!outcome.value) {
            const auto error = exceptionAs<ReadingError>(outcome.error);
            reading.error = error ? error->userMessage() : (outcome.finished ? "another error" : "no answer");
            std::printf("realapps: %s, %s: %.1f ms, %s\n", GetParam().c_str(), what.c_str(), seconds * 1000,
                reading.error.c_str());
            return reading;
        }
        reading.first = outcome.value->payload;
        for (const ReadingBlock& block : reading.first->blocks)
            reading.blocks.push_back(block.text);
        if (const auto* continuation = outcome.value->continuation ? &*outcome.value->continuation : nullptr) {
            const auto rest = awaitTask(
                WindowRecognition::readRest(m_lookup.ocr, m_lookup.capture, std::get<OCRContinuation>(*continuation)),
                60000);
            for (const ReadingBlock& block : rest.value.value_or(std::vector<ReadingBlock> {}))
                reading.blocks.push_back(block.text);
        }
        std::printf("realapps: %s, %s: %.1f ms, %s, %zu blocks\n", GetParam().c_str(), what.c_str(), seconds * 1000,
            std::string(toString(reading.first->origin)).c_str(), reading.blocks.size());
        return reading;
    }

    Shared::Running* m_running = nullptr;
    XdgWorkspace m_workspace;
    RealTextLookup m_lookup { *shared().backend, m_workspace };
    ScreenRect m_frame;
    std::vector<std::u16string> m_rows;
};

constexpr std::u16string_view kTerminalLast = u"The ferry to the island runs until the end of October.";

TEST_P(TerminalTest, ReadingStartsAtThePointedWordAndGoesOnToTheEndOfTheFile)
{
    struct Case
    {
        const char* what;
        std::u16string_view word;
        std::size_t offset;
        std::u16string_view start;
        std::u16string_view last; // the last block read
    };
    const Case cases[] = {
        { "first line", u"Tide", 1, u"Tide tables for the north quay are posted by the harbour office each morning.",
            kTerminalLast },
        { "sentence's first word", u"Boats", 2, u"Boats leave on the rising tide and return before dark.",
            kTerminalLast },
        { "mid-paragraph word", u"starts", 2, u"starts at eight. Bring gloves", kTerminalLast },
        { "last paragraph", u"ferry", 1, u"ferry to the island runs until the end of October.",
            u"ferry to the island runs until the end of October." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = placeOf(c.word, c.offset);
        ASSERT_TRUE(point);
        const Reading reading = readFrom(*point, c.what);
        ASSERT_TRUE(reading.first) << reading.error;
        // Nothing is selected in a terminal that the accessibility layer could see.
        EXPECT_EQ(reading.first->mode, ReadingMode::CursorContinuous);
        EXPECT_EQ(reading.first->origin, TextOrigin::LocalOCR);
        ASSERT_FALSE(reading.blocks.empty());
        EXPECT_TRUE(reading.blocks.front().starts_with(c.start)) << Unicode::toUtf8(reading.blocks.front());
        // On to the file's last line, and not into the rows below it or less's prompt.
        EXPECT_EQ(reading.blocks.back(), c.last) << ::testing::PrintToString(reading.blocks);
    }
}

TEST_P(TerminalTest, TheWholeFileIsReadOnceInOrder)
{
    const auto point = placeOf(u"Tide", 0);
    ASSERT_TRUE(point);
    const Reading reading = readFrom(*point, "whole file");
    ASSERT_TRUE(reading.first) << reading.error;
    EXPECT_EQ(reading.blocks,
        (std::vector<std::u16string> {
            u"Tide tables for the north quay are posted by the harbour office each morning. Boats leave on the rising "
            u"tide and return before dark.",
            u"The net loft above the chandlery is open to visitors on weekdays. Mending starts at eight. Bring gloves "
            u"if you want to help with the heavy ropes.",
            u"Lanterns along the sea wall are lit at dusk by the night watch. In winter the watch also checks the "
            u"mooring lines twice a night.",
            std::u16string(kTerminalLast) }));
}

// A terminal shows the accessibility layer no text, so no selection either: reading goes from the
// pointer.
TEST_P(TerminalTest, NothingIsSelected)
{
    const auto point = placeOf(u"gloves");
    ASSERT_TRUE(point);
    ASSERT_TRUE(shared().desktop->pointAt(point->x, point->y));
    FakeLogger logger;
    SteadyClock clock;
    AccessibilityExtractor extractor(
        AccessibilityExtractor::standardEnvironment(*shared().backend, logger, clock, [] { return false; }));
    const auto id = pid();
    const ScreenPoint at = *point;
    auto outcome = awaitTask(extractor.run([&extractor, id, at] { return extractor.observeSelection(id, at); }), 20000);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(SelectionPolicy::decide(outcome.value.value_or(SelectionObservation {})).kind(),
        SelectionDecision::Kind::UseCursor);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest, ::testing::Values("xterm"), paramName);

// The desktop and the back end of this test process; the programs go first.
void startRealDesktop()
{
    shared().desktop = std::make_unique<RealDesktop>();
    shared().backend = std::make_unique<AtSpiAccessibilityBackend>();
}

void stopRealDesktop()
{
    shared().running.clear();
    shared().backend.reset();
    shared().desktop.reset();
}

} // namespace sayloft::test
