// Reading real programs through the AT-SPI back end and the extraction, as a user would: Firefox
// and Chromium showing a page of ours, mousepad with two files in tabs, gnome-text-editor (GTK 4),
// FeatherPad (Qt 5), LibreOffice Writer with a document of ours, Evince with a PDF made from one,
// and xterm running less, read from its image. Each program is started once per test process and
// placed with xdotool; the words' places on screen come from the program's own accessibility
// answers, in the terminal from its character cells. Each lookup's time and the reader that
// answered it are printed, for the timing note. Highlights are read as the running program reads
// them: by the coordinator of one reader that lives as long as the test process, with the reading
// key pressed over the highlighted text.
#include "RealPrograms.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "DesktopReader.h"
#include "KeyboardGrab.h"
#include "SelectionPolicy.h"
#include "TestEnvironment.h"
#include "UnicodeText.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "capture/X11WindowCapture.h"
#include "coordinator/RealTextLookup.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"
#include "ocr/TesseractRecognizer.h"
#include "workspace/XdgWorkspace.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sayloft::test {
namespace {

// A highlight a test makes on screen, and what reading it should say: `make` makes it, `pointer`
// is where the reading key is then held.
struct Highlight
{
    const char* what;
    std::function<bool()> make;
    ScreenPoint pointer;
    std::u16string_view expected;
};

// ---- the shared desktop ------------------------------------------------------------------------

struct Shared
{
    std::unique_ptr<RealDesktop> desktop;
    std::unique_ptr<AtSpiAccessibilityBackend> backend;
    // The program's coordinator with its own back end and the reading key, made with the desktop:
    // the programs' highlights meet a reader that has been running for a while.
    std::unique_ptr<DesktopReader> reader;
    struct Running
    {
        RealProgram program;
        std::optional<std::string> error;
        bool started = false;
        int asked = 0; // walks of its tree and lookups asked of it so far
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
    std::optional<ReadingError::Kind> error; // why there is no result, when the lookup said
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
            return error == ReadingError::Kind::SecureField ? "refused" : "none";
        }
        return result->strategy + ", precision " + std::string(toString(result->precision));
    }
};

// The running program's reader, its shortcuts registered; absent when it could not be made.
DesktopReader* runningReader()
{
    auto& s = shared();
    return s.reader && s.reader->error().isEmpty() ? s.reader.get() : nullptr;
}

// Holds the reading key over `point` until the reading has begun (or failed), as a user would, and
// releases it: what the program then reports as its last reading. `name` names the program read.
std::optional<LastReading> readWithKeyAt(const std::string& name, ScreenPoint point)
{
    auto* r = runningReader();
    const RealDesktop& desktop = *shared().desktop;
    if (!r || !desktop.pointAt(point.x, point.y)) {
        return std::nullopt;
    }
    auto& coordinator = r->coordinator();
    QSignalSpy reported(&coordinator, &AppCoordinator::lastReadingChanged);
    const std::size_t rendered = r->renderedTexts().size();
    desktop.xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") });
    const bool began = AtSpiTestSession::waitUntil(
        [&] {
            const auto& last = coordinator.lastReading();
            const bool failed = last && last->origin.rfind("failed", 0) == 0;
            return reported.count() > 0 && (failed || r->renderedTexts().size() > rendered);
        },
        15000);
    desktop.xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
    coordinator.stop();
    AtSpiTestSession::waitUntil(
        [&] {
            const auto kind = coordinator.state().kind();
            return kind != SessionState::Kind::Preparing && kind != SessionState::Kind::Speaking;
        },
        5000);
    if (!began) {
        return std::nullopt;
    }
    std::printf("realapps: %s, read with the key: %s, %s\n", name.c_str(), coordinator.lastReading()->mode.c_str(),
        coordinator.lastReading()->origin.c_str());
    return coordinator.lastReading();
}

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

    std::int32_t pid() const { return m_running->program.pid; }

    std::optional<ScreenPoint> pointAt(
        std::u16string_view role, std::u16string_view part, std::u16string_view word, std::int64_t offset = 1) const
    {
        ++m_running->asked;
        return placeOfWord(m_app, role, part, word, offset);
    }
    std::optional<ScreenRect> boxAt(
        std::u16string_view role, std::u16string_view part, std::u16string_view text, std::int64_t offset) const
    {
        ++m_running->asked;
        return boxOfCharacter(m_app, role, part, text, offset);
    }

    // The text under the pointer, read as the coordinator asks for it, with the pointer there; once
    // the program answers at once again, unless `atOnce`.
    Lookup lookUp(ScreenPoint point, const std::string& what, bool atOnce = false)
    {
        auto& s = shared();
        s.desktop->pointAt(point.x, point.y);
        if (!atOnce) {
            waitUntilAnswering(m_app);
        }
        FakeLogger logger;
        SteadyClock clock;
        AccessibilityExtractor extractor(
            AccessibilityExtractor::standardEnvironment(*s.backend, logger, clock, [] { return false; }));
        const auto folder = AccessibilityExtractor::applicationFolder(pid());
        const auto id = pid();
        ++m_running->asked;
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
            out.error = error->kind();
        }
        out.traces = logger.messages("ax");
        std::printf("realapps: %s, %s: %.1f ms, %s\n", GetParam().c_str(), what.c_str(), out.seconds * 1000,
            out.route().c_str());
        return out;
    }

    DesktopReader* reader() { return runningReader(); }
    std::optional<LastReading> readWithKey(ScreenPoint point) { return readWithKeyAt(GetParam(), point); }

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

// The first question a browser gets after it started: Firefox builds its page's objects only once
// asked, and answers nothing at a point of its window until then. The word is found on screen.
TEST_P(WebPageTest, TheFirstRequestAfterTheStartReadsThePage)
{
    if (m_running->asked > 0) {
        GTEST_SKIP() << "the browser was asked before: run this case first";
    }
    // Once the browser has drawn its page.
    std::optional<ScreenPoint> point;
    AtSpiTestSession::waitUntil([&] { return (point = placeOfWordOnScreen(pid(), u"fishing")).has_value(); }, 60000);
    ASSERT_TRUE(point.has_value()) << "the word is not seen on screen";
    const auto lookup = lookUp(*point, "first request");
    ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
    EXPECT_EQ(lookup.result->strategy, "leaf-walk");
    const auto& first = lookup.result->blocks.front().text;
    EXPECT_EQ(first.substr(0, 7), u"fishing") << Unicode::toUtf8(first);
}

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
        { "list item's first word", u"Wednesday", u"Wednesday", "leaf-walk",
            u"Wednesday: a lesson on tying knots for children and adults." },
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
        // Each text once, list items apart and without their bullets.
        EXPECT_EQ(all.find(u"Evenings are quiet."), all.rfind(u"Evenings are quiet."));
        EXPECT_EQ(all.find(u"\u2022"), std::u16string::npos) << Unicode::toUtf8(all);
        EXPECT_EQ(all.find(u"adults. Friday"), std::u16string::npos) << Unicode::toUtf8(all);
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
    EXPECT_EQ(refused.error, ReadingError::Kind::SecureField);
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

// Types the address of one of our pages into the browser's address bar and opens it, as a user
// does; whether the keys were sent. `visit` goes into the address, so that the page is loaded anew
// rather than shown from the browser's cache.
bool typeAddress(const RealDesktop& desktop, const char* page, int visit)
{
    auto address = QUrl::fromLocalFile(QString::fromStdString(fixturePath(std::string("realapps/") + page).string()));
    address.setQuery(QStringLiteral("visit=") + QString::number(visit));
    return desktop.xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+l") })
        && desktop.xdotool(
            { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), address.toString() })
        && desktop.xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
}

// Opens one of our pages and waits until the window is named after its title; a browser that has
// just started may not take the first keys yet, so the address is typed again.
bool openPage(const RealDesktop& desktop, std::int32_t pid, const char* page, const char* title, int visit)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (typeAddress(desktop, page, visit) && desktop.waitForWindow(pid, QString::fromLatin1(title), 10000)) {
            return true;
        }
    }
    return false;
}

// The reading key pressed at once over a word of a page just opened (as soon as the window bears
// its title), before the browser has built that page's objects (Firefox draws the page first and meanwhile answers with the last page's
// document, emptied of its objects): the new page's text is read, never the last page's or nothing.
TEST_P(WebPageTest, APressRightAfterANewPageLoadedReadsTheNewPage)
{
    constexpr int kPresses = 3;
    constexpr int kLookups = 3;
    int visit = 0;
    // Where the new page shows its word, learnt on a first visit; below the address bar's list of
    // suggestions, which the browser takes away a moment after the page is opened.
    ASSERT_TRUE(openPage(desktop(), pid(), "paragraphs.html", "Harbour Sections", ++visit));
    const auto word = pointAt(u"AXStaticText", u"Bram paints", u"railings", 2);
    ASSERT_TRUE(word.has_value());
    std::vector<std::string> misses;
    // By the running program's reading key, then by lookups asked at once (a press comes a little
    // later than a lookup asked right after the page was opened: the latter meets the page unbuilt
    // nearly every time).
    for (int press = 0; press < kPresses + kLookups; ++press) {
        ASSERT_TRUE(openPage(desktop(), pid(), "harbour.html", "Harbour Days", ++visit));
        ASSERT_TRUE(pointAt(u"AXStaticText", u"The harbour opens", u"fishing").has_value());
        ASSERT_TRUE(desktop().pointAt(word->x, word->y));
        ASSERT_TRUE(openPage(desktop(), pid(), "paragraphs.html", "Harbour Sections", ++visit));
        std::string first;
        std::string how;
        if (press < kPresses) {
            const auto reading = readWithKey(*word);
            first = reading ? reading->firstSentence.value_or("") : std::string();
            how = reading ? reading->mode + ": " + reading->origin : "no reading";
        } else {
            const auto lookup = lookUp(*word, "right after a new page was opened", true);
            first = lookup.result ? Unicode::toUtf8(lookup.result->blocks.front().text) : std::string();
            how = "lookup: " + ::testing::PrintToString(lookup.traces);
        }
        if (!first.starts_with("railings every spring and counts 19 gulls")) {
            misses.push_back(how + ": " + first.substr(0, 60));
        }
    }
    EXPECT_TRUE(misses.empty()) << ::testing::PrintToString(misses);
    // The other cases read the first page.
    ASSERT_TRUE(openPage(desktop(), pid(), "harbour.html", "Harbour Days", ++visit));
    ASSERT_TRUE(pointAt(u"AXStaticText", u"The harbour opens", u"fishing").has_value());
}

INSTANTIATE_TEST_SUITE_P(Browsers, WebPageTest, ::testing::Values("firefox", "chromium"), paramName);

// ---- a long page with a table ----------------------------------------------------------------------

// The reading key held over a word of the paragraph before a table of forty vessels: the browser's
// quick answer runs out inside the table (more often than not), and the reading goes on from there
// past the table to the page's last paragraph, the table spoken one way throughout.
using TablePageTest = RealAppTest;

TEST_P(TablePageTest, ReadingGoesOnPastTheTableToThePagesEnd)
{
    constexpr int kReadings = 3;
    const std::string last
        = "The register is kept for ten years, and the old books stand on the shelf behind the counter.";
    auto* r = reader();
    ASSERT_NE(r, nullptr);
    const auto point = pointAt(u"AXStaticText", u"The register below", u"vessel");
    ASSERT_TRUE(point.has_value()) << "the page shows no such text";
    AppCoordinator& coordinator = r->coordinator();
    for (int reading = 0; reading < kReadings; ++reading) {
        SCOPED_TRACE(reading);
        ASSERT_TRUE(desktop().pointAt(point->x, point->y));
        waitUntilAnswering(m_app);
        const std::size_t before = r->renderedTexts().size();
        desktop().xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") });
        const bool reached = AtSpiTestSession::waitUntil(
            [&] {
                const auto& texts = r->renderedTexts();
                return std::find(texts.begin() + std::ptrdiff_t(std::min(before, texts.size())), texts.end(), last)
                    != texts.end();
            },
            120000);
        desktop().xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
        coordinator.stop();
        const auto& texts = r->renderedTexts();
        std::string all;
        for (auto it = texts.begin() + std::ptrdiff_t(std::min(before, texts.size())); it != texts.end(); ++it) {
            all += *it + " ";
        }
        EXPECT_TRUE(reached) << "the reading ended before the page's end: " << all;
        EXPECT_TRUE(all.starts_with("vessel with its captain")) << all;
        EXPECT_EQ(all.find("Vessel. Captain"), std::string::npos) << all;
        EXPECT_NE(all.find("Table with columns: Vessel, Captain, Berth, Catch."), std::string::npos) << all;
        EXPECT_NE(all.find("Crane. Captain: Lena Fisk, Berth: Old dock, Catch: Whiting."), std::string::npos) << all;
        AtSpiTestSession::waitUntil(
            [&] {
                const auto kind = coordinator.state().kind();
                return kind != SessionState::Kind::Preparing && kind != SessionState::Kind::Speaking;
            },
            5000);
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, TablePageTest, ::testing::Values("firefox_table", "chromium_table"), paramName);

// ---- text editors --------------------------------------------------------------------------------

using EditorTest = RealAppTest;

// Qt 5's text view names no character at a point, and its character boxes place each paragraph on
// the view's first line: the word is pointed at where the view shows it.
bool namesNoCharacter(const std::string& editor)
{
    return editor == "featherpad";
}

TEST_P(EditorTest, ReadingStartsAtThePointedWord)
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
        // Qt 5's character boxes are wrong (each paragraph on the view's first line): there the word
        // is found on screen, once the view shows its text.
        auto point = pointAt(u"AXTextArea", u"The harbour opens", c.word, 2);
        ASSERT_TRUE(point.has_value()) << "the editor shows no such text";
        if (namesNoCharacter(GetParam())) {
            point = placeOfWordOnScreen(pid(), c.word);
            ASSERT_TRUE(point.has_value()) << "the word is not seen on screen";
        }
        const auto lookup = lookUp(*point, c.what);
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        EXPECT_EQ(lookup.result->blocks.back().text, kLastParagraph);
        // Qt 5's view is read from the character its boxes place under the pointer, with nothing left
        // to find on its image.
        EXPECT_EQ(lookup.result->strategy, "text-view") << ::testing::PrintToString(lookup.traces);
        EXPECT_FALSE(lookup.result->refinement.has_value());
        const auto& first = lookup.result->blocks.front().text;
        EXPECT_EQ(first.substr(0, c.start.size()), c.start) << Unicode::toUtf8(first);
        // What the program reads with the key held there.
        const auto reading = readWithKey(*point);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->origin, "Accessibility text");
        EXPECT_TRUE(Unicode::fromUtf8(reading->firstSentence.value_or("")).starts_with(c.start))
            << reading->firstSentence.value_or("");
    }
}

TEST_P(EditorTest, SelectedWordIsRead)
{
    const auto point = pointAt(u"AXTextArea", u"The harbour opens", u"fishing", 2);
    ASSERT_TRUE(point.has_value());
    ASSERT_TRUE(desktop().pointAt(point->x, point->y, 2));
    SelectionDecision decision = SelectionDecision::useCursor();
    AtSpiTestSession::waitUntil([&] {
        decision = SelectionPolicy::decide(selectionAt(*point));
        return decision.kind() == SelectionDecision::Kind::ReadSelection;
    });
    ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(decision.text()), u"fishing");

    // The reading key held down grabs the keyboard, and a toolkit may take the focus from its
    // window a while later: the selection is still seen then.
    constexpr int kPastFocusLossMs = 800;
    const KeyboardGrab grab;
    ASSERT_TRUE(grab.isHeld());
    runFor(kPastFocusLossMs);
    const auto held = SelectionPolicy::decide(selectionAt(*point));
    ASSERT_EQ(held.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(held.text()), u"fishing");
}

// FocusWriter (Qt 6) lays an empty group over its text area's container: the hit test goes on beside it.
INSTANTIATE_TEST_SUITE_P(
    Editors, EditorTest, ::testing::Values("mousepad", "gnome_text_editor", "featherpad", "focuswriter"), paramName);

// ---- a HiDPI screen ------------------------------------------------------------------------------

// Programs told to draw at scale 2 (GDK_SCALE, QT_SCALE_FACTOR) answer the accessibility bus in
// their own pixels, half the screen's; Firefox so only its objects' frames, its character boxes and
// hit tests in the screen's. The pointed word is found on the window's image, as a user sees it,
// and the reading key held there reads from it on.
using ScaledTest = RealAppTest;

TEST_P(ScaledTest, ReadingStartsAtThePointedWord)
{
    struct Case
    {
        const char* what;
        std::u16string_view word;
        std::u16string_view start;
    };
    const Case cases[] = {
        { "second paragraph", u"market", u"market fills the square" },
        { "third paragraph", u"lighthouse", u"lighthouse keeper tells stories" },
    };
    // The programs share a spot on the desktop: this one on top. Raised, a browser lays its page out
    // anew and, on a busy machine, answers the accessibility bus slowly for a moment: this test is
    // about where the scaled words are placed, so the first press waits until it answers quickly.
    ASSERT_TRUE(desktop().xdotool({ QStringLiteral("windowactivate"), m_running->program.window }));
    waitUntilAnswering(m_app);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<ScreenPoint> point;
        AtSpiTestSession::waitUntil([&] { return (point = placeOfWordOnScreen(pid(), c.word)).has_value(); });
        ASSERT_TRUE(point.has_value()) << "the word is not seen on screen";
        const auto reading = readWithKey(*point);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->origin, "Accessibility text");
        EXPECT_TRUE(Unicode::fromUtf8(reading->firstSentence.value_or("")).starts_with(c.start))
            << reading->firstSentence.value_or("") << " at " << point->x << "," << point->y;
    }
}

// Writer answers for its document's window as if it began a menu bar higher than it is drawn, at
// scale 2 more than a line: the pointed line is read, not the one below.
INSTANTIATE_TEST_SUITE_P(Scaled, ScaledTest,
    ::testing::Values(
        "mousepad_scaled", "gnome_text_editor_scaled", "featherpad_scaled", "firefox_scaled", "writer_scaled"),
    paramName);

// Words that the text holds many times over (every section of repeated.txt says "the water covers
// the steps below"): Qt 5's view names no character at a point and places each paragraph's
// characters on its first line, so neither it nor its character boxes tell which place is pointed
// at. The pointed place is found on the window's image, and the reading goes on from it through
// accessibility to the end of the text, never from the top of the text or only to the window's foot.
class RepeatedWordsTest : public RealAppTest
{
protected:
    XdgWorkspace m_workspace;
    RealTextLookup m_lookup { *shared().backend, m_workspace };
};

TEST_P(RepeatedWordsTest, ReadingStartsAtThePointedPlaceAndGoesOnToTheEnd)
{
    const std::u16string last
        = u"Visitors ask where the path goes, and the answer is always the same: along the water "
          u"and back again. Jonas keeps a logbook of every storm, and page 49 of it tells of a wave "
          u"that reached the lifeboat house roof.";
    struct Case
    {
        const char* what;
        std::u16string_view word; // the first on screen
        std::u16string_view start;
    };
    const Case cases[] = {
        { "words that the strip's next words tell apart", u"covers", u"covers the steps below the north quay." },
        // The next lines of the strip repeat in every section: only the lines above tell.
        { "words that the view's lines above tell apart", u"Visitors",
            u"Visitors ask where the path goes, and the answer is always the same: along the water and back again." },
    };
    // Once the view shows its text.
    ASSERT_TRUE(pointAt(u"AXTextArea", u"Section 1", u"covers", 0).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = placeOfWordOnScreen(pid(), c.word);
        ASSERT_TRUE(point.has_value()) << "the word is not seen on screen";
        desktop().pointAt(point->x, point->y);
        QElapsedTimer timer;
        timer.start();
        const auto outcome = m_lookup.run(*point, pid());
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // How the place was found: the last placing line of the lookup.
        const auto traces = m_lookup.logger.messages("ax");
        const auto placed = std::find_if(
            traces.rbegin(), traces.rend(), [](const std::string& line) { return line.rfind("ocr-align", 0) == 0; });
        std::printf("realapps: %s, %s: %.1f ms, %s\n", GetParam().c_str(), c.what, ms,
            placed == traces.rend() ? "" : placed->c_str());
        ASSERT_TRUE(outcome.value) << ::testing::PrintToString(m_lookup.logger.messages("ax"));
        const auto& payload = outcome.value->payload;
        EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor)
            << ::testing::PrintToString(m_lookup.logger.messages("ax"));
        ASSERT_FALSE(payload.blocks.empty());
        EXPECT_TRUE(payload.blocks.front().text.starts_with(c.start)) << Unicode::toUtf8(payload.blocks.front().text);
        EXPECT_EQ(payload.blocks.back().text, last);
    }
    // What the program reads with the key held on the first.
    const auto point = placeOfWordOnScreen(pid(), u"covers");
    ASSERT_TRUE(point.has_value());
    const auto reading = readWithKey(*point);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->origin, "Accessibility text");
    EXPECT_TRUE(
        Unicode::fromUtf8(reading->firstSentence.value_or("")).starts_with(u"covers the steps below the north quay."))
        << reading->firstSentence.value_or("");
}

// Scrolled far down the text (to the last page but one), where the words under the pointer stand in
// every section: the lines above and below them on screen tell the place, and the window's image is
// never recognised whole for it. Each probe is a line the text holds several times, pointed at on a
// word of its middle; its place is the first after the nearest line above it that the text holds once.
TEST_P(RepeatedWordsTest, ScrolledFarDownTheRepeatedWordsArePlacedWithoutRecognisingTheWindow)
{
    QFile file(QString::fromStdString(fixturePath("realapps/repeated.txt").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::u16string text = QString::fromUtf8(file.readAll()).toStdU16String();
    // Once the view shows its text, the keys go to it.
    ASSERT_TRUE(pointAt(u"AXTextArea", u"Section 1", u"covers", 0).has_value());
    ASSERT_TRUE(
        desktop().xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_running->program.window }));
    for (const char* key : { "ctrl+End", "Page_Up" }) {
        ASSERT_TRUE(
            desktop().xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QString::fromLatin1(key) }));
    }
    waitUntilAnswering(m_app);
    const auto places = [&text](const std::u16string& line) {
        std::size_t count = 0;
        for (auto at = text.find(line); at != std::u16string::npos; at = text.find(line, at + 1)) {
            ++count;
        }
        return count;
    };
    auto lines = linesOnScreen(pid());
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.box.y < b.box.y; });
    int probes = 0;
    std::optional<std::size_t> uniqueAbove;
    for (const auto& line : lines) {
        if (line.text.size() < 20 || line.words.size() < 6) {
            continue;
        }
        const auto count = places(line.text);
        if (count == 1) {
            uniqueAbove = text.find(line.text);
            continue;
        }
        if (count < 2 || !uniqueAbove || probes == 3) {
            continue;
        }
        ++probes;
        const auto& word = line.words[line.words.size() / 2];
        const auto at = text.find(line.text, *uniqueAbove);
        ASSERT_NE(at, std::u16string::npos);
        const auto offset = at + static_cast<std::size_t>(word.range.location);
        const auto paragraphEnd = std::min(text.find(u'\n', offset), text.size());
        const auto expected = text.substr(offset, std::min<std::size_t>(30, paragraphEnd - offset));
        const std::string what = "\"" + Unicode::toUtf8(word.text) + "\" in a line standing " + std::to_string(count)
            + " times, at y " + std::to_string(std::lround(line.box.y));
        SCOPED_TRACE(what);
        const double characterWidth = word.box.width / static_cast<double>(std::max<std::size_t>(1, word.text.size()));
        const ScreenPoint point { word.box.x + characterWidth / 2, word.box.y + word.box.height / 2 };
        desktop().pointAt(point.x, point.y);
        waitUntilAnswering(m_app);
        m_lookup.logger.clear();
        QElapsedTimer timer;
        timer.start();
        const auto outcome = m_lookup.run(point, pid());
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const auto traces = m_lookup.logger.messages("ax");
        const auto placed = std::find_if(
            traces.rbegin(), traces.rend(), [](const std::string& t) { return t.rfind("ocr-align", 0) == 0; });
        std::printf("realapps: %s, scrolled, %s: %.1f ms, %s\n", GetParam().c_str(), what.c_str(), ms,
            placed == traces.rend() ? "placed by the boxes" : placed->c_str());
        ASSERT_TRUE(outcome.value) << ::testing::PrintToString(traces);
        const auto& payload = outcome.value->payload;
        EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor) << ::testing::PrintToString(traces);
        ASSERT_FALSE(payload.blocks.empty());
        EXPECT_TRUE(payload.blocks.front().text.starts_with(expected))
            << Unicode::toUtf8(payload.blocks.front().text.substr(0, 60)) << " instead of "
            << Unicode::toUtf8(expected);
        for (const auto& trace : traces) {
            EXPECT_EQ(trace.find("in the view"), std::string::npos) << trace;
            EXPECT_EQ(trace.find("the window is read"), std::string::npos) << trace;
        }
    }
    EXPECT_GE(probes, 1) << "no line on screen that the text holds several times";
}

INSTANTIATE_TEST_SUITE_P(Editors, RepeatedWordsTest, ::testing::Values("featherpad_repeated"), paramName);

// ---- a long wrapped document, scrolled ------------------------------------------------------------

// A journal of some 360 lines in FeatherPad (Qt 5), its long paragraphs wrapped at the window's edge,
// scrolled to its middle and near its end: the pointer on a word at the top, the middle and the
// bottom of the view and on the first and the last line of a wrapped paragraph. Qt 5's boxes place
// each paragraph from the view's top and the scroll bar's value: where they settle the place it must
// be the pointed word, and where it is in doubt the window's image decides. Either way the reading
// starts at the word under the pointer. The words are found on the window's image, as a user sees
// them, and their lines in the journal's text.
class ScrolledJournalTest : public RealAppTest
{
protected:
    // A line of the window's image that stands once in the journal, at `offset`; its words' boxes
    // on screen.
    struct ShownLine
    {
        std::u16string text;
        std::vector<RecognizedWord> words;
        ScreenRect box;
        std::size_t offset = 0;
        std::string kind;
    };

    std::vector<ShownLine> shownLines(const std::u16string& journal) const
    {
        std::vector<ShownLine> out;
        for (const auto& line : linesOnScreen(pid())) {
            const auto at = journal.find(line.text);
            if (line.text.size() < 20 || line.words.size() < 3 || at == std::u16string::npos
                || journal.find(line.text, at + 1) != std::u16string::npos) {
                continue;
            }
            ShownLine shown { line.text, line.words,
                ScreenRect(line.box.x, line.box.y, line.box.width, line.box.height), at, {} };
            const bool starts = at == 0 || journal[at - 1] == u'\n';
            const auto end = at + line.text.size();
            const bool ends = end == journal.size() || journal[end] == u'\n';
            shown.kind = starts && ends ? "a one-line paragraph"
                : starts                ? "a wrapped paragraph's first line"
                : ends                  ? "a wrapped paragraph's last line"
                                        : "a wrapped paragraph's inner line";
            out.push_back(std::move(shown));
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.box.minY() < b.box.minY(); });
        return out;
    }

    // The top, middle and bottom lines, and the first and the last line of a wrapped paragraph.
    static std::vector<const ShownLine*> probes(const std::vector<ShownLine>& lines)
    {
        std::vector<const ShownLine*> out;
        const auto add = [&out](const ShownLine* line) {
            if (line && std::find(out.begin(), out.end(), line) == out.end()) {
                out.push_back(line);
            }
        };
        if (lines.empty()) {
            return out;
        }
        add(&lines.front());
        add(&lines[lines.size() / 2]);
        add(&lines.back());
        for (const std::string kind : { "a wrapped paragraph's first line", "a wrapped paragraph's last line" }) {
            const auto it = std::find_if(
                lines.rbegin(), lines.rend(), [&kind](const ShownLine& line) { return line.kind == kind; });
            add(it == lines.rend() ? nullptr : &*it);
        }
        return out;
    }

    XdgWorkspace m_workspace;
    RealTextLookup m_lookup { *shared().backend, m_workspace };
};

TEST_P(ScrolledJournalTest, ReadingStartsAtThePointedWordWhereverTheViewIsScrolled)
{
    QFile file(QString::fromStdString(fixturePath("realapps/journal.txt").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::u16string journal = QString::fromUtf8(file.readAll()).toStdU16String();
    // It ends with a line break.
    const auto lastStart = journal.rfind(u'\n', journal.size() - 2) + 1;
    const auto lastParagraph = journal.substr(lastStart, journal.size() - 1 - lastStart);
    struct Scroll
    {
        const char* what;
        QStringList keys;
    };
    // Pages to the journal's middle and on near its end, by program: Qt 5 lays out the paragraphs
    // it has shown. Then a jump to the end over paragraphs never shown.
    const int pages = GetParam() == "featherpad_long_large" ? 16 : GetParam() == "featherpad_long_scaled" ? 10 : 6;
    const QString down = QStringLiteral("Page_Down");
    QStringList middle { QStringLiteral("ctrl+Home") };
    QStringList nearTheEnd;
    for (int page = 0; page < pages; ++page) {
        middle << down;
        nearTheEnd << down;
    }
    nearTheEnd.removeLast();
    const Scroll scrolls[] = {
        { "the middle", middle },
        { "near the end, paged to", nearTheEnd },
        { "near the end, jumped to",
            { QStringLiteral("ctrl+Home"), QStringLiteral("ctrl+End"), QStringLiteral("Page_Up") } },
    };
    // Once the view shows its text, the keys go to it.
    ASSERT_TRUE(pointAt(u"AXTextArea", u"Entry 1:", u"Entry", 0).has_value());
    ASSERT_TRUE(
        desktop().xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_running->program.window }));
    for (const auto& scroll : scrolls) {
        SCOPED_TRACE(scroll.what);
        for (const auto& key : scroll.keys) {
            ASSERT_TRUE(desktop().xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), key }));
        }
        waitUntilAnswering(m_app);
        const auto lines = shownLines(journal);
        const auto chosen = probes(lines);
        ASSERT_GE(chosen.size(), 3U) << "too few lines of the journal seen on screen";
        for (const auto* line : chosen) {
            // A word of the line's middle, pointed at its first character.
            const auto& word = line->words[line->words.size() / 2];
            const std::string what = std::string(scroll.what) + ", " + line->kind + " at y "
                + std::to_string(std::lround(line->box.minY())) + ", \"" + Unicode::toUtf8(word.text) + "\"";
            SCOPED_TRACE(what);
            const auto offset = line->offset + static_cast<std::size_t>(word.range.location);
            const auto paragraphEnd = std::min(journal.find(u'\n', offset), journal.size());
            const auto expected = journal.substr(offset, std::min<std::size_t>(30, paragraphEnd - offset));
            const double characterWidth
                = word.box.width / static_cast<double>(std::max<std::size_t>(1, word.text.size()));
            const ScreenPoint point { word.box.x + characterWidth / 2, word.box.y + word.box.height / 2 };
            desktop().pointAt(point.x, point.y);
            waitUntilAnswering(m_app);
            m_lookup.logger.clear();
            QElapsedTimer timer;
            timer.start();
            const auto outcome = m_lookup.run(point, pid());
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            // How the place was found: by the boxes, or on the image when they left it in doubt.
            const auto traces = m_lookup.logger.messages("ax");
            const auto placed = std::find_if(traces.rbegin(), traces.rend(),
                [](const std::string& trace) { return trace.rfind("paragraph boxes", 0) == 0; });
            std::printf("realapps: %s, %s: %.1f ms, %s\n", GetParam().c_str(), what.c_str(), ms,
                placed == traces.rend() ? "no box answer" : placed->c_str());
            ASSERT_TRUE(outcome.value) << ::testing::PrintToString(traces);
            const auto& payload = outcome.value->payload;
            EXPECT_EQ(payload.origin, TextOrigin::AccessibilityCursor) << ::testing::PrintToString(traces);
            ASSERT_FALSE(payload.blocks.empty());
            EXPECT_TRUE(payload.blocks.front().text.starts_with(expected))
                << Unicode::toUtf8(payload.blocks.front().text.substr(0, 80)) << " instead of "
                << Unicode::toUtf8(expected) << ::testing::PrintToString(traces);
            EXPECT_EQ(payload.blocks.back().text, lastParagraph);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Editors, ScrolledJournalTest, ::testing::Values("featherpad_long", "featherpad_long_large"), paramName);
// At scale 2, on the desktop of the scaled programs.
INSTANTIATE_TEST_SUITE_P(Scaled, ScrolledJournalTest, ::testing::Values("featherpad_long_scaled"), paramName);

// ---- documents -----------------------------------------------------------------------------------

using DocumentTest = RealAppTest;

// The words of a text, white space collapsed: a PDF's page breaks its paragraphs into lines.
std::u16string collapsed(std::u16string_view text)
{
    std::u16string out;
    for (const char16_t c : text) {
        const bool blank = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r';
        if (!blank) {
            out += c;
        } else if (!out.empty() && out.back() != u' ') {
            out += u' ';
        }
    }
    while (!out.empty() && out.back() == u' ') {
        out.pop_back();
    }
    return out;
}

struct DocumentCase
{
    const char* what;
    std::u16string_view part; // a part of the pointed leaf's text
    std::u16string_view word; // the pointed word in it
    std::u16string_view start; // how the reading begins
};

struct DocumentText
{
    std::vector<DocumentCase> cases;
    std::u16string_view end; // how the document ends
};

const std::map<std::string, DocumentText>& documentTexts()
{
    static const std::map<std::string, DocumentText> texts {
        { "writer",
            { {
                  { "mid-paragraph word", u"The harbour opens", u"fishing", u"fishing boats come back" },
                  { "a sentence's first word", u"The harbour opens", u"Visitors", u"Visitors walk along" },
                  { "last paragraph", u"The last ferry", u"ferry", u"ferry leaves at nine" },
              },
                u"the harbour lights stay on all night." } },
        { "evince",
            { {
                  { "mid-paragraph word", u"Every evening", u"spiral", u"spiral stairs and lights" },
                  { "a sentence's first word", u"Every evening", u"From", u"From the gallery" },
                  { "last paragraph", u"When the season", u"paints", u"paints the railings" },
              },
                u"waits for the first frost." } },
    };
    return texts;
}

// From the pointed word through the document: the paragraphs of a document and the pages of a PDF
// are leaves of the walk.
TEST_P(DocumentTest, ReadingStartsAtThePointedWordAndRunsToTheEnd)
{
    const auto& text = documentTexts().at(GetParam());
    for (const auto& c : text.cases) {
        SCOPED_TRACE(c.what);
        const auto point = pointAt(u"AXStaticText", c.part, c.word);
        ASSERT_TRUE(point.has_value()) << "the document shows no such text";
        const auto lookup = lookUp(*point, c.what);
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        EXPECT_EQ(lookup.result->strategy, "leaf-walk");
        const auto first = collapsed(lookup.result->blocks.front().text);
        EXPECT_EQ(first.substr(0, c.start.size()), c.start) << Unicode::toUtf8(first);
        const auto last = collapsed(lookup.result->blocks.back().text);
        ASSERT_GE(last.size(), text.end.size());
        EXPECT_EQ(last.substr(last.size() - text.end.size()), text.end) << Unicode::toUtf8(last);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentTest, ::testing::Values("writer", "evince"), paramName);

// ---- long documents, scrolled ---------------------------------------------------------------------

class LongDocumentTest : public RealAppTest
{
protected:
    void readOnPastTheWindow(const DocumentCase& c, ScreenRect box, std::u16string_view below);
};

struct LongDocument
{
    int wheelSteps; // turned down over the document before pointing
    std::vector<DocumentCase> cases; // each on a paragraph shown after the scroll
    std::u16string_view end;
    // The start of a paragraph below the window that a reading held on at the first case reaches,
    // where the application lists only what is on screen; empty for the others.
    std::u16string_view belowWindow = {};
};

const std::map<std::string, LongDocument>& longDocuments()
{
    static const std::map<std::string, LongDocument> documents {
        // Page three of five: the paragraphs below the window are not listed until they are shown.
        { "writer_long",
            { 40,
                {
                    { "mid-paragraph word", u"Entry forty-one begins", u"plain", u"plain words. Nobody else" },
                    { "a paragraph's first word", u"Entry forty-three begins", u"Entry",
                        u"Entry forty-three begins here." },
                },
                u"until the end of entry seventy-six.", u"Entry fifty-two begins" } },
        // Scrolled from page one to page two: Evince answers the character at a point from where its
        // pages stood before the scroll.
        { "evince_long",
            { 6,
                {
                    // The words from "plain" on stand in every tide of the page: tide four's must not be read.
                    { "repeated phrase", u"Tide five begins", u"plain",
                        u"plain words. Nobody else wrote about it until the end of tide five." },
                    { "a page's first word", u"Tide four begins", u"Tide", u"Tide four begins here." },
                },
                u"until the end of tide fifteen." } },
    };
    return documents;
}

// From the pointed word of a document scrolled to its middle on to the document's end, past the
// window's bottom; the view is where the user left it afterwards.
TEST_P(LongDocumentTest, ScrolledDocumentReadsFromThePointedWordToItsEnd)
{
    const auto& document = longDocuments().at(GetParam());
    if (m_running->asked == 0) {
        const auto first = pointAt(u"AXStaticText", u"one begins", u"begins");
        ASSERT_TRUE(first.has_value()) << "the document shows no text";
        ASSERT_TRUE(desktop().pointAt(first->x, first->y));
        for (int i = 0; i < document.wheelSteps; ++i) {
            desktop().xdotool({ QStringLiteral("click"), QStringLiteral("5") });
        }
        waitUntilAnswering(m_app);
    }
    for (const auto& c : document.cases) {
        SCOPED_TRACE(c.what);
        const auto box = boxAt(u"AXStaticText", c.part, c.word, 1);
        ASSERT_TRUE(box.has_value()) << "the document shows no such text";
        const ScreenPoint point { box->midX(), box->midY() };
        const auto lookup = lookUp(point, c.what);
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        const auto first = collapsed(lookup.result->blocks.front().text);
        EXPECT_EQ(first.substr(0, c.start.size()), c.start)
            << Unicode::toUtf8(first) << ::testing::PrintToString(lookup.traces);
        const auto last = collapsed(lookup.result->blocks.back().text);
        ASSERT_GE(last.size(), document.end.size());
        EXPECT_EQ(last.substr(last.size() - document.end.size()), document.end) << Unicode::toUtf8(last);
        const auto all = lookup.all();
        EXPECT_EQ(all.find(c.part), all.rfind(c.part)) << "a paragraph read twice";
        // The view was put back: the pointed word is still under the pointer.
        const auto after = boxAt(u"AXStaticText", c.part, c.word, 1);
        ASSERT_TRUE(after.has_value());
        EXPECT_NEAR(after->midY(), box->midY(), box->height()) << "the view moved";
    }
    // With the key held, the reading starts at the pointed word.
    const auto& c = document.cases.front();
    const auto box = boxAt(u"AXStaticText", c.part, c.word, 1);
    ASSERT_TRUE(box.has_value());
    const auto reading = readWithKey(ScreenPoint { box->midX(), box->midY() });
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->origin, "Accessibility text");
    EXPECT_TRUE(Unicode::fromUtf8(reading->firstSentence.value_or("")).starts_with(c.start.substr(0, 11)))
        << reading->firstSentence.value_or("");
    if (!document.belowWindow.empty()) {
        readOnPastTheWindow(c, *box, document.belowWindow);
    }
}

// Held on, the reading goes on past the window's bottom: the view follows the speech (the paragraph
// below the window comes into view), that paragraph is read, and once the reading is stopped the
// view is back where the user had it.
void LongDocumentTest::readOnPastTheWindow(const DocumentCase& c, ScreenRect box, std::u16string_view below)
{
    auto* r = reader();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(desktop().pointAt(box.midX(), box.midY()));
    AppCoordinator& coordinator = r->coordinator();
    const std::size_t rendered = r->renderedTexts().size();
    const std::string wanted = Unicode::toUtf8(below);
    desktop().xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") });
    const bool reached = AtSpiTestSession::waitUntil(
        [&] {
            const auto& texts = r->renderedTexts();
            return std::any_of(texts.begin() + std::ptrdiff_t(std::min(rendered, texts.size())), texts.end(),
                [&](const std::string& text) { return text.rfind(wanted, 0) == 0; });
        },
        60000);
    // Writer lists the paragraph below the window only once it is in view, as it is while it is read.
    // Looked for once, not at every poll: a search of the whole tree for a paragraph not shown yet
    // takes Writer tens of seconds under load, and would compete with the reading it watches.
    const bool followed = reached && boxAt(u"AXStaticText", below, u"Entry", 1).has_value();
    desktop().xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
    coordinator.stop();
    EXPECT_TRUE(reached) << "the reading never went past the window";
    EXPECT_TRUE(followed) << "the view did not follow the reading";
    const bool back = AtSpiTestSession::waitUntil(
        [&] {
            const auto after = boxAt(u"AXStaticText", c.part, c.word, 1);
            return after && std::abs(after->midY() - box.midY()) <= box.height();
        },
        10000);
    EXPECT_TRUE(back) << "the view was not put back";
}

INSTANTIATE_TEST_SUITE_P(LongDocuments, LongDocumentTest, ::testing::Values("writer_long", "evince_long"), paramName);

// ---- a spreadsheet -----------------------------------------------------------------------------------

// LibreOffice Calc with the suite's ledger: a sheet of a million rows, of which the window shows
// some forty. A lookup asks it for no more than the cells on screen, reads from the pointed word on
// through the sheet's cells in reading order, and leaves Calc taking clicks.
class CalcTest : public RealAppTest
{
protected:
    // Where a cell's word is shown, found in the window's image: the first question to Calc must
    // be the lookup's own.
    std::optional<ScreenPoint> wordOnScreen(std::u16string_view word) const
    {
        return placeOfWordOnScreen(pid(), word);
    }

    // Clicks the cell that shows `word` and waits until Calc says that cell has the cursor.
    void takesAClick(std::u16string_view word, std::u16string_view address)
    {
        // The screen's image changes as Calc draws its cell cursor and the recogniser misses a word
        // now and then: it is looked for again for a while.
        std::optional<ScreenPoint> point;
        AtSpiTestSession::waitUntil([&] { return (point = wordOnScreen(word)).has_value(); }, 10000);
        if (!point) {
            std::string seen;
            for (const auto& line : linesOnScreen(pid())) {
                seen += Unicode::toUtf8(line.text) + " [";
                for (const auto& w : line.words) {
                    seen += Unicode::toUtf8(w.text) + ",";
                }
                seen += "] | ";
            }
            FAIL() << "the sheet does not show " << Unicode::toUtf8(word) << "; it shows: " << seen;
        }
        ASSERT_TRUE(desktop().pointAt(point->x, point->y));
        desktop().xdotool({ QStringLiteral("click"), QStringLiteral("1") });
        // The cell at the point says it has the focus once the cursor is on it.
        std::u16string named;
        const bool moved = AtSpiTestSession::waitUntil(
            [&] {
                const auto hit = m_app.elementAtPosition(*point);
                auto cell = hit.ok() ? std::optional<AXElement>(hit.value()) : std::nullopt;
                for (int up = 0; cell && up < 3 && textOf(*cell, "AXRole") != u"AXCell"; ++up) {
                    const auto parent = cell->attribute("AXParent");
                    const auto* element = parent.ok() ? parent.value().as<AXElement>() : nullptr;
                    cell = element ? std::optional<AXElement>(*element) : std::nullopt;
                }
                named = cell ? textOf(*cell, "AXTitle") : std::u16string();
                const auto focused = cell ? cell->attribute("AXFocused") : AXResult<AXValue>(AXError::NoValue);
                return named == address && focused.ok() && focused.value() == AXValue(true);
            },
            20000);
        EXPECT_TRUE(moved) << "Calc took no click: the cell clicked is " << Unicode::toUtf8(named);
    }
};

// The cell under the pointer is read from its word on, then the rest of its row, then the rows
// below, each row's cells in order and its empty cells left out.
TEST_P(CalcTest, APointedCellReadsOnThroughTheSheetAndCalcStillTakesAClick)
{
    const auto point = wordOnScreen(u"hazel");
    ASSERT_TRUE(point.has_value()) << "the sheet does not show its words";
    const auto lookup = lookUp(*point, "pointed cell");
    ASSERT_TRUE(lookup.finished) << "the lookup never came back";
    ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
    const auto all = collapsed(lookup.all());
    EXPECT_TRUE(all.starts_with(u"hazel")) << Unicode::toUtf8(all) << ::testing::PrintToString(lookup.traces);
    // Row 9: hazel, 27, 9.25, fresh; then row 10 and row 11.
    const auto count = all.find(u"27");
    const auto note = all.find(u"fresh");
    const auto next = all.find(u"iris");
    const auto after = all.find(u"juniper");
    EXPECT_TRUE(count < note && note < next && next < after && after != std::u16string::npos)
        << Unicode::toUtf8(all);
    EXPECT_EQ(all.find(u"grape"), std::u16string::npos) << "a row above the pointed one was read";
    takesAClick(u"cedar", u"A4");
}

// Held on, the reading goes on past the window's bottom: the view follows, rows below the window
// are read, and once the reading is stopped the view is where the user had it.
TEST_P(CalcTest, ALongSheetIsReadOnPastTheWindowAndTheViewPutBack)
{
    const auto point = wordOnScreen(u"thyme");
    ASSERT_TRUE(point.has_value()) << "the sheet does not show its words";
    auto* r = reader();
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(desktop().pointAt(point->x, point->y));
    AppCoordinator& coordinator = r->coordinator();
    const std::size_t rendered = r->renderedTexts().size();
    desktop().xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") });
    const bool reached = AtSpiTestSession::waitUntil(
        [&] {
            const auto& texts = r->renderedTexts();
            return std::any_of(texts.begin() + std::ptrdiff_t(std::min(rendered, texts.size())), texts.end(),
                [&](const std::string& text) { return text.find("Later 80") != std::string::npos; });
        },
        90000);
    desktop().xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
    coordinator.stop();
    EXPECT_TRUE(reached) << "the reading never went past the window: "
                         << ::testing::PrintToString(std::vector<std::string>(
                                r->renderedTexts().begin() + std::ptrdiff_t(std::min(rendered, r->renderedTexts().size())),
                                r->renderedTexts().end()));
    std::optional<ScreenPoint> back;
    AtSpiTestSession::waitUntil(
        [&] {
            back = wordOnScreen(u"thyme");
            return back && std::abs(back->y - point->y) < 8;
        },
        20000);
    ASSERT_TRUE(back.has_value()) << "the view was not put back";
    EXPECT_NEAR(back->y, point->y, 8) << "the view was not put back";
    takesAClick(u"sage", u"A20");
}

// Cells selected over two rows, from the keyboard or dragged over, are the highlight: read alone,
// row by row and empty cells left out, wherever over the sheet the key is held. Calc's focus is on
// its sheet's pane, not on a cell. The cell cursor alone is no highlight: the pointed cell is read
// again once the selection is gone.
TEST_P(CalcTest, ASelectedRangeIsReadAsItsCellsAndCalcStillTakesAClick)
{
    std::optional<ScreenPoint> from;
    std::optional<ScreenPoint> below;
    std::optional<ScreenPoint> price;
    std::optional<ScreenPoint> elsewhere;
    AtSpiTestSession::waitUntil(
        [&] {
            return (from = wordOnScreen(u"hazel")) && (below = wordOnScreen(u"iris"))
                && (price = wordOnScreen(u"Price")) && (elsewhere = wordOnScreen(u"thyme"));
        },
        60000);
    ASSERT_TRUE(from && below && price && elsewhere) << "the sheet does not show its words";
    const Highlight highlights[] = {
        // A9:C10, dragged over from hazel to the price column's cell of the row below; first, as a
        // press inside a selection would drag the selected cells away.
        { "dragged over",
            [&] {
                return desktop().drag(*from, ScreenPoint { price->x, below->y });
            },
            *elsewhere, u"hazel, 27, 9.25 iris, 30, 10.25" },
        // A9:D10, its last cell empty: a click, then three steps right and one down with shift held.
        { "selected from the keyboard",
            [&] {
                return desktop().pointAt(from->x, from->y, 1)
                    && desktop().xdotool({ QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                        QStringLiteral("shift+Right"), QStringLiteral("shift+Right"), QStringLiteral("shift+Right"),
                        QStringLiteral("shift+Down") });
            },
            *elsewhere, u"hazel, 27, 9.25, fresh iris, 30, 10.25" },
    };
    for (const auto& h : highlights) {
        SCOPED_TRACE(h.what);
        ASSERT_TRUE(h.make());
        waitUntilAnswering(m_app);
        SelectionDecision decision = SelectionDecision::useCursor();
        AtSpiTestSession::waitUntil(
            [&] {
                decision = SelectionPolicy::decide(selectionAt(h.pointer));
                return collapsed(decision.text()) == h.expected;
            },
            5000);
        EXPECT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
        EXPECT_EQ(collapsed(decision.text()), h.expected);
        const auto reading = readWithKey(h.pointer);
        ASSERT_TRUE(reading.has_value()) << "nothing was read";
        EXPECT_EQ(reading->mode, "highlight");
        const auto first = collapsed(Unicode::fromUtf8(reading->firstSentence.value_or("")));
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(h.expected.starts_with(first)) << reading->firstSentence.value_or("");
    }

    // A click leaves the cursor alone: no highlight, and Calc took the click.
    takesAClick(u"cedar", u"A4");
    EXPECT_NE(SelectionPolicy::decide(selectionAt(*elsewhere)).kind(), SelectionDecision::Kind::ReadSelection);
    const auto lookup = lookUp(*elsewhere, "pointed cell after a selection");
    ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
    EXPECT_TRUE(collapsed(lookup.all()).starts_with(u"thyme")) << Unicode::toUtf8(lookup.all());
}

// The cell being edited is a text of its own: read from the pointed word, like a text field.
TEST_P(CalcTest, TheCellBeingEditedReadsFromThePointedWord)
{
    const auto point = wordOnScreen(u"quince");
    ASSERT_TRUE(point.has_value()) << "the sheet does not show its words";
    ASSERT_TRUE(desktop().pointAt(point->x, point->y));
    desktop().xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
        QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
    waitUntilAnswering(m_app);
    const auto lookup = lookUp(*point, "edited cell");
    desktop().xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
    ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
    EXPECT_TRUE(collapsed(lookup.all()).starts_with(u"quince")) << Unicode::toUtf8(lookup.all());
    takesAClick(u"cedar", u"A4");
}

INSTANTIATE_TEST_SUITE_P(Sheets, CalcTest, ::testing::Values("calc"), paramName);

// ---- a PDF in Firefox's own viewer ----------------------------------------------------------------

// Firefox's PDF viewer (pdf.js) lays each line of a page over the page's picture as a text of its
// own, in a text layer that holds only placeholders for its lines, and draws a page only once it
// comes near the view. Read at the pointer, a paragraph's lines join with spaces (the word broken by
// a hyphen at a line end whole); a double-clicked word and a dragged sentence over line ends are read
// as their text; held on, the reading brings each next page into view and reads it to the last page,
// and the view is put back.
class PdfViewerTest : public RealAppTest
{
protected:
    // The box of a character once the viewer has settled its zoom and layout: the same twice, a
    // moment apart (the viewer fits its pages to the window a while after the window is placed).
    std::optional<ScreenRect> settledBox(std::u16string_view part, std::u16string_view text, std::int64_t offset)
    {
        constexpr int kSettleMs = 400;
        std::optional<ScreenRect> box = boxAt(u"AXStaticText", part, text, offset);
        for (int look = 0; look < 25 && box; ++look) {
            runFor(kSettleMs);
            const auto again = boxAt(u"AXStaticText", part, text, offset);
            if (again == box) {
                break;
            }
            box = again;
        }
        return box;
    }
    std::optional<ScreenPoint> settledPoint(std::u16string_view part, std::u16string_view word, std::int64_t offset = 1)
    {
        const auto box = settledBox(part, word, offset);
        return box ? std::optional<ScreenPoint>(ScreenPoint { box->midX(), box->midY() }) : std::nullopt;
    }
};

const std::u16string kPdfSentence = u"The captain writes in her journal every night before the last crossing, and the "
                                    u"deck hands read it over breakfast while gulls circle the mast.";

TEST_P(PdfViewerTest, LinesOfAParagraphAreReadAsOneText)
{
    const auto point = settledPoint(u"The captain writes", u"captain");
    ASSERT_TRUE(point.has_value()) << "the viewer shows no such text";
    const auto lookup = lookUp(*point, "a word of the first paragraph");
    ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
    const auto& blocks = lookup.result->blocks;
    ASSERT_GE(blocks.size(), 2U);
    EXPECT_EQ(collapsed(blocks[0].text), kPdfSentence.substr(4)) << Unicode::toUtf8(
        blocks[0].text) << " at " << point->x << "," << point->y << ::testing::PrintToString(lookup.traces);
    EXPECT_EQ(collapsed(blocks[1].text),
        u"The first ferry of the morning leaves the pier at six, when the waterfront is still grey and the lamps "
        u"along the quay are only starting to fade.");
}

TEST_P(PdfViewerTest, AHighlightIsReadAsItsText)
{
    constexpr int kDoubleClickGapMs = 600;
    constexpr int kReachMs = 250;
    ASSERT_NE(reader(), nullptr);
    const auto word = settledPoint(u"every night before", u"night", 2);
    const auto from = settledBox(u"The captain writes", u"The captain", 0);
    const auto to = settledBox(u"while gulls circle", u"mast.", 4);
    ASSERT_TRUE(word && from && to) << "the viewer shows no such text";
    const ScreenPoint start { from->minX() + 1, from->midY() };
    const ScreenPoint end { to->maxX() - 1, to->midY() };
    const Highlight highlights[] = {
        { "double-clicked word",
            [&] {
                runFor(kDoubleClickGapMs);
                return desktop().pointAt(word->x, word->y, 2);
            },
            *word, u"night" },
        { "dragged sentence over two line ends",
            [&] {
                runFor(kDoubleClickGapMs);
                return desktop().pointAt(word->x, word->y, 1) && desktop().drag(start, end);
            },
            *word, kPdfSentence },
    };
    for (const auto& h : highlights) {
        SCOPED_TRACE(h.what);
        ASSERT_TRUE(h.make());
        runFor(kReachMs);
        // The whole highlight is what a reading of it reads; it speaks first up to the first comma.
        const auto decision = SelectionPolicy::decide(selectionAt(h.pointer));
        EXPECT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
        EXPECT_EQ(collapsed(decision.text()), h.expected);
        const auto reading = readWithKey(h.pointer);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->mode, "highlight");
        const auto first = collapsed(Unicode::fromUtf8(reading->firstSentence.value_or("")));
        EXPECT_FALSE(first.empty());
        EXPECT_TRUE(h.expected.starts_with(first)) << reading->firstSentence.value_or("");
    }
    // A click takes the highlight away; the viewer still takes it.
    ASSERT_TRUE(desktop().pointAt(word->x, word->y, 1));
    const bool cleared = AtSpiTestSession::waitUntil(
        [&] { return SelectionPolicy::decide(selectionAt(*word)).kind() != SelectionDecision::Kind::ReadSelection; },
        2000);
    EXPECT_TRUE(cleared) << "the click left the highlight";
}

// Held on a word of the first page, the reading goes on through the pages the viewer had not drawn to
// the last paragraph of the fourth, and once it is stopped the view is back where the user had it.
TEST_P(PdfViewerTest, HeldOnTheReadingGoesToTheLastPageAndTheViewIsPutBack)
{
    auto* r = reader();
    ASSERT_NE(r, nullptr);
    const auto box = settledBox(u"every night before", u"night", 1);
    ASSERT_TRUE(box.has_value());
    ASSERT_TRUE(desktop().pointAt(box->midX(), box->midY()));
    waitUntilAnswering(m_app);
    AppCoordinator& coordinator = r->coordinator();
    const std::size_t rendered = r->renderedTexts().size();
    const std::string last = "The last entry of the year says only that the ferry came home safely";
    desktop().xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") });
    const bool reached = AtSpiTestSession::waitUntil(
        [&] {
            const auto& texts = r->renderedTexts();
            return std::any_of(texts.begin() + std::ptrdiff_t(std::min(rendered, texts.size())), texts.end(),
                [&](const std::string& text) { return text.rfind(last, 0) == 0; });
        },
        90000);
    desktop().xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") });
    coordinator.stop();
    std::string all;
    for (auto it = r->renderedTexts().begin() + std::ptrdiff_t(std::min(rendered, r->renderedTexts().size()));
         it != r->renderedTexts().end(); ++it) {
        all += *it + " | ";
    }
    EXPECT_TRUE(reached) << "the reading never reached the last page: " << all;
    EXPECT_EQ(all.find("journalevery"), std::string::npos) << all;
    EXPECT_NE(all.find("Page three describes the island harbour."), std::string::npos) << all;
    const bool back = AtSpiTestSession::waitUntil(
        [&] {
            const auto after = boxAt(u"AXStaticText", u"every night before", u"night", 1);
            return after && std::abs(after->midY() - box->midY()) <= box->height();
        },
        10000);
    EXPECT_TRUE(back) << "the view was not put back";
    // The viewer still takes a click: the word clicked twice is highlighted.
    ASSERT_TRUE(desktop().pointAt(box->midX(), box->midY(), 2));
    const ScreenPoint clicked { box->midX(), box->midY() };
    EXPECT_TRUE(AtSpiTestSession::waitUntil(
        [&] { return SelectionPolicy::decide(selectionAt(clicked)).kind() == SelectionDecision::Kind::ReadSelection; },
        3000));
}

INSTANTIATE_TEST_SUITE_P(Documents, PdfViewerTest, ::testing::Values("firefox_pdf"), paramName);

// ---- highlights, as the running program reads them ----------------------------------------------

using HighlightTest = RealAppTest;

struct HighlightText
{
    std::u16string_view role; // the role of the element that shows the text
    std::u16string_view part; // a part of its text
    std::u16string_view word; // double-clicked
    std::u16string_view sentence; // dragged over
    // The places of words are found on screen: the program's own character boxes are wrong (Qt 5
    // places them in their paragraph's first line). The sentence's first and last word, then; the
    // last is followed by one closing mark.
    std::optional<std::pair<std::u16string_view, std::u16string_view>> seenSentence;
};

const std::map<std::string, HighlightText>& highlightTexts()
{
    static const HighlightText page { u"AXStaticText", u"Evenings are quiet", u"lighthouse", u"Evenings are quiet.",
        std::nullopt };
    static const HighlightText editor { u"AXTextArea", u"The harbour opens", u"lighthouse", u"Evenings are quiet.",
        std::nullopt };
    static const std::map<std::string, HighlightText> texts {
        { "firefox", page },
        { "chromium", page },
        { "mousepad", editor },
        { "gnome_text_editor", editor },
        { "featherpad",
            { u"AXTextArea", u"The harbour opens", u"lighthouse", u"Evenings are quiet.",
                std::pair { u"Evenings", u"quiet" } } },
        { "writer", page },
        { "evince",
            { u"AXStaticText", u"Every evening", u"logbook", u"In winter the storms come from the west.",
                std::nullopt } },
    };
    return texts;
}

// A double-clicked word and a dragged sentence are read alone, every time, while the reading key is
// held (which grabs the keyboard); with nothing highlighted the text at the pointer is read.
TEST_P(HighlightTest, HighlightIsReadAloneEveryTime)
{
    constexpr int kTries = 10;
    constexpr int kReachMs = 250;
    constexpr int kDoubleClickGapMs = 600; // past the toolkits' double-click time (400 ms by default)
    const auto& text = highlightTexts().at(GetParam());
    std::optional<ScreenPoint> word;
    std::optional<ScreenRect> from;
    std::optional<ScreenRect> to;
    if (text.seenSentence) {
        // Once the program shows its text.
        ASSERT_TRUE(pointAt(text.role, text.part, text.word).has_value());
        word = placeOfWordOnScreen(pid(), text.word);
        from = boxOfWordOnScreen(pid(), text.seenSentence->first);
        to = boxOfWordOnScreen(pid(), text.seenSentence->second);
    } else {
        word = pointAt(text.role, text.part, text.word, 2);
        from = boxAt(text.role, text.part, text.sentence, 0);
        to = boxAt(text.role, text.part, text.sentence, static_cast<std::int64_t>(text.sentence.size()) - 1);
    }
    ASSERT_TRUE(word && from && to) << "the program shows no such text";
    ASSERT_NE(reader(), nullptr) << (shared().reader ? shared().reader->error().toStdString() : std::string());
    const ScreenPoint sentenceStart { from->minX() + 1, from->midY() };
    // A word seen on screen ends at the ink of its last letter; the full stop is in the editor's next
    // (monospaced) cell. The drag ends a third of the way into the cell after it, whose nearest
    // boundary is the one after the full stop, wherever the ink ends inside its own cell.
    const double mark = text.seenSentence
        ? 1.3 * to->width() / static_cast<double>(std::max<std::size_t>(1, text.seenSentence->second.size()))
        : -1;
    const ScreenPoint sentenceEnd { to->maxX() + mark, to->midY() };
    const ScreenPoint inSentence { (from->midX() + to->midX()) / 2, from->midY() };

    const Highlight highlights[] = {
        // A press inside a highlight would take it away or drag it: the last one is clicked away
        // first, elsewhere, and the double-click comes once that click can no longer count as its
        // first press.
        { "double-clicked word",
            [&] {
                if (!desktop().pointAt(sentenceStart.x, sentenceStart.y, 1)) {
                    return false;
                }
                runFor(kDoubleClickGapMs);
                return desktop().pointAt(word->x, word->y, 2);
            },
            *word, text.word },
        { "dragged sentence",
            [&] { return desktop().pointAt(word->x, word->y, 1) && desktop().drag(sentenceStart, sentenceEnd); },
            inSentence, text.sentence },
    };
    for (const auto& h : highlights) {
        SCOPED_TRACE(h.what);
        // The drag's first click is where the last double-click was: soon after it, the toolkit
        // counts it as a third press and highlights the whole paragraph, and the drag that follows
        // starts inside that highlight and moves it instead of making a new one.
        runFor(kDoubleClickGapMs);
        int read = 0;
        std::vector<std::string> misses;
        for (int i = 0; i < kTries; ++i) {
            ASSERT_TRUE(h.make());
            // A user's hand reaches the key a moment after the click; Evince settles a word's
            // highlight only then.
            runFor(kReachMs);
            const auto reading = readWithKey(h.pointer);
            const auto first = reading ? Unicode::fromUtf8(reading->firstSentence.value_or("")) : std::u16string();
            if (reading && reading->mode == "highlight" && collapsed(first) == h.expected) {
                ++read;
            } else {
                // What the program shows as its selection right after tells a highlight the reading
                // missed from one the program had not made.
                const auto after = SelectionPolicy::decide(selectionAt(h.pointer));
                const bool shown = after.kind() == SelectionDecision::Kind::ReadSelection
                    && collapsed(after.text()) == h.expected;
                misses.push_back((reading
                        ? reading->mode + ": " + reading->origin + ": " + Unicode::toUtf8(first.substr(0, 40))
                        : std::string("no reading"))
                    + (shown ? " (highlight shown)" : " (highlight not shown)"));
            }
        }
        EXPECT_EQ(read, kTries) << ::testing::PrintToString(misses);
    }

    // A click takes the highlight away (gnome-text-editor sometimes needs a second one): the text
    // under the pointer is read.
    bool cleared = false;
    for (int click = 0; click < 3 && !cleared; ++click) {
        ASSERT_TRUE(desktop().pointAt(word->x, word->y, 1));
        cleared = AtSpiTestSession::waitUntil(
            [&] {
                return SelectionPolicy::decide(selectionAt(*word)).kind() != SelectionDecision::Kind::ReadSelection;
            },
            1000);
    }
    ASSERT_TRUE(cleared) << "the clicks left the highlight";
    const auto reading = readWithKey(*word);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->mode, "mouse") << reading->firstSentence.value_or("");
    EXPECT_EQ(reading->origin, "Accessibility text");
}

INSTANTIATE_TEST_SUITE_P(Programs, HighlightTest,
    ::testing::Values("firefox", "chromium", "mousepad", "gnome_text_editor", "featherpad", "writer", "evince"),
    paramName);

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
        // The file the terminal shows, from the line at its top row on, a line longer than a row on
        // as many rows as the terminal wraps it onto.
        const bool atEnd = GetParam() == "xterm_end";
        const bool wraps = GetParam() == "xterm_wrap";
        const bool prompt = GetParam() == "xterm_prompt";
        QFile file(QString::fromStdString(fixturePath(atEnd ? "realapps/terminal-long.txt"
                : wraps                                     ? "realapps/terminal-wrap.txt"
                : prompt                                    ? "realapps/terminal-prompt.txt"
                                                            : "realapps/terminal.txt")
                                              .string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray& line : file.readAll().split('\n').mid(atEnd ? kEndTopLine : 0)) {
            m_lines.push_back(QString::fromUtf8(line).toStdU16String());
            const std::u16string& text = m_lines.back();
            for (std::size_t at = 0; at == 0 || at < text.size(); at += kColumns)
                m_rows.push_back(text.substr(at, kColumns));
        }
    }

    static constexpr std::size_t kColumns = 80;

    // The line of terminal-long.txt (from 0) that less shows at the top of "xterm_end".
    static constexpr qsizetype kEndTopLine = 149;

    std::int32_t pid() const { return static_cast<std::int32_t>(m_running->program.process->pid()); }

    // The middle of the `offset`th character of `word` where the file shows it: less puts the i-th
    // line shown on row i (no line before the word's is longer than a row), xterm its 80 columns
    // and 24 rows (9 for "xterm_prompt") inside a border of 2 pixels.
    std::optional<ScreenPoint> placeOf(std::u16string_view word, std::size_t offset = 1) const
    {
        constexpr double kBorder = 2;
        const double cellWidth = (m_frame.width() - 2 * kBorder) / 80;
        const double cellHeight = (m_frame.height() - 2 * kBorder) / (GetParam() == "xterm_prompt" ? 9 : 24);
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
    std::vector<std::u16string> m_lines; // the file's
    std::vector<std::u16string> m_rows; // the terminal's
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

// The terminal's highlight, read with the reading key as the running program reads it: a
// double-clicked word and a dragged sentence alone, from the terminal's own selection. Once a click
// has taken the highlight away (the terminal keeps its selection), or while another program holds
// the selection, the text at the pointer is read.
TEST_P(TerminalTest, HighlightIsReadAlone)
{
    constexpr int kDoubleClickGapMs = 600; // past xterm's double-click time
    constexpr int kReachMs = 250;
    ASSERT_NE(runningReader(), nullptr) << shared().reader->error().toStdString();
    const RealDesktop& desktop = *shared().desktop;
    const std::u16string_view sentence = u"Boats leave on the rising tide and return before dark.";
    const auto word = placeOf(u"gloves");
    const auto shortWord = placeOf(u"net");
    const auto from = placeOf(u"Boats", 0);
    // A drag in xterm ends before the cell it is let go in: the one after the full stop.
    const auto to = placeOf(u"Boats", sentence.size());
    const auto elsewhere = placeOf(u"Lanterns", 2);
    ASSERT_TRUE(word && shortWord && from && to && elsewhere);
    const auto clickAway = [&] { return desktop.pointAt(elsewhere->x, elsewhere->y, 1); };

    const Highlight highlights[] = {
        { "double-clicked word", [&] { return desktop.pointAt(word->x, word->y, 2); }, *word, u"gloves" },
        // No blank between its letters keeps the middle of its bar dark.
        { "double-clicked short word", [&] { return desktop.pointAt(shortWord->x, shortWord->y, 2); }, *shortWord,
            u"net" },
        { "dragged sentence", [&] { return desktop.drag(*from, *to); }, *from, sentence },
    };
    for (const Highlight& h : highlights) {
        SCOPED_TRACE(h.what);
        ASSERT_TRUE(clickAway());
        runFor(kDoubleClickGapMs);
        ASSERT_TRUE(h.make());
        runFor(kReachMs);
        const auto reading = readWithKeyAt(GetParam(), h.pointer);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->mode, "highlight");
        EXPECT_EQ(collapsed(Unicode::fromUtf8(reading->firstSentence.value_or(""))), h.expected)
            << reading->firstSentence.value_or("");
    }

    // A click takes the highlight away, but the terminal keeps its selection: the pointer is read.
    ASSERT_TRUE(clickAway());
    runFor(kDoubleClickGapMs);
    const auto cleared = readWithKeyAt(GetParam(), *word);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->mode, "mouse") << cleared->firstSentence.value_or("");

    // Another terminal, in front, takes the selection with a double-click; back in front of it, this
    // one's text at the pointer is read, not the other's selection.
    auto& other = startedProgram("xterm_end");
    ASSERT_FALSE(other.error) << *other.error;
    ASSERT_TRUE(desktop.pointAt(m_frame.minX() + 40, m_frame.minY() + 12, 2));
    runFor(kReachMs);
    const auto& spec = realPrograms().at(GetParam());
    ASSERT_TRUE(desktop.place(m_running->program.window, kWindowX, kWindowY, spec.width, spec.height));
    const auto notOurs = readWithKeyAt(GetParam(), *word);
    ASSERT_TRUE(notOurs.has_value());
    EXPECT_EQ(notOurs->mode, "mouse") << notOurs->firstSentence.value_or("");
    EXPECT_TRUE(Unicode::fromUtf8(notOurs->firstSentence.value_or("")).starts_with(u"gloves"))
        << notOurs->firstSentence.value_or("");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalTest, ::testing::Values("xterm"), paramName);

using TerminalEndTest = TerminalTest;

// The pointer on the file's last line, which wraps its full stop alone onto the next row: the line
// is read with its full stop, and the rows of "~" that less fills the screen with below are not read.
TEST_P(TerminalEndTest, TheLastLineIsReadWithItsFullStopAndNothingBelowIt)
{
    const auto point = placeOf(u"harbour lights stayed", 1);
    ASSERT_TRUE(point);
    const Reading reading = readFrom(*point, "last line");
    ASSERT_TRUE(reading.first) << reading.error;
    EXPECT_EQ(reading.first->origin, TextOrigin::LocalOCR);
    EXPECT_EQ(reading.blocks,
        (std::vector<std::u16string> { u"harbour lights stayed on through every storm until the morning." }));
    // From the paragraph above, the last one follows it whole.
    const auto above = placeOf(u"Nobody", 1);
    ASSERT_TRUE(above);
    const Reading both = readFrom(*above, "last paragraph");
    ASSERT_TRUE(both.first) << both.error;
    ASSERT_FALSE(both.blocks.empty());
    EXPECT_EQ(both.blocks.back(),
        u"Nobody who works at the harbour forgets the night the lantern at the sea wall went out, and the harbour "
        u"lights stayed on through every storm until the morning.")
        << ::testing::PrintToString(both.blocks);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalEndTest, ::testing::Values("xterm_end"), paramName);

using TerminalWrapTest = TerminalTest;

// xterm in its default font wraps two long paragraphs at its last column: the words it split read
// whole again ("by t" "he middle" is "by the middle"), and every sentence ends in its full stop.
TEST_P(TerminalWrapTest, WrappedWordsAreWholeAndSentencesEndInFullStops)
{
    const auto point = placeOf(u"The garden", 1);
    ASSERT_TRUE(point);
    const Reading reading = readFrom(*point, "wrapped paragraphs");
    ASSERT_TRUE(reading.first) << reading.error;
    EXPECT_EQ(reading.first->origin, TextOrigin::LocalOCR);
    EXPECT_EQ(reading.blocks, (std::vector<std::u16string> { m_lines[0], m_lines[2] }));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalWrapTest, ::testing::Values("xterm_wrap"), paramName);

using TerminalPromptTest = TerminalTest;

// The row right above less's prompt, in xterm's small default font: read from the pointer, its
// comma stays a comma (the font draws it as small as a full stop); a word double-clicked on it is
// read alone, though the prompt's reverse video touches its highlight and recognition sees a gap
// between its two l's.
TEST_P(TerminalPromptTest, TheRowAboveThePagersPromptReadsRightAndItsHighlightAlone)
{
    constexpr int kReachMs = 250;
    ASSERT_NE(runningReader(), nullptr) << shared().reader->error().toStdString();
    const auto word = placeOf(u"follows");
    ASSERT_TRUE(word);
    const Reading reading = readFrom(*word, "last row");
    ASSERT_TRUE(reading.first) << reading.error;
    EXPECT_EQ(reading.blocks, (std::vector<std::u16string> { m_lines[7] }));

    ASSERT_TRUE(shared().desktop->pointAt(word->x, word->y, 2));
    runFor(kReachMs);
    const auto highlight = readWithKeyAt(GetParam(), *word);
    ASSERT_TRUE(highlight.has_value());
    EXPECT_EQ(highlight->mode, "highlight") << highlight->firstSentence.value_or("");
    EXPECT_EQ(collapsed(Unicode::fromUtf8(highlight->firstSentence.value_or(""))), u"follows")
        << highlight->firstSentence.value_or("");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPromptTest, ::testing::Values("xterm_prompt"), paramName);

// ---- a terminal that shows its text ------------------------------------------------------------

// xfce4-terminal (VTE) running less on a file shorter than its window: the terminal shows its text
// to accessibility, with less's "~" rows and prompt below the file's end, but tells it of no
// highlight.
using VteTerminalTest = RealAppTest;

TEST_P(VteTerminalTest, ReadingEndsWithTheFileAndAHighlightIsReadAlone)
{
    constexpr int kDoubleClickGapMs = 600;
    constexpr int kReachMs = 250;
    const auto word = pointAt(u"AXTextArea", u"Tide tables", u"gloves");
    const auto lastLine = boxAt(u"AXTextArea", u"Tide tables", u"October", 1);
    ASSERT_TRUE(word && lastLine) << "the terminal shows no such text";

    // From the pointed word to the file's last line, and no further.
    const auto lookup = lookUp(*word, "mid-paragraph word");
    ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
    EXPECT_EQ(lookup.result->strategy, "text-view");
    ASSERT_FALSE(lookup.result->blocks.empty());
    EXPECT_TRUE(lookup.result->blocks.front().text.starts_with(u"gloves if you want"))
        << Unicode::toUtf8(lookup.result->blocks.front().text);
    EXPECT_EQ(lookup.result->blocks.back().text, u"The ferry to the island runs until the end of October.")
        << Unicode::toUtf8(lookup.all());

    // Below the file there is nothing to read: on the empty rows under less's first screen, and on
    // the rows of "~" that less draws there once it repaints its screen (Ctrl+L).
    const ScreenPoint filler { lastLine->minX(), lastLine->midY() + 3 * lastLine->height() };
    for (const bool repainted : { false, true }) {
        SCOPED_TRACE(repainted ? "filler row" : "empty row");
        if (repainted) {
            ASSERT_TRUE(desktop().xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+l") }));
            const bool shown = AtSpiTestSession::waitUntil([&] {
                const auto view = findShownText(m_app, u"AXTextArea", u"Tide tables");
                return view && textOf(*view, "AXValue").find(u"\n~\n") != std::u16string::npos;
            });
            ASSERT_TRUE(shown) << "less drew no filler rows";
        }
        const auto below = lookUp(filler, repainted ? "filler row" : "empty row");
        EXPECT_FALSE(below.result.has_value()) << Unicode::toUtf8(below.all());
        EXPECT_EQ(below.error, ReadingError::Kind::NoReadableTextNearCursor);
    }

    // With the key held there, the pointer's text; a double-clicked word alone.
    ASSERT_NE(reader(), nullptr);
    const auto atPointer = readWithKey(*word);
    ASSERT_TRUE(atPointer.has_value());
    EXPECT_EQ(atPointer->mode, "mouse");
    EXPECT_EQ(atPointer->origin, "Accessibility text");
    EXPECT_TRUE(Unicode::fromUtf8(atPointer->firstSentence.value_or("")).starts_with(u"gloves"))
        << atPointer->firstSentence.value_or("");
    runFor(kDoubleClickGapMs);
    ASSERT_TRUE(desktop().pointAt(word->x, word->y, 2));
    runFor(kReachMs);
    const auto highlight = readWithKey(*word);
    ASSERT_TRUE(highlight.has_value());
    EXPECT_EQ(highlight->mode, "highlight") << highlight->firstSentence.value_or("");
    EXPECT_EQ(collapsed(Unicode::fromUtf8(highlight->firstSentence.value_or(""))), u"gloves")
        << highlight->firstSentence.value_or("");

    // A click takes the highlight away: the pointer's text again.
    ASSERT_TRUE(desktop().pointAt(lastLine->midX(), lastLine->midY(), 1));
    runFor(kDoubleClickGapMs);
    const auto cleared = readWithKey(*word);
    ASSERT_TRUE(cleared.has_value());
    EXPECT_EQ(cleared->mode, "mouse") << cleared->firstSentence.value_or("");
}

INSTANTIATE_TEST_SUITE_P(Terminals, VteTerminalTest, ::testing::Values("xfce4_terminal"), paramName);

// The desktop and the back end of this test process; the programs go first.
void startRealDesktop()
{
    shared().desktop = std::make_unique<RealDesktop>();
    shared().backend = std::make_unique<AtSpiAccessibilityBackend>();
    if (shared().desktop->error().isEmpty()) {
        shared().reader = std::make_unique<DesktopReader>(DesktopReader::Options { .audioSpeed = 10.0 });
        if (shared().reader->error().isEmpty()) {
            shared().reader->registerHotkeys();
        }
    }
}

void stopRealDesktop()
{
    shared().reader.reset();
    shared().running.clear();
    shared().backend.reset();
    shared().desktop.reset();
}

} // namespace sayloft::test
