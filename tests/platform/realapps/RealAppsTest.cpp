// Reading real programs through the AT-SPI back end and the extraction, as a user would: Firefox
// and Chromium showing a page of ours, mousepad with two files in tabs, gnome-text-editor (GTK 4)
// and FeatherPad (Qt 5). Each program is started once per test process and placed with xdotool;
// the words' places on screen come from the program's own accessibility answers. Each lookup's
// time and the reader that answered it are printed, for the timing note.
#include "RealPrograms.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "SelectionPolicy.h"
#include "UnicodeText.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"

#include <QElapsedTimer>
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
        const auto& spec = realPrograms().at(GetParam());
        auto& running = s.running[spec.name];
        if (!running.started) {
            running.started = true;
            running.error = startRealProgram(*s.desktop, spec, running.program);
        }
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
        10000);
    ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(decision.text()), u"fishing");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorTest, ::testing::Values("mousepad", "gnome_text_editor", "featherpad"), paramName);

} // namespace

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
